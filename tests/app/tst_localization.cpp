/*
 * Tests the gettext reader, the string table and the three shipped language files with Qt Test.
 * The parser rows feed byte strings to PoFile::parse and check the last entry it yields; the
 * malformed rows place one broken entry between two good ones and expect the parser to recover.
 * The table rows write a file into a temporary folder and load it over a table that already holds
 * translations. The shipped-file tests read the en, el and ru files through Paths::programFile and
 * check that each key appears once, that msgfmt accepts each file, and that the texts keep the
 * shapes the program later takes apart. init resets the global language to English, so no test
 * depends on the language an earlier test left behind.
 */
#include "app/localization.h"
#include "app/pofile.h"
#include "platform/paths.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using L10n::Key;

namespace {

// The rows of every per-language test come from this list, and fixedFolderNamesNeverCollide
// indexes its per-language results in the same order.
const QStringList shippedLanguages = {QStringLiteral("en"), QStringLiteral("el"), QStringLiteral("ru")};

// The strings listed in resources/langs/strings.txt, from which the table is generated.
int stringsInTheSourceList()
{
    // If the variable is unset, the path starts at the root folder, the open normally fails, and
    // -1 makes the key-count comparison fail rather than pass.
    QFile list(qEnvironmentVariable("MELVARO_SOURCE_DIR") + QStringLiteral("/resources/langs/strings.txt"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    int count = 0;
    while (!list.atEnd()) {
        // Trimming makes a line of blanks count as empty and an indented "#" count as a comment: "
        // # note" is skipped, while "month1" adds one.
        const QByteArray line = list.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            ++count;
    }
    return count;
}

QString shippedFile(const QString &code)
{
    // For example, "el" names "langs/melvaro.el.po" among the program's files.
    return Paths::programFile(QStringLiteral("langs/melvaro.%1.po").arg(code));
}

// The texts of one shipped language for every key (the English file gives the English texts).
QStringList textsOf(const QString &code)
{
    // If the file cannot be read, the list still gets KeyCount null strings, so indexing by
    // int(key) stays in range and the comparisons fail instead of crashing.
    const auto translations = L10n::readLanguageFile(shippedFile(code));
    QStringList texts;
    for (int i = 0; i < L10n::KeyCount; ++i)
        texts.append(translations ? translations->value(Key(i)) : QString());
    return texts;
}

// Compares each live L10n::str text with expected at the same index and returns an empty string
// only when all match, so a failing QCOMPARE against QString() names the first wrong key and shows
// both texts; expected must hold KeyCount items.
QString firstMismatch(const QStringList &expected)
{
    for (int i = 0; i < L10n::KeyCount; ++i) {
        if (L10n::str(Key(i)) != expected[i])
            return QStringLiteral("%1: \"%2\" instead of \"%3\"")
                .arg(QLatin1String(L10n::keyName(Key(i))), L10n::str(Key(i)), expected[i]);
    }
    return {};
}

// Counts only spaces, not tabs: "  ab " has 2 leading blanks, and "   " counts 3 at either end.
int leadingBlanks(const QString &text)
{
    int n = 0;
    while (n < text.size() && text[n] == QLatin1Char(' '))
        ++n;
    return n;
}

int trailingBlanks(const QString &text)
{
    int n = 0;
    // The bound n < size keeps the index at 0 or above, even for a text made only of spaces.
    while (n < text.size() && text[text.size() - 1 - n] == QLatin1Char(' '))
        ++n;
    return n;
}

} // namespace

class TestLocalization : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so each one starts from
    // English.
    void init();

    void parsesEntries_data();
    void parsesEntries();
    void dropsMalformedEntries_data();
    void dropsMalformedEntries();
    void takesOnlyTheTablesEntries_data();
    void takesOnlyTheTablesEntries();

    void shippedFileHoldsEveryStringOnce_data();
    void shippedFileHoldsEveryStringOnce();
    void shippedFilePassesMsgfmt_data();
    void shippedFilePassesMsgfmt();
    void switchingLanguagesReplacesEveryText();
    void unusableCodeKeepsTheTexts_data();
    void unusableCodeKeepsTheTexts();
    void fixedFolderNamesNeverCollide();
    void textsTheProgramTakesApartKeepTheirShape_data();
    void textsTheProgramTakesApartKeepTheirShape();

private:
    // A single folder lives as long as the test object, and each table row overwrites the same
    // file through Truncate.
    QTemporaryDir m_dir;
};

void TestLocalization::init()
{
    L10n::resetToEnglish();
}

void TestLocalization::parsesEntries_data()
{
    // The columns after "entries" describe only the last entry parsed; "entries" is the total
    // count.
    QTest::addColumn<QByteArray>("po");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("hasContext");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<bool>("fuzzy");
    QTest::addColumn<QStringList>("references");
    const QStringList none;

    QTest::newRow("c-escapes") << QByteArray("msgid \"a\"\nmsgstr \"tab\\there \\\"q\\\" back\\\\slash\\r\\nend\"\n")
                               << 1 << false << QString() << QStringLiteral("a")
                               << QStringList{QStringLiteral("tab\there \"q\" back\\slash\r\nend")} << false << none;
    // \101 gives 'A' and \x42 gives 'B', and the two octal bytes join into one UTF-8 é; "\0601"
    // reads as \060 followed by '1', so an octal escape takes at most three digits.
    QTest::newRow("octal-and-hex-escapes")
        << QByteArray("msgid \"a\"\nmsgstr \"\\101\\x42\\303\\251\\0601\"\n") << 1 << false << QString()
        << QStringLiteral("a") << QStringList{QStringLiteral("AB\u00e901")} << false << none;
    // The continuation strings are joined onto the keyword's empty string, which builds the
    // context "localization.month1"; blanks around a quoted line are allowed.
    QTest::newRow("continuation-lines")
        << QByteArray("msgctxt \"\"\n\"localization.\"\n\"month1\"\nmsgid \"\"\n\"Line one\\r\\n\"\n\"Line two\"\n"
                      "msgstr \"\"\n\"Γραμμή\\r\\n\"\n  \"δύο\"  \n")
        << 1 << true << QStringLiteral("localization.month1") << QStringLiteral("Line one\r\nLine two")
        << QStringList{QStringLiteral("Γραμμή\r\nδύο")} << false << none;
    // The bytes of a two-byte UTF-8 character sit on two lines, so the parser must join the raw
    // bytes before it decodes them.
    QTest::newRow("character-split-over-lines")
        << QByteArray("msgid \"a\"\nmsgstr \"\xCE\"\n\"\xB1\"\n") << 1 << false << QString() << QStringLiteral("a")
        << QStringList{QStringLiteral("α")} << false << none;
    // The byte order mark is skipped and CRLF line ends are accepted.
    QTest::newRow("crlf-lines-and-byte-order-mark")
        << QByteArray("\xEF\xBB\xBFmsgctxt \"localization.month2\"\r\nmsgid \"February\"\r\nmsgstr \"Φεβρουάριος\"\r\n")
        << 1 << true << QStringLiteral("localization.month2") << QStringLiteral("February")
        << QStringList{QStringLiteral("Φεβρουάριος")} << false << none;
    // An empty msgctxt still sets hasContext, which keeps it apart from an entry with no context
    // at all.
    QTest::newRow("empty-context-is-a-context")
        << QByteArray("msgctxt \"\"\nmsgid \"a\"\nmsgstr \"b\"\n") << 1 << true << QString() << QStringLiteral("a")
        << QStringList{QStringLiteral("b")} << false << none;
    // Only "fuzzy" among the "#," flags matters here, "#:" references split at whitespace, and the
    // other comment kinds, "#|" among them, are ignored.
    QTest::newRow("flags-and-comments")
        << QByteArray("# translator\n#. extracted\n#: localization.month1 other.c:12\n#, c-format, fuzzy\n"
                      "#| msgid \"old\"\nmsgid \"a\"\nmsgstr \"b\"\n")
        << 1 << false << QString() << QStringLiteral("a") << QStringList{QStringLiteral("b")} << true
        << QStringList{QStringLiteral("localization.month1"), QStringLiteral("other.c:12")};
    // A keyword after a msgstr starts the next entry even without a blank line; the entry checked
    // is "two".
    QTest::newRow("entries-without-blank-line")
        << QByteArray("msgid \"one\"\nmsgstr \"1\"\nmsgctxt \"k\"\nmsgid \"two\"\nmsgstr \"2\"\n") << 2 << true
        << QStringLiteral("k") << QStringLiteral("two") << QStringList{QStringLiteral("2")} << false << none;
    // Lines starting "#~" are skipped, so the count stays 1.
    QTest::newRow("obsolete-entries-left-out")
        << QByteArray("msgid \"one\"\nmsgstr \"1\"\n\n#~ msgid \"gone\"\n#~ msgstr \"x\"\n") << 1 << false << QString()
        << QStringLiteral("one") << QStringList{QStringLiteral("1")} << false << none;
    // Plural forms are kept in order in strings, one item per msgstr[n].
    QTest::newRow("plural-entry")
        << QByteArray("msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"файл\"\nmsgstr[1] \"файла\"\n"
                      "msgstr[2] \"файлов\"\n")
        << 1 << false << QString() << QStringLiteral("file")
        << QStringList{QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов")} << false << none;
    // The header is an ordinary entry with an empty id.
    QTest::newRow("header-entry") << QByteArray(
                                         "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n")
                                  << 1 << false << QString() << QString()
                                  << QStringList{QStringLiteral("Content-Type: text/plain; charset=UTF-8\n")} << false
                                  << none;
}

void TestLocalization::parsesEntries()
{
    QFETCH(QByteArray, po);
    QFETCH(int, entries);
    QStringList warnings;
    const QList<PoEntry> parsed = PoFile::parse(po, &warnings);
    // No row may warn; last() is safe because every row yields at least one entry.
    QCOMPARE(warnings, QStringList());
    QCOMPARE(parsed.size(), entries);
    const PoEntry &last = parsed.last();
    QTEST(last.hasContext, "hasContext");
    QTEST(last.context, "context");
    QTEST(last.id, "id");
    QTEST(last.strings, "strings");
    QTEST(last.fuzzy, "fuzzy");
    QTEST(last.references, "references");
}

void TestLocalization::dropsMalformedEntries_data()
{
    QTest::addColumn<QByteArray>("broken");
    QTest::newRow("unterminated-string") << QByteArray("msgid \"two\"\nmsgstr \"2\n");
    QTest::newRow("text-after-the-string") << QByteArray("msgid \"two\" x\nmsgstr \"2\"\n");
    QTest::newRow("unknown-escape") << QByteArray("msgid \"two\"\nmsgstr \"\\q\"\n");
    QTest::newRow("unknown-keyword") << QByteArray("msgid \"two\"\nmsgtranslation \"2\"\n");
    // The quoted line follows a comment but no keyword, so it continues nothing.
    QTest::newRow("string-continuing-nothing") << QByteArray("#. note\n\"two\"\nmsgid \"two\"\nmsgstr \"2\"\n");
    QTest::newRow("msgid-without-msgstr") << QByteArray("msgid \"two\"\n");
    // The ids check shows that a second msgstr drops the whole entry "two", not only the extra
    // line.
    QTest::newRow("second-msgstr") << QByteArray("msgid \"two\"\nmsgstr \"2\"\nmsgstr \"II\"\n");
    // msgstr[1] arrives without a msgstr[0] before it.
    QTest::newRow("plural-forms-out-of-order") << QByteArray("msgid \"two\"\nmsgid_plural \"twos\"\nmsgstr[1] \"2\"\n");
}

void TestLocalization::dropsMalformedEntries()
{
    QFETCH(QByteArray, broken);
    // The blank lines on both sides of the broken text keep it a separate entry; the parser must
    // drop it and still read "three" whole.
    const QByteArray po = "msgid \"one\"\nmsgstr \"1\"\n\n" + broken + "\nmsgid \"three\"\nmsgstr \"3\"\n";
    QStringList warnings;
    const QList<PoEntry> parsed = PoFile::parse(po, &warnings);
    QStringList ids;
    for (const PoEntry &entry : parsed)
        ids.append(entry.id);
    QCOMPARE(ids, (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    // The entry after the broken one keeps its translation as well as its id.
    QCOMPARE(parsed.last().translation(), QStringLiteral("3"));
    QVERIFY(!warnings.isEmpty());
}

void TestLocalization::takesOnlyTheTablesEntries_data()
{
    QTest::addColumn<QByteArray>("po");
    // The expected month1 text after the load; month2 appears in no row, so February is always
    // expected for it.
    QTest::addColumn<QString>("month1");
    const QString english = QStringLiteral("January");
    const QString greek = QStringLiteral("Ιανουάριος");

    QTest::newRow("translated") << QByteArray(
                                       "msgctxt \"localization.month1\"\nmsgid \"January\"\nmsgstr \"Ιανουάριος\"\n")
                                << greek;
    // A fuzzy entry counts as untranslated.
    QTest::newRow("fuzzy-keeps-english")
        << QByteArray("#, fuzzy\nmsgctxt \"localization.month1\"\nmsgid \"January\"\nmsgstr \"Ιανουάριος\"\n")
        << english;
    QTest::newRow("empty-translation-keeps-english")
        << QByteArray("msgctxt \"localization.month1\"\nmsgid \"January\"\nmsgstr \"\"\n") << english;
    // A context is taken only if it starts with the "localization." table prefix.
    QTest::newRow("other-table-ignored")
        << QByteArray("msgctxt \"lclstrconsts.month1\"\nmsgid \"January\"\nmsgstr \"Ιανουάριος\"\n") << english;
    QTest::newRow("name-without-table-ignored")
        << QByteArray("msgctxt \"month1\"\nmsgid \"January\"\nmsgstr \"Ιανουάριος\"\n") << english;
    // The prefix is right but month13 is not a key, so nothing changes.
    QTest::newRow("unknown-string-ignored")
        << QByteArray("msgctxt \"localization.month13\"\nmsgid \"January\"\nmsgstr \"Ιανουάριος\"\n") << english;
    // Without a msgctxt, a "#:" reference that names the key picks the entry.
    QTest::newRow("reference-names-entry-without-context")
        << QByteArray("#: localization.month1\nmsgid \"January\"\nmsgstr \"Ιανουάριος\"\n") << greek;
    // When a msgctxt is present it decides alone, even though the reference names a valid key.
    QTest::newRow("context-wins-over-reference")
        << QByteArray("#: localization.month1\nmsgctxt \"other.month1\"\nmsgid \"January\"\nmsgstr \"Ιανουάριος\"\n")
        << english;
    QTest::newRow("plural-entry-ignored")
        << QByteArray("msgctxt \"localization.month1\"\nmsgid \"January\"\nmsgid_plural \"Januaries\"\n"
                      "msgstr[0] \"Ιανουάριος\"\nmsgstr[1] \"Ιανουάριοι\"\n")
        << english;
    // With only a header, every text falls back to English.
    QTest::newRow("header-only") << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n")
                                 << english;
}

void TestLocalization::takesOnlyTheTablesEntries()
{
    QFETCH(QByteArray, po);
    // A translation that must not survive the load: the file replaces every text, absent ones by English.
    L10n::StringTable table;
    table.apply({{Key::month1, QStringLiteral("Январь")}, {Key::month2, QStringLiteral("Февраль")}});

    const QString path = m_dir.filePath(QStringLiteral("melvaro.test.po"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(po);
    file.close();

    // The load must succeed even when every entry in the file is ignored, as in the header-only
    // row.
    QVERIFY(table.loadFile(path));
    QTEST(table.text(Key::month1), "month1");
    QCOMPARE(table.text(Key::month2), QStringLiteral("February"));
}

void TestLocalization::shippedFileHoldsEveryStringOnce_data()
{
    QTest::addColumn<QString>("code");
    for (const QString &code : shippedLanguages)
        QTest::newRow(qPrintable(code)) << code;
}

void TestLocalization::shippedFileHoldsEveryStringOnce()
{
    QFETCH(QString, code);
    // Compares the generated key count with the source list before reading the file; an unreadable
    // list gives -1 and fails here.
    QCOMPARE(L10n::KeyCount, stringsInTheSourceList());
    QString error;
    QStringList warnings;
    // The returned entries test false when the file cannot be read, and error then carries the
    // message.
    const auto entries = PoFile::read(shippedFile(code), &error, &warnings);
    QVERIFY2(entries, qPrintable(error));
    QCOMPARE(warnings, QStringList());

    QSet<int> seen;
    for (const PoEntry &entry : *entries) {
        if (entry.id.isEmpty())
            continue; // the header
        const QString where = QStringLiteral("line %1 (%2)").arg(entry.line).arg(entry.context);
        // Shipped files must name every key through msgctxt, even though the loader also accepts a
        // "#:" reference.
        QVERIFY2(entry.hasContext && entry.context.startsWith(QLatin1String("localization.")), qPrintable(where));
        const auto key = L10n::keyFromName(entry.context);
        QVERIFY2(key, qPrintable(where + QStringLiteral(": not in the table")));
        // The seen set turns a repeated key into a failure that names its line.
        QVERIFY2(!seen.contains(int(*key)), qPrintable(where + QStringLiteral(": given twice")));
        seen.insert(int(*key));
        QVERIFY2(!entry.fuzzy, qPrintable(where + QStringLiteral(": fuzzy")));
        // The id must equal the current English text, so changing the English source leaves a
        // stale entry that fails here.
        QCOMPARE(entry.id, L10n::englishText(*key));
        QVERIFY2(!entry.translation().isEmpty(), qPrintable(where + QStringLiteral(": untranslated")));
        if (code == QLatin1String("en"))
            QCOMPARE(entry.translation(), entry.id);
    }
    // With no duplicates and no unknown keys, reaching KeyCount means that every key is present.
    QCOMPARE(seen.size(), L10n::KeyCount);
}

void TestLocalization::shippedFilePassesMsgfmt_data()
{
    // Reuses the same rows, one per shipped language.
    shippedFileHoldsEveryStringOnce_data();
}

void TestLocalization::shippedFilePassesMsgfmt()
{
    QFETCH(QString, code);
    const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
    // Skipped rather than failed when msgfmt is not on the PATH.
    if (msgfmt.isEmpty())
        QSKIP("msgfmt (gettext) is not installed");
    QProcess process;
    // --check and --check-format also check the header and format strings; the compiled output
    // goes to /dev/null, which assumes a Unix-like system.
    process.start(msgfmt, {QStringLiteral("--check"), QStringLiteral("--check-format"), QStringLiteral("-o"),
                           QStringLiteral("/dev/null"), shippedFile(code)});
    // A run still going after 60 seconds fails the test.
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
}

void TestLocalization::switchingLanguagesReplacesEveryText()
{
    // Built from englishText, so the final check compares against the built-in English and not
    // against the en file.
    QStringList english;
    for (int i = 0; i < L10n::KeyCount; ++i)
        english.append(L10n::englishText(Key(i)));

    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    QCOMPARE(firstMismatch(textsOf(QStringLiteral("el"))), QString());
    // A fixed Greek text as well, so the check cannot pass with both sides reading the same wrong
    // file.
    QCOMPARE(L10n::str(Key::pagecontrol1tabsheet4treeview1item0_0), QStringLiteral("Εισερχόμενα"));

    // From Greek to Russian no Greek text stays behind, and back to English every text returns.
    QVERIFY(L10n::loadLanguage(QStringLiteral("ru")));
    QCOMPARE(firstMismatch(textsOf(QStringLiteral("ru"))), QString());
    // Going through Greek again shows that English replaces texts a different language set, not
    // only the Russian ones.
    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    QVERIFY(L10n::loadLanguage(QStringLiteral("en")));
    QCOMPARE(firstMismatch(english), QString());
}

void TestLocalization::unusableCodeKeepsTheTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("namesAFile");
    // "de" still yields a file path (the file is simply absent); the other codes yield an empty
    // path.
    QTest::newRow("language-without-file") << QStringLiteral("de") << true;
    QTest::newRow("empty-code") << QString() << false;
    QTest::newRow("code-with-folders") << QStringLiteral("../langs/melvaro.ru") << false;
    // chopped(3) removes ".po", so the code is the absolute path of the Russian file without its
    // extension, and it must not load Russian.
    QTest::newRow("code-with-absolute-path") << shippedFile(QStringLiteral("ru")).chopped(3) << false;
}

void TestLocalization::unusableCodeKeepsTheTexts()
{
    QFETCH(QString, code);
    QFETCH(bool, namesAFile);
    // languageFile judges only whether the code can form a path, not whether the file exists.
    QCOMPARE(!L10n::languageFile(code).isEmpty(), namesAFile);

    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    const QStringList greek = textsOf(QStringLiteral("el"));
    // The failed load must leave every Greek text in place.
    QVERIFY(!L10n::loadLanguage(code));
    QCOMPARE(firstMismatch(greek), QString());
}

void TestLocalization::fixedFolderNamesNeverCollide()
{
    // A rename onto a name another folder already carries would merge the two folders for good; and the
    // e-mail commands find the Trash and Outgoing folders by a caption that contains their name.
    QList<QStringList> names; // per language, per folder AA
    for (const QString &code : shippedLanguages) {
        const QStringList texts = textsOf(code);
        QStringList folders;
        for (Key key : L10n::FixedFolderKeys)
            folders.append(texts[int(key)].toCaseFolded());
        names.append(folders);
    }
    for (int a = 0; a < names.size(); ++a) {
        for (int b = 0; b < names.size(); ++b) {
            // The check uses contains, not equality, so a name inside a longer name fails; b runs
            // over every language, and i != j lets the same folder keep one name in several
            // languages.
            for (int i = 0; i < 7; ++i) {
                QVERIFY2(!names[a][i].isEmpty(), qPrintable(shippedLanguages[a]));
                for (int j = 0; j < 7; ++j) {
                    if (i != j && names[a][i].contains(names[b][j]))
                        QFAIL(qPrintable(QStringLiteral("folder %1 in %2 (\"%3\") holds the name of folder %4 in %5")
                                             .arg(i)
                                             .arg(shippedLanguages[a], names[a][i])
                                             .arg(j)
                                             .arg(shippedLanguages[b])));
                }
            }
        }
    }
}

void TestLocalization::textsTheProgramTakesApartKeepTheirShape_data()
{
    shippedFileHoldsEveryStringOnce_data();
}

void TestLocalization::textsTheProgramTakesApartKeepTheirShape()
{
    QFETCH(QString, code);
    const QStringList texts = textsOf(code);
    const auto text = [&texts](Key key) { return texts[int(key)]; };

    // Texts are glued to numbers, names and dates: their blanks at either end must stay.
    for (int i = 0; i < L10n::KeyCount; ++i) {
        const QString english = L10n::englishText(Key(i));
        // The counts must be equal, not only present: an English text with one trailing space
        // needs exactly one in every language.
        QVERIFY2(leadingBlanks(texts[i]) == leadingBlanks(english) &&
                     trailingBlanks(texts[i]) == trailingBlanks(english),
                 L10n::keyName(Key(i)));
    }

    // The name-day window takes the names after the label's first ":".
    const QString nameDayHead = text(Key::form2label33caption);
    QVERIFY(nameDayHead.endsWith(QLatin1Char(':')));
    // Exactly one ':', and it is the last character, so the first ':' is where the label ends and
    // no part of it is read as a name.
    QCOMPARE(nameDayHead.count(QLatin1Char(':')), 1);

    // The About window keeps the text after the first blank of "Version 3.4" as the version.
    const QString versionHead = text(Key::form7label1caption);
    QVERIFY(versionHead.endsWith(QLatin1Char(' ')));
    // Exactly one blank, and it is the last character, so the first blank ends the label.
    QCOMPARE(versionHead.count(QLatin1Char(' ')), 1);

    // A name-day button caption holding " - " would be read as a chosen name day.
    QVERIFY(!text(Key::form3myrollout1buttoncaption1).contains(QLatin1String(" - ")));
    QVERIFY(!text(Key::form3myrollout1buttoncaption2).contains(QLatin1String(" - ")));

    // Texts that the program tells apart by comparing captions.
    const QList<QList<Key>> distinctGroups = {
        {Key::pagecontrol2tabsheet5caption, Key::pagecontrol2tabsheet6caption, Key::pagecontrol2tabsheet7caption,
         Key::pagecontrol2tabsheet8caption, Key::pagecontrol2tabsheet9caption, Key::pagecontrol2tabsheet10caption},
        {Key::pagecontrol1tabsheet4popupmenu7menuitem33_1, Key::pagecontrol1tabsheet4popupmenu7menuitem33_2},
        {Key::form3myrollout1buttoncaption1, Key::form3myrollout1buttoncaption2},
        {Key::form11groupbox1combobox4item0, Key::form11groupbox1combobox4item1, Key::form11groupbox1combobox4item2,
         Key::form11groupbox1combobox4item3},
        {Key::form11groupbox1combobox3item0, Key::form11groupbox1combobox3item1, Key::form11groupbox1combobox3item2,
         Key::form11groupbox1combobox3item3},
    };
    for (const QList<Key> &group : distinctGroups) {
        // A new set for each group, since texts need differ only within a group.
        QSet<QString> seen;
        for (Key key : group) {
            QVERIFY2(!seen.contains(text(key)), L10n::keyName(key));
            seen.insert(text(key));
        }
    }

    // The reminder window offers the units that the editor stores in RMDTYPE.
    QCOMPARE(text(Key::form13combobox1item0), text(Key::form11groupbox1combobox3item0));
    // The items are compared index by index, so both lists must keep the same order.
    QCOMPARE(text(Key::form13combobox1item1), text(Key::form11groupbox1combobox3item1));
    QCOMPARE(text(Key::form13combobox1item2), text(Key::form11groupbox1combobox3item2));
    QCOMPARE(text(Key::form13combobox1item3), text(Key::form11groupbox1combobox3item3));
}

// Runs without a GUI application, since these tests use no widgets.
QTEST_GUILESS_MAIN(TestLocalization)
#include "tst_localization.moc"
