// The import of CSV documents into EPAFES on a real embedded file, through the thread the import window runs:
// real address-book exports stored cell for cell, dates in the short format, every row checked before the
// first is stored, and all rows or none when the database refuses one.

#include "testdb.h"

#include "contacts/contactimport.h"
#include "platform/dates.h"

#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using Mapping = QList<QPair<QString, int>>; // contact column, CSV column
using Rows = QList<QStringList>;            // per contact "COLUMN=value" for each non-NULL column

namespace {

// Runs CSV documents through ContactImportThread on a fresh TestDb per test. Every stored EPAFES
// row is compared with the expected rows as a sorted list of "COLUMN=value" strings covering its
// non-NULL import columns. A Mapping pairs an import column name with a CSV column, and mappingOf
// turns it into one entry per import field: -1 where a field is unmapped, and the CSV column where
// it is mapped. A later pair for the same field overwrites an earlier one, and an unknown column
// name stops the run. The data-driven tests cover sample exports, legacy code pages, date and
// length rules, and invalid cells that must store nothing. Triggers make the database refuse rows
// in the remaining tests.
QList<int> mappingOf(const Mapping &mapping)
{
    const QList<ImportField> &fields = importFields();
    QList<int> lists(fields.size(), -1);
    for (const auto &[column, csvColumn] : mapping) {
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const ImportField &f) { return f.column == column; });
        if (it == fields.end())
            qFatal("no import field %s", qPrintable(column));
        lists[it - fields.begin()] = csvColumn;
    }
    return lists;
}

// Loads bytes with exactly the named encoding and stops the run if the document is refused, so the
// test bytes must always load. The default delimiter is ';'.
std::shared_ptr<CsvDocument> documentOf(const QByteArray &bytes, QChar delimiter = QLatin1Char(';'),
                                        const QByteArray &encoding = "UTF-8")
{
    auto doc = std::make_shared<CsvDocument>(delimiter);
    if (!doc->loadFromBytes(bytes, CsvEncoding::exactly(encoding)))
        qFatal("test document refused: %s", qPrintable(doc->errorString()));
    return doc;
}

// stored is the thread's result, and failure is the message that tests compare word for word.
struct Outcome {
    bool stored = false;
    QString failure;
};

} // namespace

class TestContactImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void realExports_data();
    void realExports();
    void legacyCodePageFiles_data();
    void legacyCodePageFiles();
    void everyColumnOfAnExportStoredAsItStands_data();
    void everyColumnOfAnExportStoredAsItStands();
    void imports_data();
    void imports();
    void refusedBeforeAnythingIsStored_data();
    void refusedBeforeAnythingIsStored();
    void databaseRefusingTheLastRowLeavesNone();
    void callStoredMeanwhileOutlivesTheRollback();
    void importingTwiceAddsTwice();

private:
    QString conn() const { return m_db->connectionName(); }
    Outcome run(std::shared_ptr<const CsvDocument> doc, const Mapping &mapping, QList<int> *progress = nullptr);
    // Every contact in key order, its non-NULL columns sorted.
    Rows contacts() const;
    qint64 contactCount() const { return Db::scalar(conn(), "SELECT COUNT(*) FROM EPAFES").toLongLong(); }

    // A new database per test function and per data row, because init and cleanup run around each
    // one.
    std::unique_ptr<TestDb> m_db;
};

// en_GB gives day-first dates, so 3/4/1980 is read as 3 April 1980 and the failure messages name
// the format dd/MM/yyyy.
void TestContactImport::init()
{
    m_db = std::make_unique<TestDb>();
    Dates::setLocale(QLocale(QStringLiteral("en_GB")));
}

void TestContactImport::cleanup()
{
    m_db.reset();
    Dates::resetLocale();
}

// The thread is given the database file path, not this test's connection. It blocks until the
// import ends, then returns whether it stored and its failure text.
Outcome TestContactImport::run(std::shared_ptr<const CsvDocument> doc, const Mapping &mapping, QList<int> *progress)
{
    ContactImportThread thread(ContactImport(std::move(doc), mappingOf(mapping)), m_db->path());
    if (progress)
        connect(&thread, &ContactImportThread::progressed, this, [progress](int rows) { *progress << rows; });
    thread.start();
    // An import that has not ended after 60 seconds stops the whole run.
    if (!thread.wait(60000))
        qFatal("the import did not end");
    QCoreApplication::processEvents();
    return {thread.stored(), thread.failure()};
}

Rows TestContactImport::contacts() const
{
    QStringList columns;
    for (const ImportField &f : importFields())
        columns << f.column;
    QSqlQuery q(Db::database(conn()));
    // Rows are read in key order, which is the order the import inserted them.
    if (!q.exec(QStringLiteral("SELECT %1 FROM EPAFES ORDER BY AA").arg(columns.join(QStringLiteral(", ")))))
        qFatal("%s", qPrintable(q.lastError().text()));
    Rows rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                continue;
            // Dates are compared in ISO form, so 3/4/1980 in a CSV is expected as "1980-04-03"
            // whatever the locale. An empty non-NULL text still appears as "COLUMN=".
            const QString text = v.metaType().id() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
            row << columns[i] + QLatin1Char('=') + text;
        }
        // Sorting makes the comparison independent of the order of the mapping and of the columns.
        row.sort();
        rows << row;
    }
    return rows;
}

// The rows with each contact's columns in the order contacts() gives them.
Rows sorted(Rows rows)
{
    for (QStringList &row : rows)
        row.sort();
    return rows;
}

// Each row names a sample export, the text of its first header cell, the number of columns in its
// header row, the mapping to use and the contacts expected.
void TestContactImport::realExports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("firstHeader");
    QTest::addColumn<int>("headerColumns");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<Rows>("rows");

    // CR LF rows; inside quotes a comma, a tab, a lone CR, a lone LF and doubled quotes; a UTF-8 ellipsis.
    QTest::newRow("thunderbird") << "thunderbird_addrbook_export.csv" << "First Name" << 37
                                 << Mapping{{"ONOMA", 2},     {"EMAIL_HOME", 4},  {"PROFESSION", 24},
                                            {"ADDR_HOME", 32}, {"TOWN_HOME", 33},   {"COUNTY_HOME", 34},
                                            {"ADDR_WORK", 35}, {"NOTES", 36}}
                                 << Rows{{"ONOMA=contact number one", "EMAIL_HOME=contact1@invalid"},
                                         {"ONOMA=contact number two", "ADDR_HOME=custom, 1", "TOWN_HOME=custom\t2",
                                          "COUNTY_HOME=custom\r3", "EMAIL_HOME=contact2@invalid",
                                          "ADDR_WORK=custom\n4", "PROFESSION=\"worker\"",
                                          QStringLiteral("NOTES=here's some unicode text…")}};
    // A UTF-8 mark before the first header cell; dates written day first.
    QTest::newRow("roundcube-all")
        << "roundcube_all.csv" << "Display Name" << 61
        << Mapping{{"ONOMA", 0},       {"COMPANY", 7},      {"PROFESSION", 9},    {"EMAIL_HOME", 10},
                   {"EMAIL_WORK", 11}, {"TIL1_HOME", 13},   {"TIL2_HOME", 14},    {"TIL1_WORK", 15},
                   {"KINITO1_HOME", 17}, {"FAX_HOME", 19},  {"FAX_WORK", 20},     {"ADDR_HOME", 26},
                   {"TOWN_HOME", 27},  {"COUNTY_HOME", 28}, {"ZIP_HOME", 29},     {"COUNTRY_HOME", 30},
                   {"ADDR_WORK", 31},  {"BIRTHDAY", 42},    {"ANNIVERSARY", 44},  {"NOTES", 48},
                   {"SKYPENAME", 53},  {"WEB_HOME", 56},    {"WEB_WORK", 59}}
        << Rows{{"ONOMA=Display Name", "ADDR_HOME=Home Street", "TOWN_HOME=Home City", "ZIP_HOME=Home Zip",
                 "COUNTY_HOME=Home State", "COUNTRY_HOME=Home Country", "TIL1_HOME=100", "TIL2_HOME=200",
                 "KINITO1_HOME=500", "FAX_HOME=700", "EMAIL_HOME=home@example.com", "WEB_HOME=https://home",
                 "ADDR_WORK=Work Street", "TIL1_WORK=300", "FAX_WORK=800", "EMAIL_WORK=work@example.com",
                 "WEB_WORK=https://work", "PROFESSION=Job Title", "COMPANY=Company", "ANNIVERSARY=1992-02-20",
                 "BIRTHDAY=1991-01-20", "NOTES=Notes", "SKYPENAME=skype"}};
    // LF rows; addresses over several lines inside quotes; its ISO birthday left unmapped.
    QTest::newRow("roundcube-gmail")
        << "roundcube_gmail.csv" << "Name" << 81
        << Mapping{{"ONOMA", 0},      {"NOTES", 25},      {"EMAIL_HOME", 28}, {"EMAIL_WORK", 30},
                   {"ADDR_HOME", 50}, {"ADDR_WORK", 59}, {"COMPANY", 68},    {"PROFESSION", 70}, {"WEB_HOME", 80}}
        << Rows{{"ONOMA=Prefix Firstname Middle Lastname Suffix",
                 "ADDR_HOME=home_street\nhome_pobox\nhome_city, home_state home_zip\nhome_country",
                 "EMAIL_HOME=home@aaa.pl", "WEB_HOME=home.page.com", "ADDR_WORK=work_street\nwork_city work_zip\nwork_country",
                 "EMAIL_WORK=work@email.pl", "PROFESSION=jobtitle", "COMPANY=company", "NOTES=note\"note"}};
    // The header ends in a delimiter: one more, empty, column.
    QTest::newRow("roundcube-tb-plain")
        << "roundcube_tb_plain.csv" << "First Name" << 38
        << Mapping{{"ONOMA", 2}, {"EMAIL_HOME", 4}, {"ZIP_HOME", 16}, {"TIL1_WORK", 7}, {"NOTES", 37}}
        << Rows{{"ONOMA=Displayname", "ZIP_HOME=xx-xxx", "EMAIL_HOME=test@domain.tld", "TIL1_WORK=phone work"}};
    // A header with a single column and four addresses below it gives four contacts.
    QTest::newRow("roundcube-email") << "roundcube_email.csv" << "Primary Email" << 1 << Mapping{{"EMAIL_HOME", 0}}
                                     << Rows{{"EMAIL_HOME=test1@domain.tld"}, {"EMAIL_HOME=test2@domain.tld"},
                                             {"EMAIL_HOME=test3@domain.tld"}, {"EMAIL_HOME=test4@domain.tld"}};
    QTest::newRow("roundcube-outlook")
        << "roundcube_outlook.csv" << "E-mail Address" << 3
        << Mapping{{"EMAIL_HOME", 0}, {"EMAIL_WORK", 1}, {"NOTES", 2}}
        << Rows{{"EMAIL_HOME=test1@domain.tld", "EMAIL_WORK=test2@domain.tld", "NOTES=test3@domain.tld"}};
}

void TestContactImport::realExports()
{
    QFETCH(QString, file);
    QFETCH(Mapping, mapping);
    // The samples are looked up through TestDataDirs, and the test is skipped when they cannot be
    // found.
    const QString path = TestDataDirs::testData(QStringLiteral("csv/") + file);
    if (path.isEmpty())
        QSKIP("the sample exports are not here");
    // windows-1252 is passed the same way legacyCodePageFiles passes its code page. The expected
    // UTF-8 ellipsis in the Thunderbird row shows the UTF-8 samples still decode as UTF-8.
    auto doc = std::make_shared<CsvDocument>(QLatin1Char(','));
    QVERIFY2(doc->loadFromFile(path, CsvEncoding::detected("windows-1252")), qPrintable(doc->errorString()));
    // cell takes the column first and then the row, so (0, 0) is the first header cell, and
    // colCount(0) counts the header row.
    QTEST(doc->cell(0, 0).toString(), "firstHeader");
    QTEST(doc->colCount(0), "headerColumns");

    const Outcome outcome = run(doc, mapping);
    QVERIFY2(outcome.stored, qPrintable(outcome.failure));
    QFETCH(Rows, rows);
    QCOMPARE(contacts(), sorted(rows));
}

void TestContactImport::legacyCodePageFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QByteArray>("legacyCodePage");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<Rows>("rows");

    // ";" and CR LF as a spreadsheet on a Greek system saves a CSV; a quoted cell holding the delimiter.
    QTest::newRow("greek-spreadsheet-windows-1253")
        << "contacts_windows-1253.csv" << QChar(u';') << QByteArray("windows-1253")
        << Mapping{{"ONOMA", 0}, {"ADDR_HOME", 1}, {"TOWN_HOME", 2}, {"ZIP_HOME", 3}, {"KINITO1_HOME", 4}, {"NOTES", 5}}
        << Rows{{"ONOMA=Άννα Παπαδοπούλου", "ADDR_HOME=Ακαδημίας 12", "TOWN_HOME=Αθήνα", "ZIP_HOME=10679",
                 "KINITO1_HOME=6941234567", "NOTES=«Πελάτισσα» από το 2019"},
                {"ONOMA=Σπυρίδων Ευαγγέλου", "ADDR_HOME=Ερμού 5", "TOWN_HOME=Κέρκυρα", "ZIP_HOME=49100",
                 "KINITO1_HOME=6977654321", "NOTES=Ώρες 9–5"},
                {"ONOMA=Ευάγγελος Ζαφειρίου", "ADDR_HOME=Τσιμισκή 40", "TOWN_HOME=Θεσσαλονίκη", "ZIP_HOME=54623",
                 "NOTES=Γιορτάζει του Ευαγγελισμού"},
                {"ONOMA=Ιωάννα Καραϊσκάκη", "ADDR_HOME=Πλατεία Συντάγματος 1; 2ος όροφος", "TOWN_HOME=Ναύπλιο",
                 "ZIP_HOME=21100", "KINITO1_HOME=6900000001", "NOTES=Αδελφή του Νίκου"}};
    // Thunderbird's export in windows-1252: the same contacts as from its UTF-8 original.
    QTest::newRow("thunderbird-windows-1252")
        << "thunderbird_addrbook_export_windows-1252.csv" << QChar(u',') << QByteArray("windows-1252")
        << Mapping{{"ONOMA", 2},      {"EMAIL_HOME", 4},   {"PROFESSION", 24}, {"ADDR_HOME", 32},
                   {"TOWN_HOME", 33}, {"COUNTY_HOME", 34}, {"ADDR_WORK", 35},  {"NOTES", 36}}
        << Rows{{"ONOMA=contact number one", "EMAIL_HOME=contact1@invalid"},
                {"ONOMA=contact number two", "ADDR_HOME=custom, 1", "TOWN_HOME=custom\t2", "COUNTY_HOME=custom\r3",
                 "EMAIL_HOME=contact2@invalid", "ADDR_WORK=custom\n4", "PROFESSION=\"worker\"",
                 QStringLiteral("NOTES=here's some unicode text…")}};
}

// Files that spreadsheets save without a byte-order mark in the code page of their system are imported, every
// letter as the file means it.
void TestContactImport::legacyCodePageFiles()
{
    // Unlike the sample exports these files are always present, so there is no skip.
    QFETCH(QString, file);
    QFETCH(QChar, delimiter);
    QFETCH(QByteArray, legacyCodePage);
    QFETCH(Mapping, mapping);
    auto doc = std::make_shared<CsvDocument>(delimiter);
    QVERIFY2(doc->loadFromFile(QStringLiteral(CONTACTS_TEST_DATA "/") + file, CsvEncoding::detected(legacyCodePage)),
             qPrintable(doc->errorString()));
    // Detection must settle on the given code page; the expected Greek and accented text then
    // shows every cell was decoded with it.
    QCOMPARE(doc->encoding(), QString::fromLatin1(legacyCodePage));
    const Outcome outcome = run(doc, mapping);
    QVERIFY2(outcome.stored, qPrintable(outcome.failure));
    QFETCH(Rows, rows);
    QCOMPARE(contacts(), sorted(rows));
}

void TestContactImport::everyColumnOfAnExportStoredAsItStands_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"thunderbird_addrbook_export.csv", "roundcube_all.csv", "roundcube_gmail.csv",
                             "roundcube_tb_plain.csv", "roundcube_email.csv", "roundcube_outlook.csv"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

// For each header column in turn, both ONOMA and NOTES are mapped to that one column, so every
// cell of every sample goes through the import unchanged. EPAFES is emptied before each column.
void TestContactImport::everyColumnOfAnExportStoredAsItStands()
{
    QFETCH(QString, file);
    const QString path = TestDataDirs::testData(QStringLiteral("csv/") + file);
    if (path.isEmpty())
        QSKIP("the sample exports are not here");
    auto doc = std::make_shared<CsvDocument>(QLatin1Char(','));
    QVERIFY2(doc->loadFromFile(path, CsvEncoding::detected("windows-1252")), qPrintable(doc->errorString()));
    for (int col = 0; col < doc->colCount(0); ++col) {
        Db::exec(conn(), "DELETE FROM EPAFES");
        const Outcome outcome = run(doc, {{"ONOMA", col}, {"NOTES", col}});
        QVERIFY2(outcome.stored, qPrintable(outcome.failure));
        Rows expected;
        for (int row = 1; row < doc->rowCount(); ++row) {
            const QString cell = doc->cell(col, row).toString();
            // NOTES sorts before ONOMA, so the expected row is already in the order contacts()
            // returns.
            expected << (cell.isEmpty() ? QStringList{} : QStringList{"NOTES=" + cell, "ONOMA=" + cell});
        }
        QCOMPARE(contacts(), expected);
    }
}

void TestContactImport::imports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<Rows>("rows");

    const QByteArray utf8("UTF-8");
    // A header with no data rows imports successfully and stores nothing.
    QTest::newRow("header-only-imports-nothing") << QByteArray("Name;Birthday\r\n") << utf8
                                                 << Mapping{{"ONOMA", 0}, {"BIRTHDAY", 1}} << Rows{};
    // With nothing mapped, each of the two data rows still becomes a contact with every import
    // column NULL.
    QTest::newRow("no-list-chosen-gives-empty-contacts")
        << QByteArray("Name;Town\nAnna;Athens\nBob;Patras\n") << utf8 << Mapping{} << Rows{{}, {}};
    // Anna's row has only one cell, so the mapped columns past it are NULL. Bob's 3/4/1980 is day
    // first and becomes 1980-04-03.
    QTest::newRow("short-row-leaves-the-rest-null")
        << QByteArray("Name;Town;Birthday;Notes\nAnna\nBob;Patras;3/4/1980;n\n") << utf8
        << Mapping{{"ONOMA", 0}, {"TOWN_HOME", 1}, {"BIRTHDAY", 2}, {"NOTES", 3}}
        << Rows{{"ONOMA=Anna"}, {"ONOMA=Bob", "TOWN_HOME=Patras", "BIRTHDAY=1980-04-03", "NOTES=n"}};
    // CSV column 5 does not exist in a one-column file, so NOTES is NULL rather than an error.
    QTest::newRow("list-past-the-header-is-empty")
        << QByteArray("Name\nAnna\n") << utf8 << Mapping{{"ONOMA", 0}, {"NOTES", 5}} << Rows{{"ONOMA=Anna"}};
    // An empty date and a date of two spaces are both NULL. 1/12/2001 is 1 December 2001.
    QTest::newRow("empty-and-blank-dates-are-null")
        << QByteArray("Name;Birthday;Anniversary;Nameday\nAnna;;  ;1/12/2001\nBob;07/08/1990;;\n") << utf8
        << Mapping{{"ONOMA", 0}, {"BIRTHDAY", 1}, {"ANNIVERSARY", 2}, {"NAMEDAYDATE", 3}}
        << Rows{{"ONOMA=Anna", "NAMEDAYDATE=2001-12-01"}, {"ONOMA=Bob", "BIRTHDAY=1990-08-07"}};
    // Padded digits, a two-digit year (90 read as 1990) and spaces as separators all give 7 August
    // 1990.
    QTest::newRow("dates-in-the-formats-separators-and-two-digit-years")
        << QByteArray("B\n7/8/1990\n07/08/90\n7 8 1990\n") << utf8 << Mapping{{"BIRTHDAY", 0}}
        << Rows{{"BIRTHDAY=1990-08-07"}, {"BIRTHDAY=1990-08-07"}, {"BIRTHDAY=1990-08-07"}};
    // An empty cell and a quoted empty cell are both stored as NULL, while a quoted single space
    // is kept as a space.
    QTest::newRow("empty-text-cells-are-null-blanks-kept")
        << QByteArray("Name;Town;Notes\n;\" \";\"\"\n") << utf8
        << Mapping{{"ONOMA", 0}, {"TOWN_HOME", 1}, {"NOTES", 2}} << Rows{{"TOWN_HOME= "}};
    QTest::newRow("greek-and-russian-utf8")
        << QStringLiteral("Όνομα;Город;Σημειώσεις\nΆννα Παπαδοπούλου;Москва;«Ελληνικά» и русский\n").toUtf8()
        << utf8 << Mapping{{"ONOMA", 0}, {"TOWN_HOME", 1}, {"NOTES", 2}}
        << Rows{{QStringLiteral("ONOMA=Άννα Παπαδοπούλου"), QStringLiteral("TOWN_HOME=Москва"),
                 QStringLiteral("NOTES=«Ελληνικά» и русский")}};
    // Every cell of a legacy file is decoded, not only the name.
    QTest::newRow("greek-windows-1253") << QByteArray("\xCF\xED\xEF\xEC\xE1;\xD0\xFC\xEB\xE7\n\xC1\xED\xED\xE1;"
                                                      "\xC1\xE8\xDE\xED\xE1\n")
                                        << QByteArray("windows-1253") << Mapping{{"ONOMA", 0}, {"TOWN_HOME", 1}}
                                        << Rows{{QStringLiteral("ONOMA=Αννα"), QStringLiteral("TOWN_HOME=Αθήνα")}};
    // The second cell is mapped to the work town, so decoding is checked on a column other than
    // the name as well.
    QTest::newRow("russian-windows-1251") << QByteArray("\xC8\xEC\xFF;\xC3\xEE\xF0\xEE\xE4\n\xC8\xE2\xE0\xED;"
                                                        "\xCC\xEE\xF1\xEA\xE2\xE0\n")
                                          << QByteArray("windows-1251") << Mapping{{"ONOMA", 0}, {"TOWN_WORK", 1}}
                                          << Rows{{QStringLiteral("ONOMA=Иван"), QStringLiteral("TOWN_WORK=Москва")}};
    // Lengths count characters as the database does: 200 Greek letters, 200 characters outside the BMP.
    QTest::newRow("longest-texts-fit")
        << (QStringLiteral("N;Z\n") + QString(200, QChar(0x03A9)) + u';' + QString(20, u'9') + u'\n' +
            QString::fromUcs4(std::u32string(200, U'\U0001F600').data(), 200) + u';' + u'\n')
               .toUtf8()
        << utf8 << Mapping{{"ONOMA", 0}, {"ZIP_HOME", 1}}
        << Rows{{"ONOMA=" + QString(200, QChar(0x03A9)), "ZIP_HOME=" + QString(20, u'9')},
                {"ONOMA=" + QString::fromUcs4(std::u32string(200, U'\U0001F600').data(), 200)}};
    // NOTES has no length check: 100000 characters are stored whole. The row above shows that 200
    // characters, counted per character, fit ONOMA, whether Greek letters or characters outside
    // the BMP.
    QTest::newRow("notes-have-no-length") << ("N\n" + QByteArray(100000, 'x') + "\n") << utf8 << Mapping{{"NOTES", 0}}
                                          << Rows{{"NOTES=" + QString(100000, u'x')}};
}

void TestContactImport::imports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(Mapping, mapping);
    QFETCH(Rows, rows);
    QList<int> progress;
    const Outcome outcome = run(documentOf(bytes, QLatin1Char(';'), encoding), mapping, &progress);
    QVERIFY2(outcome.stored, qPrintable(outcome.failure));
    QCOMPARE(contacts(), sorted(rows));
    // The last progress report must equal the number of rows imported, so progress counts rows and
    // not, for example, lines of the file.
    if (!rows.isEmpty())
        QCOMPARE(progress.value(progress.size() - 1), rows.size());
}

// Each row names the bytes, the mapping and the exact failure message. Lines are counted as lines
// of the file, and CSV columns count from 1 and carry their header text.
void TestContactImport::refusedBeforeAnythingIsStored_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<QString>("message");

    // The invalid date is in the last row, and Anna's valid row before it is not stored either, so
    // every row is checked before any is inserted. An ISO date is refused because only dd/MM/yyyy
    // is accepted.
    QTest::newRow("no-date-in-the-last-row")
        << QByteArray("Name;Born\nAnna;1/2/1990\nBob;\"1990-02-01\"\n") << Mapping{{"ONOMA", 0}, {"BIRTHDAY", 1}}
        << "Line 3 of the file, CSV column 2 \"Born\": \"1990-02-01\" is not a date for Birthday in the format "
           "dd/MM/yyyy. Nothing was imported.";
    QTest::newRow("no-such-day-after-a-cell-over-lines")
        << QByteArray("Name;Notes;Day\nAnna;\"a\nb\nc\";1/2/1990\nBob;;31/02/1990\n")
        << Mapping{{"ONOMA", 0}, {"NOTES", 1}, {"NAMEDAYDATE", 2}}
        << "Line 5 of the file, CSV column 3 \"Day\": \"31/02/1990\" is not a date for NameDay (Date) in the format "
           "dd/MM/yyyy. Nothing was imported.";
    QTest::newRow("anniversary-with-words")
        << QByteArray("A\nsoon\n") << Mapping{{"ANNIVERSARY", 0}}
        << "Line 2 of the file, CSV column 1 \"A\": \"soon\" is not a date for Anniversary in the format dd/MM/yyyy. "
           "Nothing was imported.";
    // 201 Greek letters are one over ONOMA's 200. The count is in characters, even though the
    // UTF-8 text is longer in bytes.
    QTest::newRow("name-one-character-too-long")
        << ("Name\nAnna\n" + QString(201, QChar(0x03A9)).toUtf8() + "\n") << Mapping{{"ONOMA", 0}}
        << "Line 3 of the file, CSV column 1 \"Name\": the text has 201 characters, but Name holds at most 200. "
           "Nothing was imported.";
    QTest::newRow("zip-too-long")
        << QByteArray("Name;Zip\nAnna;12345678901234567890x\n") << Mapping{{"ONOMA", 0}, {"ZIP_WORK", 1}}
        << "Line 2 of the file, CSV column 2 \"Zip\": the text has 21 characters, but Work ZIP holds at most 20. "
           "Nothing was imported.";
    // CSV column 2 is mapped twice. Its 41 characters fit the name but exceed the 40 of TIL1_HOME,
    // and that second mapping is reported.
    QTest::newRow("phone-too-long-in-a-second-mapping-of-a-column")
        << QByteArray("Name;Phone\nAnna;\"+30 210 1234567, +30 210 7654321, ext 123\"\n")
        << Mapping{{"ONOMA", 1}, {"TIL1_HOME", 1}}
        << "Line 2 of the file, CSV column 2 \"Phone\": the text has 41 characters, but Home Phone1 holds at most "
           "40. Nothing was imported.";
}

void TestContactImport::refusedBeforeAnythingIsStored()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Mapping, mapping);
    const Outcome outcome = run(documentOf(bytes), mapping);
    QVERIFY(!outcome.stored);
    QTEST(outcome.failure, "message");
    // Refusal before storing leaves EPAFES empty.
    QCOMPARE(contactCount(), 0);
}

// A trigger lets 500 rows in and refuses the 501st ("Zoe"). The failure carries the database's
// exception text, and no contact remains, so the whole import ran in one transaction that was
// rolled back.
void TestContactImport::databaseRefusingTheLastRowLeavesNone()
{
    Db::exec(conn(), "CREATE EXCEPTION NO_IMPORT 'this contact is refused'");
    Db::exec(conn(), "CREATE TRIGGER EPAFES_REFUSE FOR EPAFES BEFORE INSERT AS BEGIN "
                     "IF (NEW.ONOMA = 'Zoe') THEN EXCEPTION NO_IMPORT; END");
    QByteArray bytes("Name;Town\n");
    for (int i = 0; i < 500; ++i)
        bytes += "Contact " + QByteArray::number(i) + ";Town\n";
    bytes += "Zoe;Town\n";
    const auto doc = documentOf(bytes);

    const Outcome refused = run(doc, {{"ONOMA", 0}, {"TOWN_HOME", 1}});
    QVERIFY(!refused.stored);
    QVERIFY2(refused.failure.contains(QLatin1String("this contact is refused")), qPrintable(refused.failure));
    QCOMPARE(contactCount(), 0);

    // The next try, once the database takes the row, stores each contact once.
    Db::exec(conn(), "DROP TRIGGER EPAFES_REFUSE");
    // The same document, once the trigger is dropped, stores 501 contacts with 501 distinct names.
    // The refused run left nothing behind that could be doubled.
    const Outcome accepted = run(doc, {{"ONOMA", 0}, {"TOWN_HOME", 1}});
    QVERIFY2(accepted.stored, qPrintable(accepted.failure));
    QCOMPARE(contactCount(), 501);
    QCOMPARE(Db::scalar(conn(), "SELECT COUNT(DISTINCT ONOMA) FROM EPAFES").toLongLong(), 501);
}

// A direct connection runs the progress lambda on the import thread. After the first row it
// releases importing and blocks on callStored, holding the import's transaction open. The main
// thread meanwhile commits an INCOMING row in its own transaction and then lets the import go on.
// The import fails on "last" and stores no contact, while the INCOMING row survives the rollback.
void TestContactImport::callStoredMeanwhileOutlivesTheRollback()
{
    Db::exec(conn(), "CREATE EXCEPTION NO_IMPORT 'refused'");
    Db::exec(conn(), "CREATE TRIGGER EPAFES_REFUSE FOR EPAFES BEFORE INSERT AS BEGIN "
                     "IF (NEW.ONOMA = 'last') THEN EXCEPTION NO_IMPORT; END");
    ContactImportThread thread(ContactImport(documentOf("N\nfirst\nsecond\nlast\n"), mappingOf({{"ONOMA", 0}})),
                               m_db->path());
    QSemaphore importing, callStored;
    // The import waits after its first row, inside its transaction, until the call is stored.
    connect(
        &thread, &ContactImportThread::progressed, &thread,
        [&](int rows) {
            if (rows == 1) {
                importing.release();
                callStored.acquire();
            }
        },
        Qt::DirectConnection);
    thread.start();
    // Waits up to 30 seconds for the first row before storing the call; a timeout fails the test
    // instead of hanging.
    QVERIFY(importing.tryAcquire(1, 30000));
    {
        Transaction t(conn());
        Db::exec(conn(), "INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (CURRENT_TIMESTAMP, '2101234567', 0)");
        t.commit();
    }
    callStored.release();
    QVERIFY(thread.wait(30000));
    QVERIFY(!thread.stored());
    QCOMPARE(contactCount(), 0);
    QCOMPARE(Db::scalar(conn(), "SELECT NMBR FROM INCOMING").toString(), QStringLiteral("2101234567"));
}

// Importing the same document twice stores Anna twice: the import does not look for existing
// contacts.
void TestContactImport::importingTwiceAddsTwice()
{
    const auto doc = documentOf("Name\nAnna\n");
    QVERIFY(run(doc, {{"ONOMA", 0}}).stored);
    QVERIFY(run(doc, {{"ONOMA", 0}}).stored);
    QCOMPARE(contacts(), (Rows{{"ONOMA=Anna"}, {"ONOMA=Anna"}}));
}

QTEST_GUILESS_MAIN(TestContactImport)
#include "tst_contactimport.moc"
