// The contacts page's commands in the real main window on a real database, offscreen: deleting the current
// contact or the listed ones with all their data in one transaction (and nothing on a failure), printing the
// current contact or the list through the templates of the language (PDFs read back), the menus, and the mail
// commands of the grid's menu. (The drop-down rule of "Print" and "Delete" is tested with real clicks in
// tests/app/tst_headermenus.cpp.)

#include "startupwindows.h"
#include "testdb.h"
#include "testimage.h"
#include "testpdf.h"

#include "app/addr.h"
#include "contacts/contactlist.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "data/maindata.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "report/report.h"
#include "report/reportpreview.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The exact confirmation asked before deleting the current contact; tests compare it whole, so any
// change to its wording or its CRLF breaks them.
const QString deleteOne = QStringLiteral(
    "Deleting this contact will delete all the correspondig data, as attached files, photos, appointments...\r\n"
    "Are you sure?");
// The confirmation asked before deleting every contact in the list, compared whole like the one
// above.
const QString deleteAll = QStringLiteral(
    "Deleting contacts will delete all the correspondig data, as attached files, photos, appointments...\r\n"
    "Are you sure?");

// What a preview was asked to show.
struct Previewed {
    // Full path of the template file the report was built from.
    QString path;
    // Set when the report stands for a template that was not found.
    bool missing = false;
    int pages = 0;
    // Text read back from the PDF the report wrote, or the writer's error message when writing
    // failed, so a failing check prints the reason.
    QString pdfText;
};

} // namespace

// Each test runs on a fresh database holding the five contacts that init builds, with the startup
// windows open over it. cleanup tears these down in the reverse order.
class TestContactCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deleteWholeListOfACategory();
    void deleteSelectedLeavesNoContents();
    void failureMidwayDeletesNothing();
    void emptyListOrNoDeletesNothing();
    void printTheListAsShown_data();
    void printTheListAsShown();
    void printTheCurrentContact();
    void templateMissingOrFaulty();
    void emptyListMessages();
    void mailCommands();

private:
    // Only valid between init and cleanup, while the global main window made by
    // createStartupWindows exists.
    ContactsPage *page() const { return Form2->contactsPage; }
    QString c() const { return m_db->connectionName(); }
    // Runs a scalar query on the test connection; the tests use it with COUNT(*) to check the rows
    // left in each table.
    qint64 count(const QString &sql) const { return Db::scalar(c(), sql).toLongLong(); }
    qint64 addContactWithData(const QString &name, const QStringList &categories);
    void chooseCategory(const QString &name);
    // Runs a print command with the preview replaced; the report's PDF is read back.
    QList<Previewed> printWith(const std::function<void()> &command);

    std::unique_ptr<TestDb> m_db;
    // Records every question and message the program raises and gives each one the answer queued
    // with answer().
    std::unique_ptr<Prompts::Script> m_prompts;
    // Key of each contact made by addContactWithData, looked up by its name.
    QHash<QString, qint64> m_keys;
    // Holds the PDFs that printWith writes. It lives as long as the test object.
    QTemporaryDir m_out;
};

void TestContactCommands::initTestCase()
{
    // A fixed locale, so the texts the tests compare do not depend on the machine's settings.
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Gives the contact a full set of dependent rows, so that a delete can be checked in every table:
// three files with contents, four RANDEVU rows, its category links and one INCOMING call. The home
// address drops spaces, so "Alpha Trio" gets "alphatrio@home".
qint64 TestContactCommands::addContactWithData(const QString &name, const QStringList &categories)
{
    const ContactStore store(c());
    const qint64 key = store.insertContact({{"ONOMA", name}, {"EMAIL_HOME", name.toLower().remove(' ') + "@home"}});
    for (const QString &kind : {FileKind::File, FileKind::Photo, FileKind::Note}) {
        ContactFile f;
        f.contact = key;
        f.kind = kind;
        // The note is stored without a file name.
        f.fileName = kind == FileKind::Note ? QVariant() : QVariant(name + "." + kind.toLower());
        const qint64 file = store.addFile(f, encodedImage(Qt::green, {8, 8}));
        // The photo becomes the contact's picture, so the contact row itself points at one of its
        // files.
        if (kind == FileKind::Photo)
            store.setPicture(key, file);
    }
    for (const char *type : {"App.", "Task", "Birth.", "ND"})
        Db::exec(c(), "INSERT INTO RANDEVU (TYPE, CONTCODE, SUBJECT) VALUES (:T, :C, 'x')",
                 {{"T", QString::fromLatin1(type)}, {"C", key}});
    for (const QString &category : categories)
        store.linkCategory(key, category);
    // One call per contact, so INCOMING starts with five rows.
    Db::exec(c(), "INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (CURRENT_TIMESTAMP, '210', :C)", {{"C", key}});
    m_keys.insert(name, key);
    return key;
}

void TestContactCommands::init()
{
    // A new database for each test, so the trigger and mail account that some tests add never
    // reach the next test.
    m_db = std::make_unique<TestDb>();
    const ContactStore store(c());
    for (const char *category : {"Trio", "Other"})
        store.addCategory(category);
    // Trio gets three contacts and Other gets two, with Beta in both, while Epsilon is in none.
    // That makes 15 FILES rows, 20 RANDEVU rows and 5 category links.
    addContactWithData("Alpha Trio", {"Trio"});
    addContactWithData("Beta Trio", {"Trio", "Other"});
    addContactWithData("Gamma Trio", {"Trio"});
    addContactWithData("Delta Other", {"Other"});
    addContactWithData("Epsilon None", {});
    // Created before the windows, so any prompt raised while they open also goes to the script.
    m_prompts = std::make_unique<Prompts::Script>();
    createStartupWindows();
    // A fixed size on a shown, exposed window puts the grid header where the mouse click in
    // printTheListAsShown lands.
    Form2->resize(1200, 800);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
}

void TestContactCommands::cleanup()
{
    // Removes any preview handler still set, so no later test can reach one.
    ReportPreview::setHandler({});
    // The windows go first, because they still use the prompts and the database connection.
    destroyStartupWindows();
    m_prompts.reset();
    m_db.reset();
    m_keys.clear();
}

void TestContactCommands::chooseCategory(const QString &name)
{
    QComboBox *combo = page()->searchPanel()->ComboBox2;
    const int i = combo->findText(name);
    QVERIFY(i >= 0);
    // setCurrentIndex does not emit activated, which comes only from the user. Emitting it runs
    // the page's filter as if the category had been picked by hand.
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

QList<Previewed> TestContactCommands::printWith(const std::function<void()> &command)
{
    QList<Previewed> shown;
    // Takes the place of the preview window. Each request adds one entry, so the list's size
    // counts the previews asked for, and the PDFs are named by that order: preview0.pdf,
    // preview1.pdf and so on.
    ReportPreview::setHandler([&](const Report &report) {
        Previewed p;
        p.path = report.path();
        p.missing = report.isMissing();
        p.pages = report.pageCount();
        const QString pdf = m_out.filePath(QStringLiteral("preview%1.pdf").arg(shown.size()));
        QString error;
        p.pdfText = report.writePdf(pdf, &error) ? pdfText(pdf) : error;
        shown << p;
    });
    command();
    // Removed before returning, because the handler refers to the local list.
    ReportPreview::setHandler({});
    return shown;
}

void TestContactCommands::deleteWholeListOfACategory()
{
    const QList<qint64> trio{m_keys.value("Alpha Trio"), m_keys.value("Beta Trio"), m_keys.value("Gamma Trio")};
    chooseCategory("Trio");
    QCOMPARE(page()->list().recordCount(), 3);
    // The number of calls before the delete, which must stay the same afterwards.
    const qint64 calls = count("SELECT COUNT(*) FROM INCOMING");
    m_prompts->answer(true);
    // The second command of PopupMenu2, which deletes every contact in the list.
    page()->MenuItem6->trigger();
    QCOMPARE(m_prompts->texts(), QStringList{deleteAll});
    QCOMPARE(m_prompts->asked().first().kind, Prompts::Kind::Question);

    QCOMPARE(page()->Label49->text(), QStringLiteral("Contacts: 0"));
    // Five contacts less the three in Trio leaves two.
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES"), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES WHERE ONOMA LIKE '%Trio'"), 0);
    // Each remaining contact keeps its own data, the deleted ones have none left anywhere.
    QCOMPARE(count("SELECT COUNT(*) FROM FILES"), 6);
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT"), 6);
    // No content row is left without its FILES row.
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT C WHERE NOT EXISTS (SELECT 1 FROM FILES F WHERE F.AA = C.AA)"), 0);
    // 20 RANDEVU rows less 4 × 3 leaves 8. The five category links lose Alpha's, Gamma's and both
    // of Beta's, leaving only Delta's. Both categories stay.
    QCOMPARE(count("SELECT COUNT(*) FROM RANDEVU"), 8);
    QCOMPARE(count("SELECT COUNT(*) FROM KATS"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM KATLIST"), 2);
    // The calls log keeps its rows and their contact codes.
    QCOMPARE(count("SELECT COUNT(*) FROM INCOMING"), calls);
    // Each deleted contact's call still carries that contact's key.
    for (qint64 k : trio)
        QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM INCOMING WHERE CONTCODE = :K", {{"K", k}}).toInt(), 1);
    // The calls list was read again: those calls no longer show a name.
    const PagedList &incoming = Form2->data().INCOMING;
    int named = 0;
    for (int row = 0; row < incoming.rowCount(); ++row)
        named += incoming.textAt(row, "ONOMA").isEmpty() ? 0 : 1;
    // Five calls, three of them to deleted contacts, leave two that still show a name.
    QCOMPARE(named, 2);
}

void TestContactCommands::deleteSelectedLeavesNoContents()
{
    // Makes Beta the list's current row; it fails if Beta is not in the list.
    QVERIFY(page()->list().locateKey(m_keys.value("Beta Trio")));
    const int row = page()->list().currentRow();
    // The file keys are read before the delete, because afterwards the store has none to list for
    // Beta.
    const QList<qint64> files = [this] {
        QList<qint64> out;
        for (const ContactFile &f : ContactStore(c()).files(m_keys.value("Beta Trio")))
            out << f.aa;
        return out;
    }();
    QCOMPARE(files.size(), 3);
    m_prompts->answer(true);
    page()->MenuItem44->trigger(); // the grid menu's "Delete"
    QCOMPARE(m_prompts->texts(), QStringList{deleteOne});
    for (qint64 f : files)
        QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM FILESCONT WHERE AA = :A", {{"A", f}}).toInt(), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES"), 4);
    // 15 content rows less Beta's 3.
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT"), 12);
    QCOMPARE(page()->Label49->text(), QStringLiteral("Contacts: 4"));
    // The list stands on the contact now at the deleted one's place.
    QCOMPARE(page()->list().currentRow(), row);
    // The main data's current contact follows the list: its AA is the key at that same row.
    QCOMPARE(Form2->data().EPAFES.asInt("AA"), page()->list().keyAt(row));
}

void TestContactCommands::failureMidwayDeletesNothing()
{
    // The database refuses the last statement of the cascade, for one of the three contacts only.
    Db::exec(c(), "CREATE EXCEPTION E_KEPT 'this contact is kept by the test'");
    // The trigger fires on Gamma's contact row only. By then the rows in the other tables have
    // already been deleted inside the transaction, so only a rollback brings them back. The
    // exception's message must reach the error prompt.
    Db::exec(c(), QStringLiteral("CREATE TRIGGER T_KEEP FOR EPAFES BEFORE DELETE AS BEGIN "
                                 "IF (OLD.AA = %1) THEN EXCEPTION E_KEPT; END")
                      .arg(m_keys.value("Gamma Trio")));
    chooseCategory("Trio");
    // Every table the cascade touches. Each count must come out unchanged.
    const QStringList tables{"EPAFES", "FILES", "FILESCONT", "RANDEVU", "KATS", "INCOMING"};
    QList<qint64> before;
    for (const QString &t : tables)
        before << count("SELECT COUNT(*) FROM " + t);
    m_prompts->answer(true);
    page()->MenuItem6->trigger();
    // The confirmation, then the error.
    QCOMPARE(m_prompts->asked().size(), 2);
    QCOMPARE(m_prompts->asked().last().kind, Prompts::Kind::Error);
    QVERIFY2(m_prompts->texts().last().contains("this contact is kept by the test"), qPrintable(m_prompts->texts().last()));
    for (int i = 0; i < tables.size(); ++i)
        QCOMPARE(count("SELECT COUNT(*) FROM " + tables[i]), before[i]);
    // The list still shows all three contacts.
    QCOMPARE(page()->list().recordCount(), 3);
    QCOMPARE(page()->Label49->text(), QStringLiteral("Contacts: 3"));
}

void TestContactCommands::emptyListOrNoDeletesNothing()
{
    // "No" to deleting the current contact while the list is full.
    m_prompts->answer(false);
    page()->MenuItem3->trigger();
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES"), 5);
    // A name no contact has empties the list through the search field.
    QTest::keyClicks(page()->searchPanel()->Edit1, "nobody of that name");
    QCOMPARE(page()->list().recordCount(), 0);
    m_prompts->answer(true);
    page()->MenuItem3->trigger();
    m_prompts->answer(true);
    page()->MenuItem6->trigger();
    // Both still ask; nothing is deleted.
    QCOMPARE(m_prompts->texts(), (QStringList{deleteOne, deleteOne, deleteAll}));
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES"), 5);
    QCOMPARE(count("SELECT COUNT(*) FROM FILES"), 15);
}

void TestContactCommands::printTheListAsShown_data()
{
    // Each row gives a language code and the title that language's list template prints.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::newRow("en") << "en" << "List of contacts";
    QTest::newRow("el") << "el" << "Κατάλογος επαφών";
    QTest::newRow("ru") << "ru" << "Список контактов";
}

void TestContactCommands::printTheListAsShown()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    // The language code chooses the template contacts.<lang>.lrf, as checked below.
    Form2->LangCode = lang;
    // A picture whose rows are gone among them, and the list sorted by name descending.
    ContactStore(c()).updateContact(m_keys.value("Beta Trio"), {{"PIC_AA", 555555}});
    chooseCategory("Trio");
    QHeaderView *titles = page()->dbGrid2->horizontalHeader();
    // A click just inside the first header section. The check below shows it sorts the list by
    // name, descending.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(titles->sectionPosition(0) + 5, 5));
    QCOMPARE(page()->list().textAt(0, "ONOMA"), QStringLiteral("Gamma Trio"));

    // The first command of PopupMenu1 prints the list.
    const QList<Previewed> shown = printWith([this] { page()->MenuItem2->trigger(); });
    // The picture key with no rows behind it raises no message.
    QCOMPARE(m_prompts->texts(), QStringList());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].path, QDir(Paths::programDir()).filePath("contacts." + lang + ".lrf"));
    QVERIFY(!shown[0].missing);
    const QString &text = shown[0].pdfText;
    QVERIFY2(text.contains(title), qPrintable(text));
    // The PDF lists the contacts in the grid's order: Gamma, then Beta, then Alpha.
    const qsizetype gamma = text.indexOf("Gamma Trio"), beta = text.indexOf("Beta Trio"), alpha = text.indexOf("Alpha Trio");
    QVERIFY2(gamma >= 0 && gamma < beta && beta < alpha, qPrintable(text));
    // Only the listed contacts are printed, and Delta is not in Trio.
    QVERIFY(!text.contains("Delta Other"));
}

void TestContactCommands::printTheCurrentContact()
{
    Form2->LangCode = "el";
    QVERIFY(page()->list().locateKey(m_keys.value("Delta Other")));
    // The grid menu's print command prints the current contact through contact.<lang>.lrf.
    const QList<Previewed> shown = printWith([this] { page()->MenuItem43->trigger(); });
    QCOMPARE(shown.size(), 1);
    QCOMPARE(QFileInfo(shown[0].path).fileName(), QStringLiteral("contact.el.lrf"));
    QCOMPARE(shown[0].pages, 1);
    QVERIFY2(shown[0].pdfText.contains("Delta Other"), qPrintable(shown[0].pdfText));
    QVERIFY2(shown[0].pdfText.contains("deltaother@home"), qPrintable(shown[0].pdfText));
    QVERIFY(!shown[0].pdfText.contains("Alpha Trio"));
}

void TestContactCommands::templateMissingOrFaulty()
{
    // No template in that language: the notice page is previewed, nothing is reported.
    Form2->LangCode = "de";
    QList<Previewed> shown = printWith([this] { page()->MenuItem2->trigger(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].missing);
    // simplified() joins the PDF's line breaks, so the message can be matched even when it wraps.
    QVERIFY2(shown[0].pdfText.simplified().contains("Report template not found: " + Paths::programDir()),
             qPrintable(shown[0].pdfText));
    // A code that would name another folder counts as missing.
    Form2->LangCode = "../../etc/x";
    // The other print command of PopupMenu1, for the current contact, also finds no template.
    shown = printWith([this] { page()->MenuItem1->trigger(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].missing);
    // Neither missing template raised a prompt.
    QCOMPARE(m_prompts->texts(), QStringList());

    // A faulty template: the reader's message, and no preview.
    QTemporaryDir program;
    {
        QFile f(program.filePath("contacts.zz.lrf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The template prints a field that the EPAFES data set does not have.
        f.write("<melvaro-report>\n  <data dataset=\"EPAFES\" height=\"5\">\n"
                "    <text x=\"0\" y=\"0\" width=\"5\" height=\"5\">[SALARY]</text>\n  </data>\n</melvaro-report>\n");
    }
    const QByteArray previous = qgetenv("MELVARO_PROGRAM_DIR");
    // The variable names the program folder. resetForTests makes Paths take it again, both after
    // setting it and after restoring it.
    qputenv("MELVARO_PROGRAM_DIR", program.path().toUtf8());
    Paths::resetForTests();
    Form2->LangCode = "zz";
    shown = printWith([this] { page()->MenuItem2->trigger(); });
    // The old value is restored before any check, so a failing check cannot leave the temporary
    // folder in place.
    qputenv("MELVARO_PROGRAM_DIR", previous);
    Paths::resetForTests();
    // A faulty template gives no preview, only one error prompt that names the file, line and
    // column.
    QCOMPARE(shown.size(), 0);
    QCOMPARE(m_prompts->asked().size(), 1);
    QCOMPARE(m_prompts->asked().first().kind, Prompts::Kind::Error);
    QCOMPARE(m_prompts->texts().first(),
             program.filePath("contacts.zz.lrf") + ", line 3, column 43: unknown field \"SALARY\" in data set \"EPAFES\"");
}

void TestContactCommands::emptyListMessages()
{
    QTest::keyClicks(page()->searchPanel()->Edit1, "nobody of that name");
    const QList<Previewed> shown = printWith([this] {
        // Both print commands on an empty list. Each shows its own message and neither asks for a
        // preview.
        page()->MenuItem1->trigger();
        page()->MenuItem2->trigger();
    });
    QCOMPARE(shown.size(), 0);
    QCOMPARE(m_prompts->texts(),
             (QStringList{"You should select some contact first.",
                          "There are no contacts in list to be printed. You should register contacts first or check "
                          "if some category is selected by filter."}));
}

void TestContactCommands::mailCommands()
{
    QStringList opened;
    // Records the mode and address instead of opening a message editor.
    Form2->messageEditorOpener = [&opened](int mode, const QString &address) {
        opened << QString::number(mode) + " " + address;
    };
    QVERIFY(page()->list().locateKey(m_keys.value("Alpha Trio")));
    // Emitted by hand to run the enabling that the page does before the menu is shown.
    emit page()->PopupMenu10->aboutToShow();
    QVERIFY(page()->MenuItem71->isEnabled());
    QVERIFY(!page()->MenuItem72->isEnabled()); // no work address
    // With no mail account, a message is shown instead of an editor.
    page()->MenuItem71->trigger();
    QCOMPARE(m_prompts->texts(),
             QStringList{"There are no mail accounts! Create one first: Settings-->E-mail accounts."});
    QCOMPARE(opened, QStringList());

    // A default account. refresh() lets the main data see it.
    Db::exec(c(), "INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE, DEFLT) VALUES ('Home', 'POP3', '1')");
    Form2->data().MAILACCOUNTS.refresh();
    ContactStore(c()).updateContact(m_keys.value("Alpha Trio"), {{"EMAIL_WORK", "alpha@work"}});
    // Requeried so the list reads the new work address before the menu is enabled again.
    page()->list().requery();
    emit page()->PopupMenu10->aboutToShow();
    QVERIFY(page()->MenuItem72->isEnabled());
    page()->MenuItem71->trigger();
    page()->MenuItem72->trigger();
    // Both commands open mode 0: one with the home address, one with the work address.
    QCOMPARE(opened, (QStringList{"0 alphatrio@home", "0 alpha@work"}));
    // The message about missing accounts is still the only prompt.
    QCOMPARE(m_prompts->texts().size(), 1);
    // The grid menu holds the commands in this order.
    QStringList names;
    for (QAction *a : page()->PopupMenu10->actions())
        names << a->objectName();
    QCOMPARE(names, (QStringList{"MenuItem41", "MenuItem42", "MenuItem43", "MenuItem44", "MenuItem45", "MenuItem70"}));
    // PopupMenu1 holds the two print commands and PopupMenu2 the two delete commands.
    QCOMPARE(page()->PopupMenu1->actions(), (QList<QAction *>{page()->MenuItem1, page()->MenuItem2}));
    QCOMPARE(page()->PopupMenu2->actions(), (QList<QAction *>{page()->MenuItem3, page()->MenuItem6}));
}

QTEST_MAIN(TestContactCommands)
#include "tst_contactcommands.moc"
