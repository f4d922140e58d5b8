#pragma once
// The string table "localization": every user-interface text by name, with its English default, translated at
// run time from the language files langs/melvaro.<code>.po.

#include "platform/checkedfile.h"

#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <QStringView>

#include <array>
#include <iterator>
#include <optional>

namespace L10n {

// One enumerator per string, named as the string is named after "localization." (Key::form19label2caption is
// the string localization.form19label2caption). The list is generated from resources/langs/strings.txt.
enum class Key : unsigned short {
#define MELVARO_L10N_STRING(name, english) name,
#include "app/localization_table.inc"
#undef MELVARO_L10N_STRING
};

namespace detail {
inline constexpr const char *keyNames[] = {
#define MELVARO_L10N_STRING(name, english) #name,
#include "app/localization_table.inc"
#undef MELVARO_L10N_STRING
};
} // namespace detail

inline constexpr int KeyCount = int(std::size(detail::keyNames));

// The seven fixed mail folders, indexed by their MAILFOLDERS.AA (0 the root "Local folders", 1 Inbox, 2 Sent,
// 3 Drafts, 4 Spam, 5 Trash, 6 Outgoing).
inline constexpr std::array<Key, 7> FixedFolderKeys = {
    Key::pagecontrol1tabsheet4treeview1item0,   Key::pagecontrol1tabsheet4treeview1item0_0,
    Key::pagecontrol1tabsheet4treeview1item0_1, Key::pagecontrol1tabsheet4treeview1item0_2,
    Key::pagecontrol1tabsheet4treeview1item0_3, Key::pagecontrol1tabsheet4treeview1item0_4,
    Key::pagecontrol1tabsheet4treeview1item0_5,
};

// month1 .. month12 for a month from 1 to 12.
[[nodiscard]] Key monthKey(int month);

// The key's name without "localization.", as the language files and strings.txt spell it.
[[nodiscard]] inline const char *keyName(Key key)
{
    return detail::keyNames[int(key)];
}
// A name with or without the "localization." prefix; nothing when the table has no such string.
[[nodiscard]] std::optional<Key> keyFromName(QStringView name);
[[nodiscard]] QString englishText(Key key);

using Translations = QHash<Key, QString>;

// The texts a language file gives for this table: entries named "localization." + key (by msgctxt, or by a
// "#:" reference when the entry has no context), neither fuzzy nor untranslated; other tables' entries and
// unknown names are skipped. Nothing when the file cannot be read.
[[nodiscard]] std::optional<Translations> readLanguageFile(const QString &path);

// The table's current texts. Reads may come from any thread; a switch replaces all texts at once.
class StringTable {
public:
    StringTable(); // English defaults

    [[nodiscard]] QString text(Key key) const;

    void resetToEnglish();
    // Every string takes its translation from the file, or its English default when the file has none for it.
    // A file that does not exist or cannot be read changes nothing and gives false.
    [[nodiscard]] bool loadFile(const QString &path);
    void apply(const Translations &translations);

private:
    mutable QReadWriteLock m_lock;
    std::array<QString, KeyCount> m_texts;
};

// The program's table.
StringTable &table();

[[nodiscard]] inline QString str(Key key)
{
    return table().text(key);
}

// What the user is told when a settings, layout or list file cannot be written: the file and the system's
// reason, in the language of the moment.
[[nodiscard]] QString fileNotSaved(const FileError &error);

// Program folder + "langs/melvaro." + code + ".po"; empty for a code that could reach outside that folder.
[[nodiscard]] QString languageFile(const QString &code);
// Translates the program's table from the language file of the code ("en", "el", "ru" or any other code).
// When that file does not exist the texts stay as they are (the English defaults at start, or the last
// language loaded) and the result is false.
[[nodiscard]] bool loadLanguage(const QString &code);
void resetToEnglish();

} // namespace L10n
