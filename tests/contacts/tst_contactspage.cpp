// The contacts page offscreen on a real database: the search as the user types it (Greek and Cyrillic too), the
// option rules, the category filter, reacting to the user only, title-click sorting, the count label, the
// current contact in EPAFES, the column menu and the column layout after moving a column, and the restored
// options of the main window.

#include "testdb.h"

#include "app/addr.h"
#include "app/layoutstore.h"
#include "calls/melvaro_main.h"
#include "contacts/contactindex.h"
#include "contacts/contactlist.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "data/maindata.h"
#include "platform/inifile.h"
#include "platform/prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Sends text the way a keyboard does, one key event per character (also for letters keyClicks cannot send).
void type(QWidget *w, const QString &text)
{
    // Key_unknown together with the character as text lets Greek and Cyrillic letters reach the
    // widget as typed text.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void clickSection(QHeaderView *header, int logical)
{
    // Clicks 5 pixels inside the section's left edge at half the header's height;
    // sectionViewportPosition takes moved sections and scrolling into account.
    const QPoint p(header->sectionViewportPosition(logical) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, p);
}

} // namespace

// Unlike the search tests, each case gets a fresh database and page from init, so a case's clicks
// and typing do not carry over.
class TestContactsPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void search_data();
    void search();
    void clearRunsTheCategoryFilter();
    void boxRules();
    void optionChangeWithEmptyTextKeepsTheCategory();
    void optionChangeTrimsTheText();
    void choosingACategoryEmptiesTheSearch();
    void programmaticChangesRunNoSearch();
    void sortTwiceThenAnotherColumn();
    void countLabelWithoutMatch();
    void epafesHoldsTheCurrentContact();
    void databaseErrorShowsAMessage();
    void columnMenuAfterMovingAColumn();
    void layoutRoundTripAfterMovingAColumn();
    void restoredOptionsApply();

private:
    ContactSearchPanel *panel() const { return m_page->searchPanel(); }
    QStringList names() const;
    void chooseCategory(const QString &name);
    // Released in reverse order by cleanup: the page uses the data module, and the data module
    // uses the database file.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MainData> m_data;
    std::unique_ptr<ContactsPage> m_page;
    QHash<QString, qint64> m_keys;
};

void TestContactsPage::init()
{
    // The rows are written through a store on the test's own connection before the data module
    // connects through the file path, so the page opens with all eight contacts.
    m_db = std::make_unique<TestDb>();
    ContactStore store(m_db->connectionName());
    const QList<QVariantMap> rows{
        {{"ONOMA", "Ann Smith"}, {"COMPANY", "Beta Ltd"}, {"TIL1_WORK", "2101234567"}},
        {{"ONOMA", "ann lee"}, {"COMPANY", "Alpha Co"}, {"ADDR_HOME", "Oak Street 5"}, {"AFM", "555111222"}},
        {{"ONOMA", "Joanna"}, {"COMPANY", "Gamma"}, {"KINITO1_HOME", "6977000111"}},
        {{"ONOMA", "Hannah"}, {"ADDR_WORK", "Main Street 1"}},
        {{"ONOMA", "Annie"}, {"COMPANY", "Alpha Co"}},
        {{"ONOMA", "Άννα Παπαδοπούλου"}, {"COMPANY", "Ελληνική Τεχνική"}},
        {{"ONOMA", "Ιωάννα"}, {"ADDR_HOME", "Ερμού 12"}},
        {{"ONOMA", "Ольга Петрова"}, {"COMPANY", "Кузнецова"}},
    };
    for (const QVariantMap &r : rows)
        m_keys.insert(r.value("ONOMA").toString(), store.insertContact(r));
    store.addCategory("Friends");
    store.addCategory("Φίλοι");
    for (const char *n : {"Ann Smith", "Hannah", "Άννα Παπαδοπούλου"})
        store.linkCategory(m_keys.value(QString::fromUtf8(n)), "Friends");
    store.linkCategory(m_keys.value("Ιωάννα"), "Φίλοι");

    m_data = std::make_unique<MainData>();
    m_data->connectDatabase(m_db->path());
    m_page = std::make_unique<ContactsPage>();
    // The page opens on the connected data module, and fillCategoryFilter fills the combo box that
    // chooseCategory searches.
    m_page->openContacts(*m_data);
    m_page->fillCategoryFilter();
    m_page->resize(1000, 600);
    m_page->show();
}

void TestContactsPage::cleanup()
{
    m_page.reset();
    m_data.reset();
    m_db.reset();
}

QStringList TestContactsPage::names() const
{
    // Reads every row of the page's list, not only the rows shown on screen.
    QStringList out;
    for (int i = 0; i < m_page->list().recordCount(); ++i)
        out << m_page->list().textAt(i, "ONOMA");
    return out;
}

void TestContactsPage::chooseCategory(const QString &name)
{
    QComboBox *combo = panel()->ComboBox2;
    const int i = combo->findText(name);
    // A failed QVERIFY returns from this helper only; the failure is still recorded for the
    // running case.
    QVERIFY(i >= 0);
    // setCurrentIndex alone counts as a change by the program and opens nothing, as
    // programmaticChangesRunNoSearch shows, so the choice signal is sent by hand.
    combo->setCurrentIndex(i);
    emit combo->activated(i); // what a choice from the drop-down list sends
}

void TestContactsPage::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boxes"); // bit n: CheckBox(n+1) ticked
    QTest::addColumn<bool>("beginning");
    QTest::addColumn<bool>("selectedCategory");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("comboAfter");

    // Bit 0 is Name, bit 1 Company, bit 2 Telephone, bit 3 T.I.N. and bit 4 Address. The
    // case-sensitive, code-point rules of the list tests hold here too.
    QTest::newRow("ann-anywhere-name-only") << "ann" << 0b00001 << false << false << "" << QStringList{"Hannah", "Joanna", "ann lee"} << "All";
    QTest::newRow("ann-beginning-name-only") << "ann" << 0b00001 << true << false << "" << QStringList{"ann lee"} << "All";
    // Annie and ann lee share "Alpha Co", and "A" sorts before "a".
    QTest::newRow("company") << "Alpha" << 0b00010 << true << false << "" << QStringList{"Annie", "ann lee"} << "All";
    QTest::newRow("telephone") << "6977" << 0b00100 << true << false << "" << QStringList{"Joanna"} << "All";
    // "Anywhere" finds 111 in the middle of ann lee's TIN, 555111222.
    QTest::newRow("tin") << "111" << 0b01000 << false << false << "" << QStringList{"ann lee"} << "All";
    QTest::newRow("address") << "Street" << 0b10000 << false << false << "" << QStringList{"Hannah", "ann lee"} << "All";
    // Only "Ιωάννα" contains the lowercase accented "άννα"; "Άννα Παπαδοπούλου" begins with the
    // capital.
    QTest::newRow("greek-all-boxes") << "άννα" << 0b11111 << false << false << "" << QStringList{"Ιωάννα"} << "All";
    QTest::newRow("greek-address") << "Ερμ" << 0b11111 << true << false << "" << QStringList{"Ιωάννα"} << "All";
    QTest::newRow("cyrillic-company") << "Кузн" << 0b00010 << true << false << "" << QStringList{"Ольга Петрова"} << "All";
    // Within Friends, only Hannah contains "ann"; Ann Smith has a capital A.
    QTest::newRow("selected-category") << "ann" << 0b11111 << false << true << "Friends" << QStringList{"Hannah"} << "Friends";
    QTest::newRow("selected-category-greek") << "Ά" << 0b00001 << true << true << "Friends"
                                             << QStringList{"Άννα Παπαδοπούλου"} << "Friends";
    // With the all-contacts option, a search sets the combo box back to "All" even though Friends
    // was chosen.
    QTest::newRow("all-contacts-resets-category") << "ann" << 0b11111 << false << false << "Friends"
                                                  << QStringList{"Hannah", "Joanna", "ann lee"} << "All";
    // % is matched literally, and no field holds it.
    QTest::newRow("percent-is-literal") << "%" << 0b11111 << false << false << "" << QStringList{} << "All";
}

void TestContactsPage::search()
{
    QFETCH(QString, text);
    QFETCH(int, boxes);
    QFETCH(bool, beginning);
    QFETCH(bool, selectedCategory);
    QFETCH(QString, category);
    QFETCH(QStringList, expected);
    QFETCH(QString, comboAfter);

    // Expands the panel so that its boxes can be clicked.
    panel()->SpkRollPanel3->setExpanded(true);
    // Untick the boxes not wanted, by clicks (Name last, so some box stays ticked).
    for (int b = SearchFields::BoxCount - 1; b >= 0; --b)
        if (!(boxes & (1 << b)))
            QTest::mouseClick(panel()->CheckBox[b], Qt::LeftButton);
    // RadioButton8 searches from the beginning and RadioButton9 anywhere; RadioButton11 limits the
    // search to the chosen category and RadioButton10 searches all contacts.
    QTest::mouseClick(beginning ? panel()->RadioButton8 : panel()->RadioButton9, Qt::LeftButton);
    QTest::mouseClick(selectedCategory ? panel()->RadioButton11 : panel()->RadioButton10, Qt::LeftButton);
    if (!category.isEmpty())
        chooseCategory(category);

    // Each typed character runs a search, so the list reflects the whole text only after the last
    // key.
    type(panel()->Edit1, text);
    QCOMPARE(names(), expected);
    QCOMPARE(panel()->ComboBox2->currentText(), comboAfter);
    QCOMPARE(m_page->Label49->text(), QStringLiteral("Contacts: %1").arg(expected.size()));
}

void TestContactsPage::clearRunsTheCategoryFilter()
{
    chooseCategory("Friends");
    QTest::mouseClick(panel()->RadioButton11, Qt::LeftButton);
    type(panel()->Edit1, "Ann");
    QCOMPARE(names(), QStringList{"Ann Smith"});
    // The clear button empties the text and leaves only the category filter running.
    QTest::mouseClick(panel()->SpeedButton1, Qt::LeftButton);
    QVERIFY(panel()->Edit1->text().isEmpty());
    QCOMPARE(names(), (QStringList{"Ann Smith", "Hannah", "Άννα Παπαδοπούλου"}));
    // Offscreen there may be no active window, and then focus is not checked.
    QVERIFY(panel()->Edit1->hasFocus() || !QApplication::activeWindow());
}

void TestContactsPage::boxRules()
{
    auto *p = panel();
    p->SpkRollPanel3->setExpanded(true);
    // RadioButton1, "All", is checked at the start.
    QVERIFY(p->RadioButton1->isChecked());
    // Unticks Company, Telephone, T.I.N. and Address, which leaves Name alone.
    for (int b = 1; b < SearchFields::BoxCount; ++b)
        QTest::mouseClick(p->CheckBox[b], Qt::LeftButton);
    QVERIFY(!p->RadioButton1->isChecked());
    QCOMPARE(p->GroupBox1->title(), QStringLiteral("Search by \"Name\""));
    // Unticking the only ticked box leaves it ticked.
    QTest::mouseClick(p->CheckBox[0], Qt::LeftButton);
    QVERIFY(p->CheckBox[0]->isChecked());
    QCOMPARE(p->options().columns(), QStringList{"ONOMA"});
    // Ticking boxes appends their parts; ticking the last one chooses "All".
    QTest::mouseClick(p->CheckBox[4], Qt::LeftButton);
    QTest::mouseClick(p->CheckBox[1], Qt::LeftButton);
    QCOMPARE(p->GroupBox1->title(), QStringLiteral("Search by \"Name\" \"Address\" \"Company\""));
    QTest::mouseClick(p->CheckBox[2], Qt::LeftButton);
    QVERIFY(!p->RadioButton1->isChecked());
    // T.I.N. is the last unticked box, so ticking it checks "All".
    QTest::mouseClick(p->CheckBox[3], Qt::LeftButton);
    QVERIFY(p->RadioButton1->isChecked());
    // Choosing "All" ticks every box.
    QTest::mouseClick(p->CheckBox[1], Qt::LeftButton);
    QTest::mouseClick(p->CheckBox[3], Qt::LeftButton);
    QVERIFY(!p->RadioButton1->isChecked());
    QTest::mouseClick(p->RadioButton1, Qt::LeftButton);
    for (QCheckBox *c : p->CheckBox)
        QVERIFY(c->isChecked());
    QVERIFY(p->RadioButton1->isChecked());
    QCOMPARE(p->options().columns().size(), 15);
}

void TestContactsPage::optionChangeWithEmptyTextKeepsTheCategory()
{
    panel()->SpkRollPanel3->setExpanded(true);
    chooseCategory("Friends");
    // Friends holds three contacts here.
    QCOMPARE(names().size(), 3);
    QSignalSpy opened(&m_page->list(), &ContactList::opened);
    // With the search text empty, an option change runs the category filter again, once, and keeps
    // Friends chosen.
    QTest::mouseClick(panel()->CheckBox[2], Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(panel()->ComboBox2->currentText(), QStringLiteral("Friends"));
    QCOMPARE(names(), (QStringList{"Ann Smith", "Hannah", "Άννα Παπαδοπούλου"}));
    QTest::mouseClick(panel()->RadioButton8, Qt::LeftButton);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(names().size(), 3);
}

void TestContactsPage::optionChangeTrimsTheText()
{
    panel()->SpkRollPanel3->setExpanded(true);
    // The typed text is searched untrimmed.
    type(panel()->Edit1, "  ann ");
    QCOMPARE(names(), QStringList{}); // "%  ann %" matches nobody
    QSignalSpy opened(&m_page->list(), &ContactList::opened);
    // The option change trims the text and runs the search again, now from the beginning: "ann%"
    // finds only ann lee.
    QTest::mouseClick(panel()->RadioButton8, Qt::LeftButton);
    QCOMPARE(panel()->Edit1->text(), QStringLiteral("ann"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(names(), QStringList{"ann lee"});
}

void TestContactsPage::choosingACategoryEmptiesTheSearch()
{
    type(panel()->Edit1, "ann");
    QSignalSpy opened(&m_page->list(), &ContactList::opened);
    // Choosing a category empties the text and opens the list once, with that category alone.
    chooseCategory("Φίλοι");
    QVERIFY(panel()->Edit1->text().isEmpty());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(names(), QStringList{"Ιωάννα"});
    chooseCategory("All");
    QCOMPARE(names().size(), 8);
}

void TestContactsPage::programmaticChangesRunNoSearch()
{
    QSignalSpy opened(&m_page->list(), &ContactList::opened);
    panel()->CheckBox[1]->setChecked(false);
    panel()->RadioButton8->setChecked(true);
    panel()->RadioButton11->setChecked(true);
    panel()->ComboBox2->setCurrentIndex(1);
    panel()->Edit1->setText("something");
    panel()->RadioButton1->setChecked(true);
    // Setters, unlike clicks and choices from the list, open nothing; the list still holds all
    // eight rows from init.
    QCOMPARE(opened.size(), 0);
    QCOMPARE(names().size(), 8);
}

void TestContactsPage::sortTwiceThenAnotherColumn()
{
    QHeaderView *header = m_page->dbGrid2->horizontalHeader();
    const int company = m_page->list().columnOf("COMPANY");
    const int name = m_page->list().columnOf("ONOMA");
    // Tag 1 at the start, with the sort image on the name column.
    QCOMPARE(m_page->sortTag(), 1);
    QVERIFY(!m_page->list().headerData(name, Qt::Horizontal, Qt::DecorationRole).isNull()); // image 1 at start

    // The direction follows the tag, not the column: tag 1 sorts DESC and sets the tag to 0, and
    // tag 0 sorts ASC and sets it to 1. Here the first click sorts by company descending, and
    // Cyrillic sorts above Greek and Latin by code point.
    clickSection(header, company);
    QVERIFY(m_page->list().query().sql().endsWith(" ORDER BY COMPANY DESC"));
    QCOMPARE(m_page->list().textAt(0, "COMPANY"), QStringLiteral("Кузнецова"));
    QCOMPARE(m_page->sortTag(), 0);
    QCOMPARE(m_page->dbGrid2->property("Tag").toInt(), 0);
    QVERIFY(m_page->list().headerData(name, Qt::Horizontal, Qt::DecorationRole).isNull());
    QVERIFY(!m_page->list().headerData(company, Qt::Horizontal, Qt::DecorationRole).isNull());

    clickSection(header, company);
    QVERIFY(m_page->list().query().sql().endsWith(" ORDER BY COMPANY ASC"));
    // Hannah and Ιωάννα have no company, so a null comes first when ascending.
    QVERIFY(m_page->list().isNullAt(0, "COMPANY"));
    QCOMPARE(m_page->sortTag(), 1);

    // The tag is back at 1, so this click on another column sorts descending again, and only the
    // name column keeps the image.
    clickSection(header, name);
    QVERIFY(m_page->list().query().sql().endsWith(" ORDER BY ONOMA DESC"));
    QCOMPARE(names().first(), QStringLiteral("Ольга Петрова"));
    QVERIFY(m_page->list().headerData(company, Qt::Horizontal, Qt::DecorationRole).isNull());

    // A later search orders by name again; the mark stays.
    type(panel()->Edit1, "a");
    QVERIFY(m_page->list().query().sql().endsWith(" ORDER BY ONOMA"));
    QVERIFY(!m_page->list().headerData(name, Qt::Horizontal, Qt::DecorationRole).isNull());
}

void TestContactsPage::countLabelWithoutMatch()
{
    QCOMPARE(m_page->Label49->text(), QStringLiteral("Contacts: 8"));
    type(panel()->Edit1, "zzz");
    QCOMPARE(m_page->Label49->text(), QStringLiteral("Contacts: 0"));
    // With no match, EPAFES stays open but empty.
    QVERIFY(m_data->EPAFES.isActive());
    QVERIFY(m_data->EPAFES.isEmpty());
}

void TestContactsPage::epafesHoldsTheCurrentContact()
{
    // EPAFES holds only the current contact, which starts as the first name in ascending order.
    QCOMPARE(m_data->EPAFES.recordCount(), 1);
    QCOMPARE(m_data->EPAFES.text("ONOMA"), QStringLiteral("Ann Smith"));
    QSignalSpy scrolled(&m_data->EPAFES, &Dataset::afterScroll);
    QTableView *grid = m_page->dbGrid2;
    // Clicking a cell of row 2 makes that row current and moves EPAFES to the same contact.
    const QRect cell = grid->visualRect(m_page->list().index(2, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(m_page->list().currentRow(), 2);
    QCOMPARE(m_data->EPAFES.text("ONOMA"), m_page->list().textAt(2, "ONOMA"));
    QCOMPARE(m_data->EPAFES.asInt("AA"), m_page->list().keyAt(2));
    QVERIFY(scrolled.size() >= 1);
    // A search makes its first row current.
    panel()->Edit1->selectAll();
    type(panel()->Edit1, "Ольга");
    QCOMPARE(m_data->EPAFES.text("ONOMA"), QStringLiteral("Ольга Петрова"));
}

void TestContactsPage::databaseErrorShowsAMessage()
{
    // Collects the prompts asked while it lives, so the error message can be checked without
    // showing it.
    Prompts::Script prompts;
    QTest::mouseClick(panel()->RadioButton11, Qt::LeftButton);
    chooseCategory("Friends");
    // Typing after the disconnect gives exactly one error prompt, an empty list, a zero count and
    // a closed EPAFES.
    m_data->disconnectDatabase();
    type(panel()->Edit1, "a");
    QCOMPARE(prompts.asked().size(), 1);
    QCOMPARE(prompts.asked()[0].kind, Prompts::Kind::Error);
    QVERIFY(!prompts.asked()[0].text.isEmpty());
    QCOMPARE(m_page->list().recordCount(), 0);
    QCOMPARE(m_page->Label49->text(), QStringLiteral("Contacts: 0"));
    QVERIFY(!m_data->EPAFES.isActive());
}

void TestContactsPage::columnMenuAfterMovingAColumn()
{
    QTableView *grid = m_page->dbGrid2;
    QHeaderView *header = grid->horizontalHeader();
    // Moves logical column 0 to visual position 16.
    header->moveSection(header->visualIndex(0), 16); // NAME to the end
    grid->setColumnHidden(m_page->list().columnOf("AFM"), true);
    // Sending aboutToShow makes the menu set its check marks from the grid.
    emit m_page->PopupMenu13->aboutToShow();
    // MenuItem[0] follows the name column by its logical index, so it stays checked after the
    // move.
    QVERIFY(m_page->MenuItem[0]->isChecked());
    QCOMPARE(m_page->MenuItem[0]->objectName(), QStringLiteral("MenuItem73"));
    QVERIFY(!m_page->MenuItem[15]->isChecked()); // "T.I.N." is the hidden AFM, wherever it sits
    // "PROFESSION" hides the PROFESSION column, not the column now at position 1.
    m_page->MenuItem[1]->trigger();
    QVERIFY(grid->isColumnHidden(m_page->list().columnOf("PROFESSION")));
    // The column now at visual position 1 stays shown, unless that column is logical column 1
    // itself.
    QVERIFY(!grid->isColumnHidden(header->logicalIndex(1)) || header->logicalIndex(1) == 1);
    QVERIFY(!grid->isColumnHidden(m_page->list().columnOf("TIL1_WORK")));
    // Triggering the same item again shows the column again.
    m_page->MenuItem[1]->trigger();
    QVERIFY(!grid->isColumnHidden(m_page->list().columnOf("PROFESSION")));
}

void TestContactsPage::layoutRoundTripAfterMovingAColumn()
{
    // Drops the fixture page so that only the main window's page is on screen; the folders are
    // created so that the layout file can be written.
    cleanup();
    m_db = std::make_unique<TestDb>();
    m_db->dirs().createFolders();
    // Form1 is created before Form2, and Form2's FormCreate builds its contacts page.
    const auto makeWindow = [] {
        Form1 = new TForm1;
        Form2 = new TForm2;
        Form2->FormCreate();
    };
    // Deletes the windows in reverse order of creation and clears both globals, so that the next
    // window starts afresh.
    const auto dropWindow = [] {
        delete Form2;
        delete Form1;
        Form2 = nullptr;
        Form1 = nullptr;
    };
    makeWindow();
    {
        QTableView *grid = Form2->contactsPage->dbGrid2;
        QHeaderView *header = grid->horizontalHeader();
        // Moving logical column 14 to the front shifts logical column 0 to visual position 1,
        // which the checks after reloading expect.
        header->moveSection(header->visualIndex(14), 0); // COMPANY first
        header->resizeSection(14, 150);
        header->resizeSection(0, 210);
        grid->setColumnHidden(3, true);
        FileError notSaved;
        QVERIFY2(Form2->saveColumnLayouts(&notSaved), qPrintable(notSaved.text()));
    }
    // The second window reads the saved layout when it is created.
    dropWindow();
    makeWindow();
    QTableView *grid = Form2->contactsPage->dbGrid2;
    QHeaderView *header = grid->horizontalHeader();
    QCOMPARE(header->logicalIndex(0), 14);
    QCOMPARE(header->visualIndex(0), 1);
    QCOMPARE(header->sectionSize(14), 150);
    QCOMPARE(header->sectionSize(0), 210);
    QVERIFY(grid->isColumnHidden(3));
    emit Form2->contactsPage->PopupMenu13->aboutToShow();
    // The menu items follow logical columns: item 3 is unchecked for the hidden column, and item
    // 14 is checked wherever COMPANY sits.
    QVERIFY(!Form2->contactsPage->MenuItem[3]->isChecked());
    QVERIFY(Form2->contactsPage->MenuItem[14]->isChecked());
    // A hidden column comes back with width 100 when the menu shows it again.
    Form2->contactsPage->MenuItem[3]->trigger();
    QVERIFY(!grid->isColumnHidden(3));
    QCOMPARE(header->sectionSize(3), 100);
    dropWindow();
}

void TestContactsPage::restoredOptionsApply()
{
    cleanup();
    m_db = std::make_unique<TestDb>();
    m_db->dirs().createFolders();
    ContactStore store(m_db->connectionName());
    const qint64 friendKey = store.insertContact({{"ONOMA", "Annabel"}});
    (void)store.insertContact({{"ONOMA", "Anna"}});
    store.addCategory("Friends");
    store.linkCategory(friendKey, "Friends");
    // The options are written before the window exists, so they are read when it is created. Boxes
    // 1 and 4 give ONOMA and AFM, RadioButton8 searches from the beginning, RadioButton11 limits
    // the search to the category, and item 1 of the combo box is Friends.
    IniFile ini(LayoutStore::layoutFilePath());
    QVERIFY(ini.writeMany({{"Form2", "CheckBox1.Checked", "1"},
                           {"Form2", "CheckBox2.Checked", "0"},
                           {"Form2", "CheckBox3.Checked", "0"},
                           {"Form2", "CheckBox4.Checked", "1"},
                           {"Form2", "CheckBox5.Checked", "0"},
                           {"Form2", "RadioButton8.Checked", "1"},
                           {"Form2", "RadioButton11.Checked", "1"},
                           {"Form2", "ComboBox2.ItemIndex", "1"}}));
    Form1 = new TForm1;
    Form2 = new TForm2;
    Form2->FormCreate();
    Form2->contactsPage->fillCategoryFilter(); // what the language step does at creation
    Form2->show();
    ContactSearchPanel *p = Form2->contactsPage->searchPanel();
    QCOMPARE(p->options().columns(), (QStringList{"ONOMA", "AFM"}));
    QVERIFY(p->options().beginning);
    QVERIFY(p->options().selectedCategory);
    QVERIFY(!p->RadioButton1->isChecked());
    QCOMPARE(p->GroupBox1->title(), QStringLiteral("Search by \"Name\" \"T.I.N.\""));
    QCOMPARE(p->ComboBox2->currentText(), QStringLiteral("Friends"));
    // Only Annabel is linked to Friends.
    QCOMPARE(Form2->contactsPage->list().recordCount(), 1);
    QCOMPARE(Form2->contactsPage->Label49->text(), QStringLiteral("Contacts: 1"));
    // The restored "beginning" holds for the next keystroke.
    type(p->Edit1, "nna");
    QCOMPARE(Form2->contactsPage->list().recordCount(), 0);
    // Deletes in reverse order of creation and clears the globals, as dropWindow does in the
    // layout case.
    delete Form2;
    delete Form1;
    Form2 = nullptr;
    Form1 = nullptr;
}

// QTEST_MAIN gives a full application, which the widgets need.
QTEST_MAIN(TestContactsPage)
#include "tst_contactspage.moc"
