// The contacts page's details panel in the real main window on a real database, offscreen: what each contact
// shows at every move (labels as plain text, link buttons, picture for every kind of PIC_AA, categories,
// appointments), the empty list, what the link buttons hand to the desktop, the directory lookup, the double
// clicks on the grid and on an appointment, and the roll-out panel.

#include "startupwindows.h"
#include "testdb.h"
#include "testimage.h"

#include "app/addr.h"
#include "app/gradbutton.h"
#include "calendar/randevustore.h"
#include "contacts/contactdetails.h"
#include "contacts/contactlist.h"
#include "contacts/contactpicture.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "data/maindata.h"
#include "platform/contactdirectory.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A ContactDirectory that always reports itself available and serves names from the given list by
// index. It shows nothing: display() only records each index it is asked for in shown, so a test
// can check which entry the lookup picked.
class FakeDirectory final : public ContactDirectory {
public:
    explicit FakeDirectory(QStringList names) : m_names(std::move(names)) {}
    bool isAvailable() const override { return true; }
    int count() const override { return int(m_names.size()); }
    QString fullName(int index) const override { return m_names.value(index); }
    void display(int index) override { shown << index; }
    QList<int> shown;

private:
    QStringList m_names;
};

// Reads the pixel at the middle of the label's pixmap. For the 140 x 105 photo that is (70, 52),
// well inside the red area.
QColor centre(const QLabel *image)
{
    const QImage i = image->pixmap().toImage();
    return i.pixelColor(i.width() / 2, i.height() / 2);
}

// Converts to RGB32 so that the comparison with ContactPictures::noPicture() looks at pixels only,
// whatever format each pixmap was stored in.
QImage shownImage(const QLabel *image)
{
    return image->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestContactDetails : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void whatEachContactShows_data();
    void whatEachContactShows();
    void appointmentsOfTheCurrentContactOnly();
    void categoryTicksAreNotStored();
    void emptyListClearsThePanel();
    void linkButtonsOpenOnlyWhatTheyStandFor_data();
    void linkButtonsOpenOnlyWhatTheyStandFor();
    void directoryLookupByExactName();
    void doubleClickOnTheGrid();
    void doubleClickOnAnAppointment();
    void rollOutPanel();

private:
    // The contacts page is reached through the main window Form2, and GroupBox5 is its details
    // panel, so every check below runs on the real widgets.
    ContactsPage *page() const { return Form2->contactsPage; }
    ContactDetails *details() const { return page()->GroupBox5; }
    // Selects the contact by its key in the page's list, then checks that the panel followed.
    // QVERIFY2 names the contact if locateKey() fails, and a failed check ends the calling test
    // there.
    void go(const QString &name);
    // Inserts straight into RANDEVU, bypassing any editor. CRETIME is set one day before the
    // start, and doubleClickOnAnAppointment checks that value. Returns the new APP_AA.
    qint64 addAppointment(qint64 contact, const QString &type, const QString &subject, const QDateTime &start);

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Prompts::Script> m_prompts;
    // Contact name to key, filled in init() and cleared in cleanup(). Names are unique, so the
    // name alone finds the row.
    QHash<QString, qint64> m_keys;
    // Key of the decodable red photo in FILES.
    qint64 m_photo = 0;
    // Key of a FILES row named fake.jpg whose contents are not an image.
    qint64 m_notAPicture = 0;
};

void TestContactDetails::initTestCase()
{
    // US English, so dates show as month/day/year and times with AM/PM. For example, QDate(1990,
    // 2, 28) reads "2/28/1990" and 9:30 reads "9:30 AM".
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestContactDetails::init()
{
    // Each test gets a fresh database, so keys, appointments and categories never carry over
    // between tests.
    m_db = std::make_unique<TestDb>();
    const QString c = m_db->connectionName();
    const ContactStore store(c);
    // Owner of both files, so the FILES rows have a contact that is not one of the contacts under
    // test.
    const qint64 owner = store.insertContact({{"ONOMA", "Photo Owner"}});
    ContactFile f;
    f.contact = owner;
    f.kind = FileKind::Photo;
    f.fileName = "red.png";
    // An 80 x 60 red picture. The panel scales it to 140 wide with the proportions kept: 140 / 80
    // = 1.75, and 60 * 1.75 = 105, giving 140 x 105.
    m_photo = store.addFile(f, encodedImage(Qt::red, {80, 60}));
    f.fileName = "fake.jpg";
    m_notAPicture = store.addFile(f, "no picture at all");
    // One contact per picture case. Ann's PIC_AA is 0, Bob's is absent (NULL), Cleo's is the red
    // photo, Dan's names no stored file, and Eve's names undecodable bytes. The last name and
    // company hold markup, to show whether labels render it.
    const QList<QVariantMap> contacts{
        {{"ONOMA", "Ann Twitter"}, {"TWITTER", "https://twitter.com/ann"}, {"PIC_AA", 0}},
        {{"ONOMA", "Bob Null"}, {"TOWN_HOME", "Athens"}, {"BIRTHDAY", QDate(1990, 2, 28)}},
        {{"ONOMA", "Cleo Photo"}, {"PIC_AA", m_photo}, {"SKYPENAME", "cleo"}, {"FACEBOOKURL", "www.facebook.com/c"}},
        {{"ONOMA", "Dan Dangling"}, {"PIC_AA", 987654}, {"YOUTUBEURL", "file:///etc/passwd"}},
        {{"ONOMA", "Eve Broken"}, {"PIC_AA", m_notAPicture}},
        {{"ONOMA", "<img src=x> & <b>Fay</b>"}, {"COMPANY", "<i>Acme</i>"}},
    };
    for (const QVariantMap &row : contacts)
        m_keys.insert(row.value("ONOMA").toString(), store.insertContact(row));
    store.addCategory("Friends");
    store.addCategory("Work");
    // Bob is linked to Work only, so his category list shows Friends unticked and Work ticked.
    store.linkCategory(m_keys.value("Bob Null"), "Work");

    // Created before the windows, so every message they raise is collected and m_prompts->texts()
    // can be compared with an empty list.
    m_prompts = std::make_unique<Prompts::Script>();
    // The windows are built after the database is filled, so the contacts page lists the rows
    // above. The wait for exposure lets the isVisible() checks in rollOutPanel mean something.
    createStartupWindows();
    Form2->resize(1200, 800);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
}

void TestContactDetails::cleanup()
{
    // Windows go before the database they read. The shell opener and the directory are reset so
    // the next test starts with neither set.
    destroyStartupWindows();
    Shell::setOpener({});
    ContactDirectory::setCurrent(nullptr);
    m_prompts.reset();
    m_db.reset();
    m_keys.clear();
}

void TestContactDetails::go(const QString &name)
{
    QVERIFY2(page()->list().locateKey(m_keys.value(name)), qPrintable(name));
    QCOMPARE(details()->ONOMA->text(), name);
}

qint64 TestContactDetails::addAppointment(qint64 contact, const QString &type, const QString &subject,
                                          const QDateTime &start)
{
    // RETURNING hands back the generated APP_AA as a single value, which the test converts to a
    // key.
    return Db::insertReturning(m_db->connectionName(),
                               "INSERT INTO RANDEVU (TYPE, CONTCODE, SUBJECT, STARTDATE, CRETIME) "
                               "VALUES (:T, :C, :S, :D, :R) RETURNING APP_AA",
                               {{"T", type}, {"C", contact}, {"S", subject}, {"D", start}, {"R", start.addDays(-1)}})
        .toLongLong();
}

void TestContactDetails::whatEachContactShows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("enabledLinks"); // of SpeedButton10..13: Skype, Facebook, Twitter, YouTube
    QTest::addColumn<bool>("photo");           // the stored red photo, else no_picture.jpg
    // Ann's only link is Twitter, and PIC_AA 0 must show the no-picture image rather than a lookup
    // error.
    QTest::newRow("only-twitter, PIC_AA 0") << "Ann Twitter" << "--T-" << false;
    QTest::newRow("no links, PIC_AA NULL") << "Bob Null" << "----" << false;
    QTest::newRow("valid photo") << "Cleo Photo" << "SF--" << true;
    QTest::newRow("dangling PIC_AA") << "Dan Dangling" << "---Y" << false;
    QTest::newRow("contents no picture") << "Eve Broken" << "----" << false;
    QTest::newRow("markup in stored text") << "<img src=x> & <b>Fay</b>" << "----" << false;
}

void TestContactDetails::whatEachContactShows()
{
    QFETCH(QString, name);
    QFETCH(QString, enabledLinks);
    QFETCH(bool, photo);
    // Arrive from another contact, as a user does.
    go(name == "Cleo Photo" ? "Bob Null" : "Cleo Photo");
    go(name);
    QToolButton *const links[] = {details()->SpeedButton10, details()->SpeedButton11, details()->SpeedButton12,
                                  details()->SpeedButton13};
    QString enabled;
    // Builds one character per button: its letter from "SFTY" when enabled, else '-'. Cleo's Skype
    // and Facebook give "SF--".
    for (int i = 0; i < 4; ++i)
        enabled += links[i]->isEnabled() ? QString("SFTY").at(i) : QChar('-');
    QCOMPARE(enabled, enabledLinks);
    if (photo) {
        QCOMPARE(centre(details()->Image3), QColor(Qt::red));
        // Decoded to the panel's size, proportions kept.
        QCOMPARE(details()->Image3->pixmap().size(), QSize(140, 105));
    } else {
        // With no usable photo the panel shows the no-picture image at the full 140 x 150 area,
        // not at the scaled photo size.
        QCOMPARE(shownImage(details()->Image3), ContactPictures::noPicture(QSize(140, 150)).convertToFormat(QImage::Format_RGB32));
    }
    QCOMPARE(m_prompts->texts(), QStringList()); // no error box at any move
    if (name.startsWith("<img")) // shown as typed: the value widgets paint plain text only
        QCOMPARE(details()->valueLabel("COMPANY")->text(), QStringLiteral("<i>Acme</i>"));
    if (name == "Bob Null") {
        QCOMPARE(details()->valueLabel("TOWN_HOME")->text(), QStringLiteral("Athens"));
        // BIRTHDAY is formatted with the locale set in initTestCase.
        QCOMPARE(details()->valueLabel("BIRTHDAY")->text(), QStringLiteral("2/28/1990"));
        // A column with no stored value shows an empty label.
        QCOMPARE(details()->valueLabel("TOWN_WORK")->text(), QString());
    }
}

void TestContactDetails::appointmentsOfTheCurrentContactOnly()
{
    const qint64 bob = m_keys.value("Bob Null"), cleo = m_keys.value("Cleo Photo");
    const QDateTime at(QDate(2026, 5, 4), QTime(9, 30));
    // Of Bob's four rows only the two of type "App." are expected in the list. The "Task" and
    // "Birth." rows stay out.
    addAppointment(bob, "App.", "Dentist", at);
    addAppointment(bob, "App.", "Lawyer", at.addDays(2));
    addAppointment(bob, "Task", "A task of Bob", at);
    addAppointment(bob, "Birth.", "Birthday: 2/28/1990", at);
    addAppointment(cleo, "App.", "Cleo's meeting", at);
    // The appointments page's own list, which it prints: the contacts page leaves it as it is.
    Dataset &randev = Form2->data().RANDEV;
    // The appointments page's dataset is reopened on its own filter. The checks at the end show
    // that moving through contacts neither reopens it with another query nor changes its rows.
    randev.close();
    randev.setSql("SELECT * FROM RANDEVU WHERE TYPE = 'Task'");
    randev.open();
    go("Bob Null");
    QVERIFY(details()->ListView4->topLevelItemCount() == 0); // another page is shown: nothing read yet
    // Turning to the appointments tab makes the panel read the current contact's rows.
    details()->PageControl2->setCurrentWidget(details()->TabSheet6);
    // A set, so the checks do not depend on the order in which the rows are listed.
    auto rows = [this] {
        QSet<QString> out;
        for (int i = 0; i < details()->ListView4->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = details()->ListView4->topLevelItem(i);
            out << item->text(0) + " | " + item->text(1);
        }
        return out;
    };
    QCOMPARE(rows(), (QSet<QString>{"5/4/2026 9:30 AM | Dentist", "5/6/2026 9:30 AM | Lawyer"}));
    // Column 2 holds the appointment key. It stays hidden, and itemOf() in
    // doubleClickOnAnAppointment reads it from there.
    QVERIFY(details()->ListView4->isColumnHidden(2));
    go("Cleo Photo");
    QCOMPARE(rows(), QSet<QString>{"5/4/2026 9:30 AM | Cleo's meeting"});
    go("Ann Twitter");
    QCOMPARE(rows(), QSet<QString>());

    // The editor stored an appointment: the main window's refresh fills the list again.
    addAppointment(m_keys.value("Ann Twitter"), "App.", "New one", at);
    // The list is not refreshed by the insert alone: RefreshContactAppointments() reads it again
    // for the current contact.
    Form2->RefreshContactAppointments();
    QCOMPARE(rows(), QSet<QString>{"5/4/2026 9:30 AM | New one"});
    // So does Connection1's opening again (after a restore).
    addAppointment(m_keys.value("Ann Twitter"), "App.", "After the restore", at);
    // Emitting afterConnect by hand has the same effect as a reconnection: the list now holds both
    // of Ann's rows.
    emit Form2->data().afterConnect();
    QCOMPARE(rows(), (QSet<QString>{"5/4/2026 9:30 AM | New one", "5/4/2026 9:30 AM | After the restore"}));
    // The appointments dataset is still open, with its own SQL and its one Task row.
    QVERIFY(randev.isActive());
    QCOMPARE(randev.sql(), QStringLiteral("SELECT * FROM RANDEVU WHERE TYPE = 'Task'"));
    QCOMPARE(randev.recordCount(), 1);
}

void TestContactDetails::categoryTicksAreNotStored()
{
    // The categories tab is shown before the move, so the ticks are read for Bob on arrival.
    details()->PageControl2->setCurrentWidget(details()->TabSheet8);
    go("Bob Null");
    QListWidget *list = details()->CheckListBox1;
    // Both stored categories are listed, in the order Friends, Work.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Friends"));
    QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);
    // A tick by hand in the panel. The following moves show it is dropped and never stored.
    list->item(0)->setCheckState(Qt::Checked);
    go("Ann Twitter");
    QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
    go("Bob Null");
    QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);
    // The database still links Bob to Work alone.
    QCOMPARE(ContactStore(m_db->connectionName()).contactCategories(m_keys.value("Bob Null")), QStringList{"Work"});

    // A category added in the editor appears at the next move.
    ContactStore(m_db->connectionName()).addCategory("Family");
    go("Ann Twitter");
    // Friends, Work and Family: the list is rebuilt from the stored categories at each move.
    QCOMPARE(list->count(), 3);
}

void TestContactDetails::emptyListClearsThePanel()
{
    details()->PageControl2->setCurrentWidget(details()->TabSheet6);
    addAppointment(m_keys.value("Cleo Photo"), "App.", "Meeting", QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    go("Cleo Photo");
    QCOMPARE(details()->ListView4->topLevelItemCount(), 1);
    QCOMPARE(details()->CheckListBox1->count(), 2);
    // Typing into the search field narrows the list until no record matches.
    QTest::keyClicks(page()->searchPanel()->Edit1, "no such contact");
    QCOMPARE(page()->list().recordCount(), 0);
    // With no current record the name label is empty and the appointments list has no rows.
    QCOMPARE(details()->ONOMA->text(), QString());
    QCOMPARE(details()->ListView4->topLevelItemCount(), 0);
    // The categories stay listed but none is ticked.
    for (int i = 0; i < details()->CheckListBox1->count(); ++i)
        QCOMPARE(details()->CheckListBox1->item(i)->checkState(), Qt::Unchecked);
    for (QToolButton *b : {details()->SpeedButton10, details()->SpeedButton11, details()->SpeedButton12,
                           details()->SpeedButton13})
        QVERIFY(!b->isEnabled());
    // The picture falls back to the no-picture image, and no message box comes up.
    QCOMPARE(shownImage(details()->Image3), ContactPictures::noPicture(QSize(140, 150)).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(m_prompts->texts(), QStringList());
}

void TestContactDetails::linkButtonsOpenOnlyWhatTheyStandFor_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("opened"); // empty: nothing opened, a message names the value
    QTest::newRow("facebook-https") << "FACEBOOKURL" << "https://www.facebook.com/ann" << "https://www.facebook.com/ann";
    QTest::newRow("twitter-http") << "TWITTER" << "http://twitter.com/ann" << "http://twitter.com/ann";
    QTest::newRow("bare-www") << "YOUTUBEURL" << "www.youtube.com/c/ann" << "http://www.youtube.com/c/ann";
    // Each remaining empty row is refused: a file URL, a path, another scheme, or an https URL
    // without a host. The message quotes the stored value.
    QTest::newRow("file-url") << "FACEBOOKURL" << "file:///etc/passwd" << "";
    QTest::newRow("program-path") << "TWITTER" << "/usr/bin/xterm" << "";
    QTest::newRow("script") << "YOUTUBEURL" << "javascript:alert(1)" << "";
    QTest::newRow("other-scheme") << "FACEBOOKURL" << "smb://server/share" << "";
    QTest::newRow("no-host") << "TWITTER" << "https://" << "";
    QTest::newRow("skype") << "SKYPENAME" << "ann.smith_1" << "skype:ann.smith_1";
    // Characters that have a meaning in a URL are percent-encoded after "skype:": space becomes
    // %20, & becomes %26, ? becomes %3F, # becomes %23 and / becomes %2F.
    QTest::newRow("skype-encoded") << "SKYPENAME" << "a b&c?call#/x" << "skype:a%20b%26c%3Fcall%23%2Fx";
}

void TestContactDetails::linkButtonsOpenOnlyWhatTheyStandFor()
{
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, opened);
    const qint64 key = m_keys.value("Bob Null");
    // The value goes into Bob's stored row. requery() makes the page's list read it before the
    // move.
    ContactStore(m_db->connectionName()).updateContact(key, {{column, stored}});
    page()->list().requery();
    go("Bob Null");
    QList<QUrl> urls;
    // Records each URL handed to the desktop instead of opening it, and reports success.
    Shell::setOpener([&urls](const QUrl &u) {
        urls << u;
        return true;
    });
    const QHash<QString, QToolButton *> buttons{{"SKYPENAME", details()->SpeedButton10},
                                                {"FACEBOOKURL", details()->SpeedButton11},
                                                {"TWITTER", details()->SpeedButton12},
                                                {"YOUTUBEURL", details()->SpeedButton13}};
    QToolButton *b = buttons.value(column);
    QVERIFY(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
    if (opened.isEmpty()) {
        QCOMPARE(urls, QList<QUrl>());
        // A refused value produces exactly one message, naming the value as stored.
        QCOMPARE(m_prompts->texts(), QStringList{"This is no web address, so it is not opened: " + stored});
    } else {
        QCOMPARE(urls.size(), 1);
        // Compared fully encoded, so the skype rows check the escapes exactly.
        QCOMPARE(urls.first().toString(QUrl::FullyEncoded), opened);
        QCOMPARE(m_prompts->texts(), QStringList());
    }
}

void TestContactDetails::directoryLookupByExactName()
{
    go("Ann Twitter");
    // No directory, as on every Linux desktop: both commands say so and cannot be used.
    for (const auto &[enabled, tip] : {std::pair{page()->GradButton6->isEnabled(), page()->GradButton6->toolTip()},
                                       std::pair{page()->MenuItem45->isEnabled(), page()->MenuItem45->toolTip()}}) {
        QVERIFY(!enabled);
        QCOMPARE(tip, QStringLiteral("There is no MS-Outlook address book on this computer."));
    }
    QTest::mouseClick(page()->GradButton6, Qt::LeftButton);
    QCOMPARE(m_prompts->texts(), QStringList());

    // Only indexes 2 and 3 equal the name exactly. Index 0 differs in case, and index 1 has a
    // trailing space.
    FakeDirectory directory({"ann twitter", "Ann Twitter ", "Ann Twitter", "Ann Twitter"});
    ContactDirectory::setCurrent(&directory);
    // Availability is read again only when the captions are applied, so this call enables the
    // commands.
    page()->applyTranslation(); // availability comes with the captions
    QVERIFY(page()->GradButton6->isEnabled());
    page()->MenuItem45->trigger();
    QCOMPARE(directory.shown, QList<int>{2}); // the first equal one, nothing else
    QCOMPARE(m_prompts->texts().size(), 0);

    // Names that differ only in case are not accepted: nothing is displayed and the not-found
    // message comes up.
    FakeDirectory caseOnly({"ANN TWITTER", "ann twitter"});
    ContactDirectory::setCurrent(&caseOnly);
    QTest::mouseClick(page()->GradButton6, Qt::LeftButton);
    QCOMPARE(caseOnly.shown, QList<int>());
    QCOMPARE(m_prompts->texts().last(), QStringLiteral("This contact does not exist in MS-Outlook."));
}

void TestContactDetails::doubleClickOnTheGrid()
{
    QTableView *grid = page()->dbGrid2;
    go("Cleo Photo");
    QHeaderView *titles = grid->horizontalHeader();
    // A double-click on a column title, five pixels into section 1, opens no editor.
    QTest::mouseDClick(titles->viewport(), Qt::LeftButton, {}, QPoint(titles->sectionPosition(1) + 5, 5));
    QCOMPARE(openContactEditors().size(), 0);
    // The cell in column 0 of the current row, which is Cleo after go().
    const QRect cell = grid->visualRect(page()->list().index(page()->list().currentRow(), 0));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(openContactEditors().size(), 1);
    // Exactly one editor opens, and its title ends with the contact's name.
    QVERIFY(openContactEditors().first()->windowTitle().endsWith("Cleo Photo"));
}

void TestContactDetails::doubleClickOnAnAppointment()
{
    const qint64 cleo = m_keys.value("Cleo Photo");
    const QDateTime at(QDate(2026, 5, 4), QTime(9, 30));
    const qint64 kept = addAppointment(cleo, "App.", "Kept", at);
    const qint64 gone = addAppointment(cleo, "App.", "Gone meanwhile", at.addDays(1));
    details()->PageControl2->setCurrentWidget(details()->TabSheet6);
    go("Cleo Photo");
    QSignalSpy chosen(details(), &ContactDetails::appointmentChosen);
    // Finds the row whose hidden column 2 holds the given key, or returns null.
    auto itemOf = [this](qint64 key) -> QTreeWidgetItem * {
        for (int i = 0; i < details()->ListView4->topLevelItemCount(); ++i)
            if (details()->ListView4->topLevelItem(i)->text(2).toLongLong() == key)
                return details()->ListView4->topLevelItem(i);
        return nullptr;
    };
    auto doubleClick = [this](QTreeWidgetItem *item) {
        QTreeWidget *list = details()->ListView4;
        const QRect r = list->visualItemRect(item);
        // A click and then a double-click on the item's centre, as a mouse delivers them.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    };
    doubleClick(itemOf(kept));
    QCOMPARE(chosen.size(), 1);
    // The signal carries the key first and the creation time second.
    QCOMPARE(chosen.first().value(0).toLongLong(), kept);
    QCOMPARE(chosen.first().value(1).toDateTime(), at.addDays(-1)); // its CRETIME

    // The row is removed from the database behind the panel's back, while its item is still
    // listed.
    Randevu::RandevuStore(m_db->connectionName()).deleteEntries({gone});
    doubleClick(itemOf(gone));
    // The double-click on the removed row emits nothing, and the list is read again without it.
    QCOMPARE(chosen.size(), 1); // nothing opens, not even the first row
    QCOMPARE(details()->ListView4->topLevelItemCount(), 1);
    QVERIFY(itemOf(kept));
}

void TestContactDetails::rollOutPanel()
{
    RollOutPanel *roll = details()->MyRollOut1;
    // "<" means expanded with the picture visible. ">" means collapsed with the picture hidden.
    QCOMPARE(roll->button()->text(), QStringLiteral("<"));
    QVERIFY(details()->Image3->isVisible());
    QTest::mouseClick(roll->button(), Qt::LeftButton);
    QCOMPARE(roll->button()->text(), QStringLiteral(">"));
    QVERIFY(!details()->Image3->isVisible());
    // The Collapsed property follows the click. Setting it back to "0" expands the panel again.
    QCOMPARE(roll->property("Collapsed").toString(), QStringLiteral("1"));
    roll->setProperty("Collapsed", QStringLiteral("0")); // as the stored properties restore it
    QCOMPARE(roll->button()->text(), QStringLiteral("<"));
    QVERIFY(details()->Image3->isVisible());
}

QTEST_MAIN(TestContactDetails)
#include "tst_contactdetails.moc"
