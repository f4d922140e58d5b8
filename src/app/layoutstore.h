#pragma once
// The column layouts of the contacts grid and the message list in addr_form_stngs.conf, and the name-day
// window's position in namedays_form_stngs.conf.

#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

#include <stdexcept>

struct ColumnState {
    bool visible = true;
    int width = 0;
    int position = 0; // display position (message list; the contacts grid keeps its own order key)
};

namespace LayoutStore {

QString layoutFilePath();  // <per-user data folder>/addr_form_stngs.conf
QString namedaysFilePath(); // <per-user data folder>/namedays_form_stngs.conf

inline constexpr const char *GridSection = "Form2.dbGrid2_Columns";
inline constexpr const char *MessageListSection = "Form2.VirtualStringTree1_Columns";

// Contacts grid: visible when "Item<i>_Visible" reads exactly "-1" (default "-1"); width default 379.
// The stored display order ("Item<i>_Position", default i) keeps moved columns in place. A width that is
// not a whole number throws std::runtime_error with the reason.
QList<ColumnState> readGridColumns(int count);
// Hidden columns are saved with width 100.
[[nodiscard]] bool writeGridColumns(const QList<ColumnState> &columns);

// Message list, columns 1..count-1 (column 0 keeps its design state and is returned as default):
// width default 200, position default 0, visible default "-1" ("-1", any non-zero number or "true").
QList<ColumnState> readMessageListColumns(int count);
[[nodiscard]] bool writeMessageListColumns(const QList<ColumnState> &columns);

// Truth value of a stored visibility: "-1", any non-zero whole number, "true"; throws on anything else.
bool readTruth(const QString &text);
int readWholeNumber(const QString &text);

// The name-day window's position, a key at a time (nothing for a missing key); a value that is no whole number
// throws std::runtime_error naming the key.
struct StoredPosition {
    std::optional<int> left, top;
};
StoredPosition readNamedaysPosition();
[[nodiscard]] bool writeNamedaysPosition(const QPoint &position);

} // namespace LayoutStore
