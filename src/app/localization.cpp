/*
 * Builds the translatable string table. The English defaults and the key names both come from
 * expanding one generated list, a name index maps names to keys, and texts read from .po files
 * through PoFile replace them. StringTable keeps its texts under a read-write lock: apply builds a
 * complete new array outside the lock and swaps it in, so a reader sees either the whole old set
 * or the whole new one. table() holds the single instance that loadLanguage and resetToEnglish act
 * on.
 */
#include "app/localization.h"

#include "app/pofile.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace L10n {

namespace {

constexpr const char *englishTexts[] = {
#define MELVARO_L10N_STRING(name, english) english,
#include "app/localization_table.inc"
#undef MELVARO_L10N_STRING
};
// Both arrays expand the same list, so index i in one matches key i in the other; the assert stops
// a build where their lengths differ.
static_assert(std::size(englishTexts) == std::size(detail::keyNames));

constexpr QLatin1StringView contextPrefix("localization.");

const QHash<QString, Key> &keysByName()
{
    // Built once, on first use; the static's initialization runs only once even with several
    // threads.
    static const QHash<QString, Key> keys = [] {
        QHash<QString, Key> byName;
        byName.reserve(KeyCount);
        for (int i = 0; i < KeyCount; ++i)
            byName.insert(QString::fromLatin1(detail::keyNames[i]), Key(i));
        return byName;
    }();
    return keys;
}

} // namespace

Key monthKey(int month)
{
    static constexpr std::array<Key, 12> months = {Key::month1, Key::month2,  Key::month3,  Key::month4,
                                                   Key::month5, Key::month6,  Key::month7,  Key::month8,
                                                   Key::month9, Key::month10, Key::month11, Key::month12};
    Q_ASSERT(month >= 1 && month <= 12);
    // The clamp keeps a bad month in range once the assert is compiled out: 0 gives month1, 13
    // gives month12.
    return months[std::clamp(month, 1, 12) - 1];
}

std::optional<Key> keyFromName(QStringView name)
{
    // "localization.form19label2caption" and "form19label2caption" find the same key.
    if (name.startsWith(contextPrefix))
        name = name.sliced(contextPrefix.size());
    const auto &keys = keysByName();
    const auto it = keys.constFind(name.toString());
    if (it == keys.cend())
        return std::nullopt;
    return *it;
}

QString englishText(Key key)
{
    return QString::fromUtf8(englishTexts[int(key)]);
}

std::optional<Translations> readLanguageFile(const QString &path)
{
    const auto entries = PoFile::read(path);
    if (!entries)
        return std::nullopt;
    Translations translations;
    for (const PoEntry &entry : *entries) {
        // Fuzzy, plural and untranslated entries are dropped, so their strings keep the English
        // text.
        if (entry.fuzzy || !entry.idPlural.isEmpty() || entry.translation().isEmpty())
            continue;
        // An entry is named by its context; only an entry without one is named by its reference.
        QString name = entry.context;
        // hasContext decides, not whether the context is empty: an explicit empty msgctxt keeps an
        // empty name and the entry is skipped below.
        if (!entry.hasContext) {
            for (const QString &reference : entry.references) {
                if (reference.startsWith(contextPrefix)) {
                    name = reference;
                    break;
                }
            }
        }
        if (!name.startsWith(contextPrefix))
            continue;
        // Names of strings this table does not know are skipped.
        if (const auto key = keyFromName(name))
            translations.insert(*key, entry.translation());
    }
    return translations;
}

StringTable::StringTable()
{
    resetToEnglish();
}

QString StringTable::text(Key key) const
{
    QReadLocker lock(&m_lock);
    return m_texts[int(key)];
}

void StringTable::resetToEnglish()
{
    apply({});
}

bool StringTable::loadFile(const QString &path)
{
    // A missing file is caught before parsing, so the current texts stay untouched and the result
    // is false.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const auto translations = readLanguageFile(path);
    if (!translations)
        return false;
    apply(*translations);
    return true;
}

void StringTable::apply(const Translations &translations)
{
    // With an empty Translations every slot gets its English text, which is how resetToEnglish
    // works.
    std::array<QString, KeyCount> texts;
    for (int i = 0; i < KeyCount; ++i)
        texts[i] = translations.value(Key(i), englishText(Key(i)));
    QWriteLocker lock(&m_lock);
    m_texts.swap(texts);
}

StringTable &table()
{
    static StringTable theTable;
    return theTable;
}

QString fileNotSaved(const FileError &error)
{
    return str(Key::form2filenotsaved).arg(error.path, error.reason);
}

QString languageFile(const QString &code)
{
    // The code comes from the settings file or the system's locale; it names a file, never a path.
    static const QRegularExpression plainCode(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    // A code such as "../x", or one holding a slash or a dot, fails the pattern and gives an empty
    // path, which loadFile rejects.
    if (!plainCode.match(code).hasMatch())
        return {};
    return Paths::programFile(QStringLiteral("langs/melvaro.") + code + QStringLiteral(".po"));
}

bool loadLanguage(const QString &code)
{
    return table().loadFile(languageFile(code));
}

void resetToEnglish()
{
    table().resetToEnglish();
}

} // namespace L10n
