// The CSV import window offscreen against a fake main window and a real database: its names and texts, the
// column lists refilled from the header at each opening, the delimiter taken at the next load, and an import
// clicked through to the message, the stored rows and the contacts list that shows them.

#include "fakemainwindow.h"
#include "testdb.h"

#include "app/localization.h"
#include "contacts/contactlist.h"
#include "contacts/csvdocument.h"
#include "contacts/importdata.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

// Drives the TForm18 CSV import window through loadFile, its lists and its buttons, and checks the
// results in the captions, in the messages gathered by m_prompts, in the EPAFES table and in the
// requests the fake main window records. For each test, init builds a new database, main window,
// prompt script and shown form, and cleanup destroys them in the reverse order. The helpers write
// numbered CSV files, open a list's popup before reading or picking from it, and read the stored
// names back by AA. Tests call loadFile directly, so the file dialog is never opened.
class TestImportData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void namesAndTexts();
    void listsRefillFromTheHeaderAtEachOpening();
    void delimiterAppliesAtTheNextLoad();
    void refusedFileIsReportedAndLeavesNothingToChoose();
    void importShowsTheNewContacts();
    void failedImportReportsAndStoresNothing();
    void headerOnlyCompletes();
    void importWithoutALoadedFileSaysSo();
    void encodingFoundForEachFile();
    void encodingChosenReadsTheFileAgain();
    void greekSpreadsheetFileImported();

private:
    // Builds each name from ++m_files under the test database's root, so the second call writes
    // import2.csv and never overwrites the first. A failed open or a short write aborts the whole
    // run with qFatal, because every later check depends on the file's exact bytes.
    QString writeFile(const QByteArray &bytes);
    // Finds the list by object name and returns null when none has that name, so callers check the
    // result before using it.
    ColumnList *list(const QString &name) const { return m_form->findChild<ColumnList *>(name); }
    // Opens the list as the user does and picks the header cell with that text.
    void choose(const QString &listName, const QString &header);
    // Picks the encoding in the list as the user does.
    void chooseEncoding(const QByteArray &name);
    // Opens ComboBox1's popup before reading it, because the lists refill from the header only
    // when opened; without showPopup the count could be stale.
    QStringList headerItems();
    // Reads the encoding captions without opening anything, since this list keeps its items
    // whether or not a file is loaded.
    QStringList encodingItems() const;
    // Presses Proceed Import and polls importRunning for up to 60 seconds, because the import runs
    // on after the click returns.
    void importAndWait();
    // Reads ONOMA straight from the database, ordered by AA, so the result follows insertion order
    // and not the form's own list.
    QStringList names() const;

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FakeMainWindow> m_main;
    std::unique_ptr<TForm18> m_form;
    std::unique_ptr<Prompts::Script> m_prompts;
    // Never reset in init, so file numbers run on across every test in one run.
    int m_files = 0;
};

void TestImportData::init()
{
    m_db = std::make_unique<TestDb>();
    // The fake main window opens the same database path as the test database, so rows the form
    // stores can be read back through m_db.
    m_main = std::make_unique<FakeMainWindow>(m_db->path());
    m_prompts = std::make_unique<Prompts::Script>();
    // Fixes the date locale before the form exists, so dates are read in one format on every
    // machine; the failed import below expects dd/MM/yyyy.
    Dates::setLocale(QLocale(QStringLiteral("en_GB")));
    m_form = std::make_unique<TForm18>();
    // FormCreate is called explicitly after construction and before show, as the form's setup
    // step.
    m_form->FormCreate();
    m_form->show();
    // Waits until the window is exposed so that the popups opened by the helpers have a visible
    // parent.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestImportData::cleanup()
{
    // Tears down in reverse order of creation: the form goes first, while the main window and
    // database it uses still exist.
    m_form.reset();
    m_prompts.reset();
    m_main.reset();
    m_db.reset();
    // Restores the default date locale so nothing set here outlives the test.
    Dates::resetLocale();
}

QString TestImportData::writeFile(const QByteArray &bytes)
{
    const QString path = m_db->dirs().root() + QStringLiteral("/import%1.csv").arg(++m_files);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestImportData::choose(const QString &listName, const QString &header)
{
    ColumnList *box = list(listName);
    QVERIFY(box);
    // The popup is opened first because opening refills the list from the header; findText before
    // that would search the old items.
    box->showPopup();
    const int index = box->findText(header);
    // On failure the message names the header that was not found.
    QVERIFY2(index >= 0, qPrintable(header));
    box->setCurrentIndex(index);
    box->hidePopup();
}

void TestImportData::chooseEncoding(const QByteArray &name)
{
    QComboBox *box = m_form->encodingList;
    QVERIFY(box->isEnabled());
    // Items carry the encoding name as data and a caption as text, so the search goes by data.
    const int index = box->findData(QString::fromLatin1(name));
    QVERIFY2(index >= 0, name.constData());
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which QComboBox emits only for user
    // interaction, so the signal is emitted by hand to run the form's reaction to a user's pick.
    emit box->activated(index);
}

QStringList TestImportData::headerItems()
{
    ColumnList *box = list("ComboBox1");
    box->showPopup();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    box->hidePopup();
    return items;
}

QStringList TestImportData::encodingItems() const
{
    QStringList items;
    for (int i = 0; i < m_form->encodingList->count(); ++i)
        items << m_form->encodingList->itemText(i);
    return items;
}

void TestImportData::importAndWait()
{
    m_form->Button2->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->importRunning(), 60000);
}

QStringList TestImportData::names() const
{
    QStringList names;
    QSqlQuery q(Db::database(m_db->connectionName()));
    // Ordering by AA keeps rows in the order they were stored.
    if (!q.exec(QStringLiteral("SELECT ONOMA FROM EPAFES ORDER BY AA")))
        qFatal("cannot read EPAFES");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void TestImportData::namesAndTexts()
{
    QCOMPARE(m_form->findChild<QPushButton *>("Button1")->text(), QStringLiteral("Choose the source CSV file"));
    QCOMPARE(m_form->findChild<QPushButton *>("Button2")->text(), QStringLiteral("Proceed Import"));
    QCOMPARE(m_form->findChild<QLabel *>("Label38")->text(), QStringLiteral("Delimiter"));
    QCOMPARE(m_form->findChild<QGroupBox *>("GroupBox1")->title(),
             QStringLiteral("Correspond the fields of CSV file with database fields"));
    QCOMPARE(m_form->findChild<QFileDialog *>("OpenDialog1")->nameFilters(), QStringList{"CSV files (*.csv)"});
    auto *delimiters = m_form->findChild<QComboBox *>("ComboBox35");
    // Semicolon is the delimiter chosen by default, and comma is the only other one.
    QCOMPARE(delimiters->currentText(), QStringLiteral(";"));
    QCOMPARE(delimiters->count(), 2);
    QCOMPARE(delimiters->itemText(1), QStringLiteral(","));
    QVERIFY(m_form->findChild<QProgressBar *>());
    QCOMPARE(m_form->findChild<QLabel *>("encodingLabel")->text(), QStringLiteral("Encoding"));
    QCOMPARE(m_form->findChild<QLabel *>("encodingLabel")->buddy(), m_form->encodingList);
    // Before a file is read there is no encoding to show.
    QCOMPARE(m_form->findChild<QComboBox *>("encodingList"), m_form->encodingList);
    // Before any file is read the list is disabled and has no current index, yet already holds its
    // four encodings.
    QVERIFY(!m_form->encodingList->isEnabled());
    QCOMPARE(m_form->encodingList->currentIndex(), -1);
    QCOMPARE(encodingItems(), (QStringList{"Unicode (UTF-8)", "Greek (windows-1253)", "Cyrillic (windows-1251)",
                                           "Western European (windows-1252)"}));

    // The lists and their labels, in the order of the contact fields.
    const QList<QPair<int, QString>> expected{
        {1, "Name -->"},        {2, "Home Address-->"},   {12, "Home E-mail-->"},      {28, "T.I.N.-->"},
        {30, "Anniversary-->"}, {33, "NameDay (Date)-->"}, {34, "Notes-->"},           {39, "Skype name-->"},
        {42, "YoutubeURL-->"}};
    // Labels are found by number, and the numbers skip, so each expected pair names its label
    // number directly.
    for (const auto &[label, text] : expected)
        QCOMPARE(m_form->findChild<QLabel *>(QStringLiteral("Label%1").arg(label))->text(), text);
    // These lists must sit inside GroupBox1, not only somewhere in the form.
    for (int n : {1, 34, 36, 39}) {
        ColumnList *box = list(QStringLiteral("ComboBox%1").arg(n));
        QVERIFY2(box && box->parent() == m_form->GroupBox1, qPrintable(QString::number(n)));
    }
    // Label and list numbers differ: Label39 is the buddy of ComboBox36, while Label34 matches
    // ComboBox34 and no Label35 exists.
    QCOMPARE(m_form->findChild<QLabel *>("Label39")->buddy(), list("ComboBox36"));
    QCOMPARE(m_form->findChild<QLabel *>("Label34")->buddy(), list("ComboBox34"));
    QVERIFY(!m_form->findChild<QLabel *>("Label35"));
}

void TestImportData::listsRefillFromTheHeaderAtEachOpening()
{
    ColumnList *box = list("ComboBox1");
    box->showPopup();
    // With no file loaded, opening the list finds no header to fill it from.
    QCOMPARE(box->count(), 0); // nothing loaded yet
    box->hidePopup();

    m_form->loadFile(writeFile(QStringLiteral("Όνομα;Город;Birthday\nΆννα;Москва;1/2/1990\n").toUtf8()));
    choose("ComboBox1", QStringLiteral("Город"));
    // The header has three cells, so the middle one is index 1.
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(box->currentText(), QStringLiteral("Город"));
    // Opened again, it is filled afresh and has lost its choice; the other lists keep theirs.
    choose("ComboBox31", "Birthday");
    box->showPopup();
    QCOMPARE(box->currentIndex(), -1);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("Όνομα"), QStringLiteral("Город"), "Birthday"}));
    box->hidePopup();
    // ComboBox31 still holds Birthday, the third header cell, after ComboBox1 was refilled.
    QCOMPARE(list("ComboBox31")->currentIndex(), 2);
}

void TestImportData::delimiterAppliesAtTheNextLoad()
{
    // This content splits differently by delimiter: with a semicolon the header is "a,b" and "c",
    // with a comma it is "a" and "b;c".
    const QString path = writeFile("a,b;c\n1,2;3\n");
    m_form->loadFile(path);
    // Changing the delimiter does not parse the loaded file again; the next opening still shows
    // the semicolon split.
    m_form->ComboBox35->setCurrentIndex(1);
    ColumnList *box = list("ComboBox1");
    box->showPopup();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("a,b"));
    box->hidePopup();
    // Only a new load uses the comma chosen above.
    m_form->loadFile(path);
    box->showPopup();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("a"));
    QCOMPARE(box->itemText(1), QStringLiteral("b;c"));
    box->hidePopup();
}

void TestImportData::refusedFileIsReportedAndLeavesNothingToChoose()
{
    // A good file is loaded first, so the empty list afterwards shows that the refusal cleared the
    // earlier header rather than keeping it.
    m_form->loadFile(writeFile("Name;Town\nAnna;Athens\n"));
    m_form->loadFile(writeFile("Name;Town\nAnna;\"Athens\nBob;Patras\n"));
    QCOMPARE(m_prompts->texts(),
             QStringList{"The quoted cell that begins in line 2 of the file is not closed."});
    ColumnList *box = list("ComboBox1");
    box->showPopup();
    QCOMPARE(box->count(), 0);
    box->hidePopup();
}

void TestImportData::importShowsTheNewContacts()
{
    // The contacts list is opened before the import and holds no rows, so the later check shows
    // that only a requery brings in the new rows.
    ContactList contacts(&m_main->data().contactIndex(), m_main->data().connectionName());
    contacts.open(ContactQuery::allContacts());
    QCOMPARE(contacts.recordCount(), 0);

    // CRLF line endings, and an empty Birthday cell on the third line, must still import.
    m_form->loadFile(writeFile(QStringLiteral("Όνομα;Город;Birthday\r\nΆννα Παπαδοπούλου;Αθήνα;20/01/1991\r\n"
                                              "Иван Петров;Москва;\r\n")
                                   .toUtf8()));
    choose("ComboBox1", QStringLiteral("Όνομα"));
    choose("ComboBox3", QStringLiteral("Город"));
    choose("ComboBox31", "Birthday");
    m_form->Button2->click();
    // The buttons are checked right after the click, before the wait, because they are disabled
    // only while the import runs.
    QVERIFY(!m_form->Button1->isEnabled());
    QVERIFY(!m_form->Button2->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->importRunning(), 60000);
    QVERIFY(m_form->Button1->isEnabled());
    QVERIFY(m_form->Button2->isEnabled());
    // When the import finishes the progress bar stands at its maximum.
    QCOMPARE(m_form->ProgressBar1->value(), m_form->ProgressBar1->maximum());
    QCOMPARE(m_prompts->texts(), QStringList{"Import completed!"});

    QCOMPARE(names(), (QStringList{QStringLiteral("Άννα Παπαδοπούλου"), QStringLiteral("Иван Петров")}));
    // The cell 20/01/1991, read as dd/MM/yyyy, is stored as the date 1991-01-20.
    QCOMPARE(Db::scalar(m_db->connectionName(), "SELECT TOWN_HOME FROM EPAFES WHERE BIRTHDAY = '1991-01-20'")
                 .toString(),
             QStringLiteral("Αθήνα"));
    // The main window is told once, and its list re-run then shows the new rows.
    QCOMPARE(m_main->requests.count("contactsChanged"), 1);
    contacts.requery();
    QCOMPARE(contacts.recordCount(), 2);
    // Row 0 is the first contact imported, in the order the contacts list returns.
    QCOMPARE(contacts.textAt(0, "ONOMA"), QStringLiteral("Άννα Παπαδοπούλου"));
}

void TestImportData::failedImportReportsAndStoresNothing()
{
    m_form->loadFile(writeFile("Name;Born\nAnna;1/2/1990\nBob;1990-02-01\n"));
    choose("ComboBox1", "Name");
    choose("ComboBox31", "Born");
    importAndWait();
    QCOMPARE(m_prompts->texts(), QStringList{"Line 3 of the file, CSV column 2 \"Born\": \"1990-02-01\" is not a date "
                                             "for Birthday in the format dd/MM/yyyy. Nothing was imported."});
    QVERIFY(names().isEmpty());
    QVERIFY(!m_main->requests.contains("contactsChanged"));
    // After the failure Proceed Import is enabled again.
    QVERIFY(m_form->Button2->isEnabled());
}

void TestImportData::headerOnlyCompletes()
{
    // A file with only a header has zero data rows, yet still reports completion and stores
    // nothing.
    m_form->loadFile(writeFile("Name;Town\n"));
    choose("ComboBox1", "Name");
    importAndWait();
    QCOMPARE(m_prompts->texts(), QStringList{"Import completed!"});
    QVERIFY(names().isEmpty());
}

// Proceed Import before any file has been loaded, or after a refused one, imports nothing and says so.
void TestImportData::importWithoutALoadedFileSaysSo()
{
    const QString noFile = QStringLiteral("No CSV file has been loaded. Choose the source CSV file first.");
    m_form->Button2->click();
    QCOMPARE(m_prompts->texts(), QStringList{noFile});
    QVERIFY(!m_form->importRunning());

    // The unclosed quote is refused at load, so the next click finds no loaded file and repeats
    // the first message, giving three messages in that order.
    m_form->loadFile(writeFile("Name\n\"Anna\n"));
    m_form->Button2->click();
    QCOMPARE(m_prompts->texts(),
             (QStringList{noFile, "The quoted cell that begins in line 2 of the file is not closed.", noFile}));
    QVERIFY(!m_form->importRunning());
    QVERIFY(names().isEmpty());
    QVERIFY(!m_main->requests.contains("contactsChanged"));
}

// Each file loaded shows the encoding found for it: UTF-8 when it is valid UTF-8, else the code page of the
// program's language; a byte-order mark decides alone and leaves nothing to choose.
void TestImportData::encodingFoundForEachFile()
{
    m_main->language = QStringLiteral("el");
    // CONTACTS_TEST_DATA is a path macro; the file is copied through writeFile so that every load
    // reads a fresh file.
    QFile greek(QStringLiteral(CONTACTS_TEST_DATA "/contacts_windows-1253.csv"));
    QVERIFY(greek.open(QIODevice::ReadOnly));
    m_form->loadFile(writeFile(greek.readAll()));
    QVERIFY(m_prompts->texts().isEmpty());
    QCOMPARE(m_form->encodingList->currentData().toString(), QStringLiteral("windows-1253"));
    QCOMPARE(m_form->encodingList->currentText(), QStringLiteral("Greek (windows-1253)"));
    QVERIFY(m_form->encodingList->isEnabled());
    // The first header cell comes out in Greek, read with the language's code page.
    QCOMPARE(headerItems().first(), QStringLiteral("Όνομα"));

    // Valid UTF-8 is taken as UTF-8 even while the program language is Greek.
    m_form->loadFile(writeFile(QStringLiteral("Όνομα;Πόλη\nΆννα;Αθήνα\n").toUtf8()));
    QCOMPARE(m_form->encodingList->currentData().toString(), QStringLiteral("UTF-8"));
    QVERIFY(m_form->encodingList->isEnabled());

    // The length is given as 10 because the bytes contain zero bytes, which would otherwise end
    // the array early.
    m_form->loadFile(writeFile(QByteArray("\xFF\xFE"
                                          "a\0;\0\x16\x04\n\0",
                                          10)));
    QCOMPARE(m_form->encodingList->currentText(), QStringLiteral("Unicode (UTF-16LE)"));
    // With a byte-order mark the list is disabled, leaving nothing to choose.
    QVERIFY(!m_form->encodingList->isEnabled());
    QCOMPARE(headerItems(), (QStringList{"a", QStringLiteral("Ж")}));

    // Back to a file without a mark: UTF-16 is no choice for it.
    m_main->language = QStringLiteral("en");
    m_form->loadFile(writeFile("Name;Town\nJos\xE9;K\xF6ln\n"));
    QCOMPARE(m_form->encodingList->currentData().toString(), QStringLiteral("windows-1252"));
    QVERIFY(m_form->encodingList->isEnabled());
    // The UTF-16 caption shown for the previous file is gone again from the list.
    QCOMPARE(encodingItems(), (QStringList{"Unicode (UTF-8)", "Greek (windows-1253)", "Cyrillic (windows-1251)",
                                           "Western European (windows-1252)"}));
    QVERIFY(m_prompts->texts().isEmpty());

    // The captions follow the language of the moment.
    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    // Loading a language does not change the captions by itself; applyTranslation must be called.
    m_form->applyTranslation();
    QCOMPARE(m_form->encodingList->currentText(), QStringLiteral("Δυτικοευρωπαϊκά (windows-1252)"));
    QCOMPARE(m_form->encodingLabel->text(), QStringLiteral("Κωδικοποίηση"));
    // English is restored, and the captions redone, so later tests see English texts.
    L10n::resetToEnglish();
    m_form->applyTranslation();
}

// A file that is text neither in UTF-8 nor in the program's code page is refused with the line of its first bad
// byte; choosing the file's real encoding reads it again, and so does any later choice.
void TestImportData::encodingChosenReadsTheFileAgain()
{
    m_main->language = QStringLiteral("el");
    // Russian in windows-1251: 0xD2 ("Т") is undefined in windows-1253, on line 3.
    m_form->loadFile(writeFile("\xC3\xEE\xF0\xEE\xE4;\xD3\xEB\xE8\xF6\xE0\n\xC8\xE2\xE0\xED;\xCC\xEE\xF1\xEA\xE2\xE0\n"
                               "\xD2\xE0\xF2\xFC\xFF\xED\xE0;\xCA\xE8\xE5\xE2\n"));
    QCOMPARE(m_prompts->texts(),
             QStringList{"Line 3 of the file holds bytes that are not text in the encoding windows-1253. Choose the "
                         "file's encoding in the list, or save the file as UTF-8 and choose it again."});
    QCOMPARE(m_form->encodingList->currentData().toString(), QStringLiteral("windows-1253"));
    // After the refusal the lists have no header to offer.
    QVERIFY(headerItems().isEmpty());

    chooseEncoding("windows-1251");
    // The re-read with windows-1251 succeeds, so no new message is added.
    QCOMPARE(m_prompts->texts().size(), 1);
    QVERIFY(m_form->document()->isLoaded());
    QCOMPARE(m_form->encodingList->currentData().toString(), QStringLiteral("windows-1251"));
    QCOMPARE(headerItems(), (QStringList{QStringLiteral("Город"), QStringLiteral("Улица")}));
    QCOMPARE(m_form->document()->cell(0, 2).toString(), QStringLiteral("Татьяна"));

    // Here every byte reads as windows-1252, so that choice also loads the file, with different
    // letters.
    chooseEncoding("windows-1252");
    QCOMPARE(headerItems(), (QStringList{QStringLiteral("Ãîðîä"), QStringLiteral("Óëèöà")}));
    chooseEncoding("UTF-8");
    QCOMPARE(m_prompts->texts().size(), 2);
    QVERIFY(m_prompts->texts().last().startsWith("Line 1 of the file holds bytes that are not text in the encoding "
                                                 "UTF-8."));
    QVERIFY(!m_form->document()->isLoaded());
    QCOMPARE(m_form->encodingList->currentData().toString(), QStringLiteral("UTF-8"));
}

// The whole road through the window: a Greek spreadsheet file in windows-1253, on a Greek program, into the
// database.
void TestImportData::greekSpreadsheetFileImported()
{
    m_main->language = QStringLiteral("el");
    // The test data file is loaded from its own place, not copied, since nothing here depends on a
    // fresh file.
    m_form->loadFile(QStringLiteral(CONTACTS_TEST_DATA "/contacts_windows-1253.csv"));
    choose("ComboBox1", QStringLiteral("Όνομα"));
    choose("ComboBox3", QStringLiteral("Πόλη"));
    importAndWait();
    QCOMPARE(m_prompts->texts(), QStringList{"Import completed!"});
    QCOMPARE(names(), (QStringList{QStringLiteral("Άννα Παπαδοπούλου"), QStringLiteral("Σπυρίδων Ευαγγέλου"),
                                   QStringLiteral("Ευάγγελος Ζαφειρίου"), QStringLiteral("Ιωάννα Καραϊσκάκη")}));
    // A prefix match on the name finds that row's home town.
    QCOMPARE(
        Db::scalar(m_db->connectionName(), "SELECT TOWN_HOME FROM EPAFES WHERE ONOMA STARTING WITH 'Σπυρ'").toString(),
        QStringLiteral("Κέρκυρα"));
}

// QTEST_MAIN creates the application and runs each private slot, with init before it and cleanup
// after it; the moc include is needed because Q_OBJECT is declared in this source file.
QTEST_MAIN(TestImportData)
#include "tst_importdata.moc"
