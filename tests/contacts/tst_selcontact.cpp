// The contact chooser offscreen on a real database: search and choose, the e-mail choice after every move,
// cancel, independence from the main window's list, the search kept from one use to the next, and the
// captions after a language switch.

#include "fakemainwindow.h"
#include "testdb.h"

#include "app/addr.h"
#include "app/localization.h"
#include "calls/melvaro_main.h"
#include "contacts/contactlist.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "contacts/rollpanel.h"
#include "contacts/selcontact.h"
#include "data/maindata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Sends each character as its own key click carrying that character as text, so the widget
// receives the text one keystroke at a time, as a typing user would. The tests compare the
// filtered list straight after typing, so the search reacts to each keystroke with no extra step.
void type(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Runs the chooser modally; `act` runs once it is up.
int runModal(TForm9 *chooser, const std::function<void()> &act)
{
    // The zero-delay timer fires only after exec() has started its own event loop. A direct call
    // would run before the dialog exists on screen, and code after exec() would not run until the
    // dialog closed. The lambda first waits for the dialog to become visible and then acts.
    QTimer::singleShot(0, chooser, [chooser, act] {
        QTRY_VERIFY(chooser->isVisible());
        act();
    });
    // Returns the dialog's result code: the tests expect 1 after BitBtn1 and 2 after BitBtn2 or
    // Escape.
    return chooser->exec();
}

} // namespace

// QtTest runs each private slot as a test, calling init() before and cleanup() after every test
// function and every data row, so each test starts on a fresh database and a new chooser.
class TestSelContact : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void searchAndChoose();
    void emailChoice_data();
    void emailChoice();
    void cancel();
    void searchLeavesTheMainListAlone();
    void lastSearchIsKept();
    void openedAgainShowsTheContactsAsStored_data();
    void openedAgainShowsTheContactsAsStored();
    void categoriesAreCopiedAtCreation();
    void sharesTheMainWindowsIndexOnceLoaded();
    void captionsAfterALanguageSwitch();

private:
    QStringList names() const;
    // Rebuilt by init() for every test, so rows inserted or changed by one test never reach the
    // next.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ContactStore> m_store;
    // Maps each contact name to the key insertContact returned for it. The five names are
    // distinct, so no entry is overwritten. Tests use it to compare AA and to rename or delete by
    // key.
    QHash<QString, qint64> m_keys;
    // Owned here: created in init() and deleted in cleanup().
    TForm9 *m_chooser = nullptr;
};

void TestSelContact::init()
{
    m_db = std::make_unique<TestDb>();
    m_store = std::make_unique<ContactStore>(m_db->connectionName());
    // Five contacts chosen for the cases below: home and work e-mail, work e-mail only, an empty
    // home e-mail, a Greek name for a non-Latin search, and a Cyrillic name that has a company.
    const QList<QVariantMap> rows{
        {{"ONOMA", "Both Addresses"}, {"EMAIL_HOME", "home@example.org"}, {"EMAIL_WORK", "work@example.com"},
         {"TIL1_WORK", "2101111111"}, {"PROFESSION", "Engineer"}},
        {{"ONOMA", "Work Only"}, {"EMAIL_WORK", "only@example.com"}, {"TIL1_WORK", "2102222222"}},
        {{"ONOMA", "No Address"}, {"EMAIL_HOME", ""}},
        {{"ONOMA", "Γιώργος Παπαδόπουλος"}, {"EMAIL_HOME", "giorgos@example.gr"}},
        {{"ONOMA", "Ольга"}, {"COMPANY", "Кузнецова"}},
    };
    for (const QVariantMap &r : rows)
        m_keys.insert(r.value("ONOMA").toString(), m_store->insertContact(r));
    // Created only after the five rows are stored, so its list shows all five without calling
    // openContacts().
    m_chooser = new TForm9;
    m_chooser->FormCreate();
}

void TestSelContact::cleanup()
{
    // Deleted in the reverse of init()'s order: the chooser first, then the store, then the
    // database it reads from.
    delete m_chooser;
    m_chooser = nullptr;
    m_store.reset();
    m_db.reset();
}

QStringList TestSelContact::names() const
{
    QStringList out;
    // Reads ONOMA from every row of the chooser's list in display order. It therefore reflects the
    // current search filter and sort, and the tests compare whole ordered lists with it.
    for (int i = 0; i < m_chooser->list()->recordCount(); ++i)
        out << m_chooser->list()->textAt(i, "ONOMA");
    return out;
}

void TestSelContact::searchAndChoose()
{
    QCOMPARE(m_chooser->windowTitle(), QStringLiteral("Select the contact"));
    // The grid shows three columns, with the work phone third.
    QCOMPARE(m_chooser->list()->columnCount(), 3);
    QCOMPARE(m_chooser->list()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("WORK PHONE"));
    QCOMPARE(names().size(), 5);
    const int result = runModal(m_chooser, [this] {
        // "Παπα" matches only the Greek contact, so the list drops from five rows to one.
        type(m_chooser->searchPanel->Edit1, "Παπα");
        QCOMPARE(names(), QStringList{"Γιώργος Παπαδόπουλος"});
        QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton);
    });
    QCOMPARE(result, 1);
    // After the dialog closes, EPAFES stays on the chosen row, and its AA equals the key returned
    // when that row was stored.
    QCOMPARE(m_chooser->EPAFES.text("ONOMA"), QStringLiteral("Γιώργος Παπαδόπουλος"));
    QCOMPARE(m_chooser->EPAFES.asInt("AA"), m_keys.value("Γιώργος Παπαδόπουλος"));

    // A click on another row makes it the chosen one; the work phone shows in the third column.
    m_chooser->searchPanel->SpeedButton1Click();
    QTableView *grid = m_chooser->dbGrid2;
    // The grid must be shown for visualRect to give a real on-screen rectangle for the click.
    m_chooser->show();
    // The row is looked up by name rather than assumed, since the list's sort decides where "Work
    // Only" sits.
    const int row = int(names().indexOf("Work Only"));
    QCOMPARE(m_chooser->list()->data(m_chooser->list()->index(row, 2)).toString(), QStringLiteral("2102222222"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(m_chooser->list()->index(row, 0)).center());
    QCOMPARE(m_chooser->EPAFES.text("ONOMA"), QStringLiteral("Work Only"));
    m_chooser->hide();
}

void TestSelContact::emailChoice_data()
{
    // One row per kind of contact: whether each e-mail radio button is enabled, which one is
    // checked, and the address chosenEmail() returns.
    QTest::addColumn<QString>("contact");
    QTest::addColumn<bool>("homeEnabled");
    QTest::addColumn<bool>("workEnabled");
    QTest::addColumn<QString>("chosen"); // "home", "work" or ""
    QTest::addColumn<QString>("email");
    // With both addresses present, home is preferred.
    QTest::newRow("both-addresses") << "Both Addresses" << true << true << "home" << "home@example.org";
    QTest::newRow("work-only") << "Work Only" << false << true << "work" << "only@example.com";
    // "No Address" has an empty home e-mail, which counts as no address: both buttons are
    // disabled, neither is checked, and the chosen e-mail is empty.
    QTest::newRow("none") << "No Address" << false << false << "" << "";
}

void TestSelContact::emailChoice()
{
    QFETCH(QString, contact);
    QFETCH(bool, homeEnabled);
    QFETCH(bool, workEnabled);
    QFETCH(QString, chosen);
    QFETCH(QString, email);
    // Shows the group that holds the two e-mail radio buttons read and clicked below.
    m_chooser->GroupBox2->setVisible(true);
    // Stand on the other kinds first, so that the choice is made again at this move.
    for (const QString &other : {QStringLiteral("Both Addresses"), QStringLiteral("Work Only"), QStringLiteral("No Address")})
        if (other != contact)
            QVERIFY(m_chooser->list()->locateName(other));
    // For "Work Only", the loop above visits "Both Addresses" and then "No Address", so the
    // buttons were last set for a contact with no address before this move.
    QVERIFY(m_chooser->list()->locateName(contact));
    QCOMPARE(m_chooser->RadioButton2->isEnabled(), homeEnabled);
    QCOMPARE(m_chooser->RadioButton3->isEnabled(), workEnabled);
    QCOMPARE(m_chooser->RadioButton2->isChecked(), chosen == "home");
    QCOMPARE(m_chooser->RadioButton3->isChecked(), chosen == "work");
    QCOMPARE(m_chooser->chosenEmail(), email);
    if (workEnabled) {
        QTest::mouseClick(m_chooser->RadioButton3, Qt::LeftButton);
        QCOMPARE(m_chooser->chosenEmail(), m_chooser->EPAFES.text("EMAIL_WORK"));
    }
}

void TestSelContact::cancel()
{
    // The same chooser is run twice, so a cancelled dialog can be opened and cancelled again.
    QCOMPARE(runModal(m_chooser, [this] { QTest::mouseClick(m_chooser->BitBtn2, Qt::LeftButton); }), 2);
    QCOMPARE(runModal(m_chooser, [this] { QTest::keyClick(m_chooser, Qt::Key_Escape); }), 2);
}

void TestSelContact::searchLeavesTheMainListAlone()
{
    // A separate MainData connection on the same database file, with a ContactsPage opened on it,
    // stands in for the main window's list.
    MainData data;
    data.connectDatabase(m_db->path());
    ContactsPage page;
    page.openContacts(data);
    QCOMPARE(page.list().recordCount(), 5);
    const qint64 mainCurrent = data.EPAFES.asInt("AA");
    // Typing in the chooser must change only the chooser: the page keeps five rows, its unfiltered
    // query and its current record, and its counter label still reads five.
    type(m_chooser->searchPanel->Edit1, "Work");
    QCOMPARE(names(), QStringList{"Work Only"});
    QCOMPARE(page.list().recordCount(), 5);
    QCOMPARE(page.list().query(), ContactQuery::allContacts());
    QCOMPARE(data.EPAFES.asInt("AA"), mainCurrent);
    QCOMPARE(page.Label49->text(), QStringLiteral("Contacts: 5"));
}

void TestSelContact::lastSearchIsKept()
{
    auto *p = m_chooser->searchPanel;
    // Expanded before RadioButton8 is clicked, so that the click lands on a shown button.
    p->SpkRollPanel3->setExpanded(true);
    QTest::mouseClick(p->RadioButton8, Qt::LeftButton);
    // "No" leaves only "No Address", the contact chosen and closed below.
    type(p->Edit1, "No");
    QCOMPARE(names(), QStringList{"No Address"});
    QCOMPARE(runModal(m_chooser, [this] { QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton); }), 1);
    // The message editor closes the list after use; the next caller opens it again.
    m_chooser->closeContacts();
    QVERIFY(!m_chooser->isContactsOpen());
    m_chooser->openContacts();
    // After closeContacts and openContacts, the list, the search text, the RadioButton8 option and
    // the current record all come back as they were at the last use.
    QCOMPARE(names(), QStringList{"No Address"});
    QCOMPARE(p->Edit1->text(), QStringLiteral("No"));
    QVERIFY(p->RadioButton8->isChecked());
    QCOMPARE(m_chooser->EPAFES.text("ONOMA"), QStringLiteral("No Address"));
}

// Each opening shows the contacts as they are stored then: the first after the chooser was made at start-up,
// and one after a use that left the list open (the appointment editor's), under the search of the last use and
// on the contact chosen then.
void TestSelContact::openedAgainShowsTheContactsAsStored_data() {
    // Columns: which change to make, whether one use precedes it, the search typed in that use,
    // and the names expected after reopening, in list order.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("usedBefore");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("listed");
    const QStringList all{"Both Addresses", "No Address", "Work Only", "Γιώργος Παπαδόπουλος", "Ольга"};
    // "Anna Added" sorts before every other name, so it heads the expected list.
    const QStringList added = QStringList{"Anna Added"} + all;
    QTest::newRow("added-first-opening") << "add" << false << "" << added;
    QTest::newRow("added-after-a-use") << "add" << true << "" << added;
    // The row is inserted with a plain SQL statement instead of through ContactStore.
    QTest::newRow("added-around-the-store") << "add-sql" << true << "" << added;
    QTest::newRow("renamed") << "rename" << true << ""
                             << QStringList{"Both Addresses", "No Address", "Work Renamed", "Γιώργος Παπαδόπουλος",
                                            "Ольга"};
    QTest::newRow("deleted") << "delete" << true << ""
                             << QStringList{"Both Addresses", "Work Only", "Γιώργος Παπαδόπουλος", "Ольга"};
    // "Add" also matches "Both Addresses" and "No Address", so the search kept from the use lists
    // three names.
    QTest::newRow("added-under-the-search")
        << "add" << true << "Add" << QStringList{"Anna Added", "Both Addresses", "No Address"};
}

void TestSelContact::openedAgainShowsTheContactsAsStored() {
    QFETCH(QString, change);
    QFETCH(bool, usedBefore);
    QFETCH(QString, search);
    QFETCH(QStringList, listed);
    const QString chosen = QStringLiteral("Γιώργος Παπαδόπουλος");
    // When usedBefore is set, the chooser is opened and used once with the row's search or with
    // the Greek contact chosen, and its list stays open afterwards.
    if (usedBefore) {
        m_chooser->openContacts();
        const int result = runModal(m_chooser, [&] {
            if (!search.isEmpty())
                type(m_chooser->searchPanel->Edit1, search);
            else
                QVERIFY(m_chooser->list()->locateName(chosen));
            QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(result, 1);
    }

    // The change is made while the chooser is not showing. The reopening below must pick it up.
    if (change == QLatin1String("add"))
        QVERIFY(m_store->insertContact({{"ONOMA", "Anna Added"}}) > 0);
    else if (change == QLatin1String("add-sql"))
        Db::exec(m_db->connectionName(), "INSERT INTO EPAFES (ONOMA) VALUES ('Anna Added')");
    else if (change == QLatin1String("rename"))
        m_store->updateContact(m_keys.value("Work Only"), {{"ONOMA", "Work Renamed"}});
    else if (change == QLatin1String("delete"))
        m_store->deleteContact(m_keys.value("No Address"));

    m_chooser->openContacts();
    QCOMPARE(names(), listed);
    QCOMPARE(m_chooser->searchPanel->Edit1->text(), search);
    // The current record is checked only when the previous use chose a contact by moving to it and
    // no search could hide that contact.
    if (usedBefore && search.isEmpty())
        QCOMPARE(m_chooser->EPAFES.text("ONOMA"), chosen);
}

void TestSelContact::categoriesAreCopiedAtCreation()
{
    m_store->addCategory("Friends");
    // Ольга is the only contact linked to Friends, so choosing that category should leave one row.
    m_store->linkCategory(m_keys.value("Ольга"), "Friends");
    // The global windows are created and Form2's category filter is filled before the chooser
    // exists, so the chooser starts with Friends available. categories() leaves out item 0 of
    // ComboBox2.
    Form1 = new TForm1;
    Form2 = new TForm2;
    Form2->FormCreate();
    Form2->contactsPage->fillCategoryFilter();
    auto *chooser = new TForm9;
    chooser->FormCreate();
    QCOMPARE(chooser->searchPanel->categories(), QStringList{"Friends"});
    // A category made later is not offered until the next start.
    m_store->addCategory("Later");
    Form2->contactsPage->fillCategoryFilter();
    QCOMPARE(chooser->searchPanel->categories(), QStringList{"Friends"});
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand to run the filter.
    chooser->searchPanel->ComboBox2->setCurrentIndex(1);
    emit chooser->searchPanel->ComboBox2->activated(1);
    QCOMPARE(chooser->list()->recordCount(), 1);
    QCOMPARE(chooser->list()->textAt(0, "ONOMA"), QStringLiteral("Ольга"));
    // Filtering the chooser by category leaves the main page's list at all five contacts.
    QCOMPARE(Form2->contactsPage->list().recordCount(), 5);
    delete chooser;
    delete Form2;
    delete Form1;
    // The globals are reset to null after deletion, so no later test sees pointers to deleted
    // windows.
    Form2 = nullptr;
    Form1 = nullptr;
}

void TestSelContact::sharesTheMainWindowsIndexOnceLoaded()
{
    FakeMainWindow main(m_db->path());
    main.categories = {"Friends"};
    {
        // Not read yet (the main window reads it after it shows): the chooser reads a copy of its own.
        TForm9 chooser;
        chooser.FormCreate();
        QVERIFY(chooser.list()->contactIndex() != &main.data().contactIndex());
        QCOMPARE(chooser.searchPanel->categories(), QStringList{"Friends"});
    }
    // After the load, a newly created chooser must use that very index object, which the pointer
    // comparison checks.
    main.data().contactIndex().load();
    TForm9 chooser;
    chooser.FormCreate();
    QCOMPARE(chooser.list()->contactIndex(), &main.data().contactIndex());
    // The one copy follows a contact stored meanwhile.
    QVERIFY(m_store->insertContact({{"ONOMA", "Zeta New"}}) > 0);
    // "Zeta New" was stored after the chooser was created, yet the search finds it through the
    // shared index.
    type(chooser.searchPanel->Edit1, "Zeta");
    QCOMPARE(chooser.list()->recordCount(), 1);
    QCOMPARE(chooser.list()->textAt(0, "ONOMA"), QStringLiteral("Zeta New"));
}

void TestSelContact::captionsAfterALanguageSwitch()
{
    using L10n::Key;
    auto *p = m_chooser->searchPanel;
    QTest::mouseClick(p->CheckBox[0], Qt::LeftButton); // untick Name: the caption parts are now out of box order
    // Ticking Name again adds its part at the end, so the title follows tick order: Company,
    // Telephone, T.I.N., Address, Name.
    QTest::mouseClick(p->CheckBox[0], Qt::LeftButton);
    QCOMPARE(p->GroupBox1->title(),
             QStringLiteral("Search by \"Company\" \"Telephone\" \"T.I.N.\" \"Address\" \"Name\""));
    // The translated captions are compared with L10n strings looked up by key, not with literal
    // Greek text. Only the check on name requires that the text differs from English.
    QVERIFY(L10n::loadLanguage("el"));
    m_chooser->applyTranslation();
    const QString name = L10n::str(Key::pagecontrol1tabsheet1groupbox1checkbox1caption);
    QVERIFY(name != QLatin1String("Name"));
    QCOMPARE(p->CheckBox[0]->text(), name);
    QCOMPARE(m_chooser->GroupBox2->title(), L10n::str(Key::form9groupbox2caption));
    QCOMPARE(m_chooser->RadioButton2->text(), L10n::str(Key::form9radiobutton2caption));
    QCOMPARE(p->SpkRollPanel3->caption(), L10n::str(Key::pagecontrol1tabsheet1spkrollpanel3caption));
    QCOMPARE(p->Label3->text(), L10n::str(Key::pagecontrol1tabsheet1groupbox1label3caption));
    // The Greek title is expected to begin with the translated "Search by" text followed by the
    // quoted Name, although the English title above ends with Name.
    QVERIFY(p->GroupBox1->title().startsWith(L10n::str(Key::pagecontrol1tabsheet1groupbox1caption) + " \"" + name + "\""));
    QCOMPARE(p->ComboBox2->itemText(0), L10n::str(Key::form2combobox2changeifcombobox2text));
    // The first item still means every contact in the new language.
    QVERIFY(p->allCategoriesChosen());
    type(p->Edit1, "Ольга");
    QCOMPARE(names(), QStringList{"Ольга"});
    // Restores English and reapplies it, so the captions read "Name" again.
    L10n::resetToEnglish();
    m_chooser->applyTranslation();
    QCOMPARE(p->CheckBox[0]->text(), QStringLiteral("Name"));
}

// QTEST_MAIN creates a full QApplication, which the chooser's widgets need.
QTEST_MAIN(TestSelContact)
#include "tst_selcontact.moc"
