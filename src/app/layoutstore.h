#pragma once
// The column layouts of the contacts grid and the message list in addr_form_stngs.conf, and the name-day
// window's position in namedays_form_stngs.conf.

#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

struct FileError;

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

// A layout file is the program's own: a value in it that is no whole number, or lies outside the range that
// a control can take, is read as missing and the control keeps its default; the window never stops for it.
inline constexpr int MaxColumnWidth = 10000; // pixels, wider than any screen
// Window positions: the coordinates X11 can give a window, a generous bound of any virtual desktop.
inline constexpr int MinWindowCoordinate = -32768;
inline constexpr int MaxWindowCoordinate = 32767;

// Contacts grid: visible when "Item<i>_Visible" reads exactly "-1" (default "-1"); width 0..MaxColumnWidth,
// default 379. The stored display order ("Item<i>_Position", 0..count-1, default i) keeps moved columns in
// place.
QList<ColumnState> readGridColumns(int count);
// Hidden columns are saved with width 100. The writers give false with *error when the file cannot be written.
[[nodiscard]] bool writeGridColumns(const QList<ColumnState> &columns, FileError *error = nullptr);

// Message list, columns 1..count-1 (column 0 keeps its design state and is returned as default):
// width 0..MaxColumnWidth, default 200; position 0..count-1, default 0; visible default "-1" ("-1", any
// non-zero number or "true").
QList<ColumnState> readMessageListColumns(int count);
[[nodiscard]] bool writeMessageListColumns(const QList<ColumnState> &columns, FileError *error = nullptr);

// The stored whole number when it lies within [min, max]; nothing for any other text.
[[nodiscard]] std::optional<int> wholeNumberIn(const QString &text, int min, int max);
// Truth value of a stored visibility: "-1", any non-zero whole number, "true"; "0", "false"; nothing otherwise.
[[nodiscard]] std::optional<bool> truthValue(const QString &text);

// The name-day window's position, a key at a time: nothing for a key that is missing, no whole number or
// outside MinWindowCoordinate..MaxWindowCoordinate.
struct StoredPosition {
    std::optional<int> left, top;
};
StoredPosition readNamedaysPosition();
[[nodiscard]] bool writeNamedaysPosition(const QPoint &position, FileError *error = nullptr);

} // namespace LayoutStore
