// The contact editor's personal celebrations offscreen on a real database: the birthday and anniversary rows a
// save writes, the Clear buttons and Remind boxes, the name-day picker over a namedays.txt of the test's own
// (its order, header directions, choice and collapse), and the name day the save stores or removes, all inside
// the save's one transaction.

#include "startupwindows.h"
#include "testdb.h"

#include "app/addr.h"
#include "calendar/calc_namedays.h"
#include "calendar/randevustore.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

// On this date the 3/14 birthday has already passed this year, while the July and December name
// days are still ahead.
const QDateTime now(QDate(2026, 5, 20), QTime(10, 0));

// Άννα comes before a later Ιωάννα line; Νίκος is listed on two dates, the last one in February.
const QByteArray defaultList = "\xEF\xBB\xBF"
                               "Νίκος=2026-12-06\r\n"
                               "Άννα=2026-07-25\r\n"
                               "Ζωή=2026-05-02\r\n"
                               "Ιωάννα=2026-06-24\r\n"
                               "Αννα=2026-07-26\r\n"
                               "Νίκος=2026-02-09\r\n";

// The list file is written before any window exists, because the main window's start reads it. A
// null list writes no file, but an empty non-null array would write an empty file. baseline counts
// the prompts present once startup ends, so asked() covers only what the test itself triggers.
struct Fixture {
    explicit Fixture(const std::function<void(const QString &connection)> &prepare = {},
                     const QByteArray &list = defaultList) {
        AppExitState = 0;
        Clock::setFixed(now);
        // The folder has to exist first, or the list file cannot be opened for writing.
        QDir().mkpath(db.dirs().commonDir());
        if (!list.isNull()) {
            QFile file(listPath());
            if (file.open(QIODevice::WriteOnly))
                file.write(list);
        }
        if (prepare)
            prepare(db.connectionName());
        StartupWindows windows;
        windows.contactEditor = true;
        createStartupWindows(windows);
        // The name-day run of the main window's start reads (and may rewrite) the list: it ends first.
        if (!QTest::qWaitFor([] { return !TMyThread6::RunUnderWay(); }, 10000))
            qWarning("the name-day run did not end");
        QTest::qWait(50); // and its queued message, if any
        // The main window's first-run copies may have put the shipped list in place of a missing one.
        if (list.isNull())
            QFile::remove(listPath());
        baseline = prompts.asked().size();
    }
    // What was asked or shown since the windows were made.
    QList<Prompts::Request> asked() const { return prompts.asked().mid(baseline); }
    // The windows are destroyed before the clock returns to real time.
    ~Fixture() {
        destroyStartupWindows();
        Clock::setFixed(QDateTime());
    }
    QString c() const { return db.connectionName(); }
    // commonDir is joined to the file name with no separator added, so the path depends on it
    // already ending in one.
    QString listPath() { return db.dirs().commonDir() + QStringLiteral("namedays.txt"); }

    TestDb db;
    Prompts::Script prompts;
    qsizetype baseline = 0;
};

qint64 addContact(const QString &c, const QVariantMap &columns) {
    // The columns map goes straight to the contact row, so tests can seed a birthday, an
    // anniversary or a name day directly.
    return ContactStore(c).insertContact(columns);
}

TForm3 *openEditor(qint64 key = 0) {
    // A key of 0 or less opens a new, unsaved contact. Unlike the appointments tests, nothing
    // waits for the window to be exposed.
    TForm3::openEditor(key > 0 ? int(key) : TForm3::NewContact);
    const QList<TForm3 *> open = openContactEditors();
    return open.size() == 1 ? open.first() : nullptr;
}

// OK; true when the window closed (the save stored).
bool ok(TForm3 *e) {
    // The QPointer turns null once the editor is deleted. If the window is still alive after 2 s,
    // the save is taken to have failed, for example because of an error prompt.
    QPointer<TForm3> guard(e);
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
    return QTest::qWaitFor([&] { return guard.isNull(); }, 2000);
}

QList<Randevu::Row> rowsOf(const QString &c, qint64 contact, const QString &type) {
    // Ordering by APP_AA puts the earliest inserted row first.
    return Randevu::RandevuStore(c).rows(
        {QStringLiteral("SELECT * FROM RANDEVU WHERE CONTCODE = :K AND TYPE = :T ORDER BY APP_AA"),
         {{QStringLiteral("K"), contact}, {QStringLiteral("T"), type}}});
}

QVariantMap contactRow(const QString &c, qint64 key) {
    return ContactStore(c).readContact(key);
}

// Collects one column of the tree in display order.
QStringList column(const QTreeWidget *tree, int col) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(col);
    return out;
}

// The click goes to the middle of the section in the header viewport's coordinates, so it runs the
// header's own sort handling the way a user's click would.
void clickHeader(QTreeWidget *tree, int section) {
    QHeaderView *header = tree->header();
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Both name and date text must match, because Νίκος has two rows. Scrolling first puts the row's
// rectangle inside the viewport. QFAIL returns from this helper only; the test is marked failed
// but continues.
void clickRow(QTreeWidget *tree, const QString &name, const QString &dateText) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        if (item->text(0) == name && item->text(1) == dateText) {
            tree->scrollToItem(item);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
            return;
        }
    }
    QFAIL(qPrintable("no row " + name + " " + dateText));
}

} // namespace

class TestEpafiCelebrations : public QObject {
    Q_OBJECT
private slots:
    // The US locale sets the short date strings the tests expect, such as "3/14/1980" and
    // "5/2/2026".
    void initTestCase();
    void cleanup();

    void birthdayArmedThenDisarmed();
    void clearRemovesOnlyItsRow();
    void emptiedDateUnticksAtOnce();
    void leapDayBirthdayInACommonYear();
    void pickerOrderAndHeaderDirections();
    void pickerCollapsesWithoutAChoice();
    void chosenRowKeepsItsOwnDate_data();
    void chosenRowKeepsItsOwnDate();
    void cancelStoresNothing();
    void storedNameDayKeptAsStored();
    void storedNameWithoutADateLookedUpExactly();
    void clearedStoredNameDayRemoved();
    void failingNameDayStoresNothing_data();
    void failingNameDayStoresNothing();
    void unreadableLinesGiveOneMessage();
    void missingListOnExpanding();
};

void TestEpafiCelebrations::initTestCase() {
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Resets AppExitState after every test and after every data row.
void TestEpafiCelebrations::cleanup() {
    AppExitState = 0;
}

// The first save arms a birthday reminder. The subject keeps the date as typed, birth year
// included.
void TestEpafiCelebrations::birthdayArmedThenDisarmed() {
    Fixture f;
    TForm3 *e = openEditor();
    QVERIFY(e);
    e->nameEdit->setText(QStringLiteral("Eleni"));
    e->DBEdit30->setText(QStringLiteral("3/14/1980"));
    e->CheckBox1->setChecked(true);
    QVERIFY(ok(e));

    const qint64 key = Db::scalar(f.c(), QStringLiteral("SELECT AA FROM EPAFES")).toLongLong();
    QList<Randevu::Row> rows = rowsOf(f.c(), key, Randevu::TypeBirthday);
    QCOMPARE(rows.size(), 1);
    const Randevu::Row first = rows.first();
    QCOMPARE(first.rmdState, Randevu::ReminderSet);
    // This year's day at midnight, although it has passed: the scheduler raises it at once.
    QCOMPARE(first.startDate, QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
    QCOMPARE(first.endDate, first.startDate);
    QCOMPARE(first.rmdTime, first.startDate);
    QCOMPARE(first.subject, QStringLiteral("Birthday: 3/14/1980"));
    QCOMPARE(first.contName, QStringLiteral("Eleni"));
    QCOMPARE(first.creTime, now);
    // Only the end of the sound path is checked.
    QVERIFY(first.rmdSnd.endsWith(QStringLiteral("notify.wav")));
    QVERIFY(rowsOf(f.c(), key, Randevu::TypeAnniversary).isEmpty());
    QVERIFY(rowsOf(f.c(), key, Randevu::TypeNameDay).isEmpty());

    // Again, renamed, Remind unticked, a day later: the same row, not armed; what an insert wrote stays.
    Clock::setFixed(now.addDays(1));
    e = openEditor(key);
    QVERIFY(e);
    QVERIFY(e->CheckBox1->isChecked());
    e->nameEdit->setText(QStringLiteral("Eleni K."));
    e->CheckBox1->setChecked(false);
    QVERIFY(ok(e));
    rows = rowsOf(f.c(), key, Randevu::TypeBirthday);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().appAa, first.appAa);
    QCOMPARE(rows.first().rmdState, Randevu::ReminderNotSet);
    QCOMPARE(rows.first().contName, QStringLiteral("Eleni"));
    QCOMPARE(rows.first().creTime, now);
}

// Both reminders are armed by a first save, so the test can check that clearing one leaves the
// other alone.
void TestEpafiCelebrations::clearRemovesOnlyItsRow() {
    qint64 key = 0;
    Fixture f([&](const QString &c) {
        key = addContact(c, {{"ONOMA", "Maria"}, {"BIRTHDAY", QDate(1990, 6, 1)}, {"ANNIVERSARY", QDate(2015, 9, 12)}});
    });
    TForm3 *e = openEditor(key);
    QVERIFY(e);
    e->CheckBox1->setChecked(true);
    e->CheckBox2->setChecked(true);
    QVERIFY(ok(e));
    QCOMPARE(rowsOf(f.c(), key, Randevu::TypeBirthday).size(), 1);
    QCOMPARE(rowsOf(f.c(), key, Randevu::TypeAnniversary).size(), 1);

    e = openEditor(key);
    QVERIFY(e);
    // SpeedButton2 empties the birthday field and unticks only CheckBox1.
    QTest::mouseClick(e->SpeedButton2, Qt::LeftButton);
    QCOMPARE(e->DBEdit30->text(), QString());
    QVERIFY(!e->CheckBox1->isChecked());
    QVERIFY(e->CheckBox2->isChecked());
    QVERIFY(ok(e));
    QVERIFY(rowsOf(f.c(), key, Randevu::TypeBirthday).isEmpty());
    const QList<Randevu::Row> anniversary = rowsOf(f.c(), key, Randevu::TypeAnniversary);
    QCOMPARE(anniversary.size(), 1);
    QCOMPARE(anniversary.first().rmdState, Randevu::ReminderSet);
    // The saved contact's BIRTHDAY column is null as well, not just its reminder row.
    QVERIFY(contactRow(f.c(), key).value("BIRTHDAY").isNull());
}

// After "9/1", one Backspace leaves "9/", which is still not empty. Two more empty the field, and
// the Remind box is then unticked at once, before any save. The birthday box stays enabled.
void TestEpafiCelebrations::emptiedDateUnticksAtOnce() {
    Fixture f;
    TForm3 *e = openEditor();
    QVERIFY(e);
    e->DBEdit31->setFocus();
    QTest::keyClicks(e->DBEdit31, QStringLiteral("9/1"));
    e->CheckBox2->setChecked(true);
    QTest::keyClick(e->DBEdit31, Qt::Key_Backspace);
    QVERIFY(e->CheckBox2->isChecked()); // not empty yet
    QTest::keyClick(e->DBEdit31, Qt::Key_Backspace);
    QTest::keyClick(e->DBEdit31, Qt::Key_Backspace);
    QVERIFY(!e->CheckBox2->isChecked());
    QVERIFY(e->CheckBox1->isEnabled());
}

// A 29 February birthday falls on 28 February in 2026, a common year. The subject and the stored
// BIRTHDAY both keep the 29th.
void TestEpafiCelebrations::leapDayBirthdayInACommonYear() {
    Fixture f;
    TForm3 *e = openEditor();
    QVERIFY(e);
    e->nameEdit->setText(QStringLiteral("Leap"));
    e->DBEdit30->setText(QStringLiteral("2/29/2000"));
    e->CheckBox1->setChecked(true);
    QVERIFY(ok(e));
    const qint64 key = Db::scalar(f.c(), QStringLiteral("SELECT AA FROM EPAFES")).toLongLong();
    const QList<Randevu::Row> rows = rowsOf(f.c(), key, Randevu::TypeBirthday);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().startDate.date(), QDate(2026, 2, 28));
    QCOMPARE(rows.first().subject, QStringLiteral("Birthday: 2/29/2000"));
    QCOMPARE(contactRow(f.c(), key).value("BIRTHDAY").toDate(), QDate(2000, 2, 29));
}

// The picker is hidden until MyRollOut1Button is pressed, and it opens sorted by name, ascending.
void TestEpafiCelebrations::pickerOrderAndHeaderDirections() {
    Fixture f;
    TForm3 *e = openEditor();
    QVERIFY(e);
    QVERIFY(e->VirtualStringTree1->isHidden());
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QVERIFY(e->nameDayListOpen());
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Close the list"));
    // By the names' bytes: "Άννα" (CE 86) before "Αννα" (CE 91).
    QCOMPARE(column(e->VirtualStringTree1, 0),
             (QStringList{"Άννα", "Αννα", "Ζωή", "Ιωάννα", "Νίκος", "Νίκος"}));
    QCOMPARE(column(e->VirtualStringTree1, 1).first(), QStringLiteral("25 July"));
    QHeaderView *header = e->VirtualStringTree1->header();
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // The first click on "Date" sorts descending, the next ascending.
    clickHeader(e->VirtualStringTree1, 1);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Dates sort by month and day, so both Νίκος rows appear, at opposite ends of the list.
    QCOMPARE(column(e->VirtualStringTree1, 1),
             (QStringList{"6 December", "26 July", "25 July", "24 June", "2 May", "9 February"}));
    clickHeader(e->VirtualStringTree1, 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Ascending by date, the names run 9 Feb, 2 May, 24 Jun, 25 Jul, 26 Jul, 6 Dec.
    QCOMPARE(column(e->VirtualStringTree1, 0), (QStringList{"Νίκος", "Ζωή", "Ιωάννα", "Άννα", "Αννα", "Νίκος"}));
    // Another column: the direction is reversed too.
    clickHeader(e->VirtualStringTree1, 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(column(e->VirtualStringTree1, 0).first(), QStringLiteral("Νίκος"));

    // Closed and opened again: by name, ascending.
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(column(e->VirtualStringTree1, 0).first(), QStringLiteral("Άννα"));
}

// Opening and closing with no row chosen returns the button to its prompt. Choosing a row closes
// the list and shows the name with its US short date.
void TestEpafiCelebrations::pickerCollapsesWithoutAChoice() {
    Fixture f;
    TForm3 *e = openEditor();
    QVERIFY(e);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QVERIFY(!e->nameDayListOpen());
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Press to select"));

    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    clickRow(e->VirtualStringTree1, QStringLiteral("Ζωή"), QStringLiteral("2 May"));
    QVERIFY(!e->nameDayListOpen());
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Ζωή - 5/2/2026"));
    // Opened again, the choice stays; closed without another, it is still there.
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Ζωή - 5/2/2026"));
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Ζωή - 5/2/2026"));
}

// Each row names the picker row to click, by name and shown date, and the date the save should
// store.
void TestEpafiCelebrations::chosenRowKeepsItsOwnDate_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDate>("date");
    // Found again by a letter-case-blind substring, Άννα would take the later Ιωάννα line, and the first Νίκος
    // the last one.
    QTest::newRow("anna-before-ioanna") << QStringLiteral("Άννα") << "25 July" << QDate(2026, 7, 25);
    QTest::newRow("first-of-two-dates") << QStringLiteral("Νίκος") << "6 December" << QDate(2026, 12, 6);
    QTest::newRow("second-of-two-dates") << QStringLiteral("Νίκος") << "9 February" << QDate(2026, 2, 9);
}

// The chosen row's own date goes into NAMEDAYDATE and into the name-day row's start and reminder
// times, all at midnight.
void TestEpafiCelebrations::chosenRowKeepsItsOwnDate() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QDate, date);
    Fixture f;
    TForm3 *e = openEditor();
    QVERIFY(e);
    e->nameEdit->setText(QStringLiteral("Contact"));
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    clickRow(e->VirtualStringTree1, name, shown);
    e->CheckBox3->setChecked(true);
    QVERIFY(ok(e));

    const qint64 key = Db::scalar(f.c(), QStringLiteral("SELECT AA FROM EPAFES")).toLongLong();
    const QVariantMap contact = contactRow(f.c(), key);
    QCOMPARE(contact.value("NAMEDAY").toString(), name);
    QCOMPARE(contact.value("NAMEDAYDATE").toDate(), date);
    const QList<Randevu::Row> rows = rowsOf(f.c(), key, Randevu::TypeNameDay);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().startDate, date.startOfDay());
    QCOMPARE(rows.first().rmdTime, date.startOfDay());
    QCOMPARE(rows.first().rmdState, Randevu::ReminderSet);
    QCOMPARE(rows.first().subject, QStringLiteral("Name-day: ") + Dates::formatShortDate(date));
}

// The picked name day and the typed birthday are both dropped on Cancel: no NAMEDAY value and not
// one RANDEVU row.
void TestEpafiCelebrations::cancelStoresNothing() {
    qint64 key = 0;
    Fixture f([&](const QString &c) { key = addContact(c, {{"ONOMA", "Maria"}}); });
    TForm3 *e = openEditor(key);
    QVERIFY(e);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    clickRow(e->VirtualStringTree1, QStringLiteral("Ζωή"), QStringLiteral("2 May"));
    e->DBEdit30->setText(QStringLiteral("1/1/1990"));
    QPointer<TForm3> guard(e);
    QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    QVERIFY(contactRow(f.c(), key).value("NAMEDAY").isNull());
    QCOMPARE(Db::scalar(f.c(), QStringLiteral("SELECT COUNT(*) FROM RANDEVU")).toInt(), 0);

    // Cancel with the list open collapses it.
    e = openEditor(key);
    QVERIFY(e);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    // Cancel pressed while the picker is open hides the tree and resets the button text.
    e->CancelButtonClick();
    QVERIFY(e->VirtualStringTree1->isHidden());
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Press to select"));
}

// The stored name day is shown as "day month, weekday" rather than in the picker's choice format.
void TestEpafiCelebrations::storedNameDayKeptAsStored() {
    qint64 key = 0;
    Fixture f([&](const QString &c) {
        key = addContact(c, {{"ONOMA", "Nikos"}, {"NAMEDAY", "Νίκος"}, {"NAMEDAYDATE", QDate(2026, 12, 6)}});
    });
    TForm3 *e = openEditor(key);
    QVERIFY(e);
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Νίκος - 6 December, Sun."));
    e->CheckBox3->setChecked(true);
    QVERIFY(ok(e));
    // The list's last Νίκος line (9 February) does not move the stored date.
    QCOMPARE(contactRow(f.c(), key).value("NAMEDAYDATE").toDate(), QDate(2026, 12, 6));
    const QList<Randevu::Row> rows = rowsOf(f.c(), key, Randevu::TypeNameDay);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().startDate.date(), QDate(2026, 12, 6));
    QCOMPARE(rows.first().rmdState, Randevu::ReminderSet);

    // Saved again with Remind off: the same row, updated.
    e = openEditor(key);
    QVERIFY(e);
    QVERIFY(e->CheckBox3->isChecked());
    e->CheckBox3->setChecked(false);
    QVERIFY(ok(e));
    const QList<Randevu::Row> again = rowsOf(f.c(), key, Randevu::TypeNameDay);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().appAa, rows.first().appAa);
    QCOMPARE(again.first().rmdState, Randevu::ReminderNotSet);
}

// A stored name with no date takes its date from the exact line "Άννα" (25 July), not from "Αννα"
// (26 July) or "Ιωάννα" (24 June).
void TestEpafiCelebrations::storedNameWithoutADateLookedUpExactly() {
    qint64 key = 0;
    Fixture f([&](const QString &c) { key = addContact(c, {{"ONOMA", "Anna"}, {"NAMEDAY", "Άννα"}}); });
    TForm3 *e = openEditor(key);
    QVERIFY(e);
    QVERIFY(ok(e));
    QCOMPARE(contactRow(f.c(), key).value("NAMEDAYDATE").toDate(), QDate(2026, 7, 25));
    QCOMPARE(rowsOf(f.c(), key, Randevu::TypeNameDay).first().startDate.date(), QDate(2026, 7, 25));
}

void TestEpafiCelebrations::clearedStoredNameDayRemoved() {
    qint64 key = 0;
    Fixture f([&](const QString &c) {
        key = addContact(c, {{"ONOMA", "Zoi"}, {"NAMEDAY", "Ζωή"}, {"NAMEDAYDATE", QDate(2026, 5, 2)}});
        // The name-day row is inserted with raw SQL and a set reminder state, which is why the
        // editor opens with CheckBox3 ticked.
        Db::exec(c, "INSERT INTO RANDEVU (TYPE, CONTCODE, RMDSTATE, STARTDATE) VALUES ('ND', :K, 'ISSET', :D)",
                 {{"K", key}, {"D", QDateTime(QDate(2026, 5, 2), QTime(0, 0))}});
    });
    TForm3 *e = openEditor(key);
    QVERIFY(e);
    QVERIFY(e->CheckBox3->isChecked());
    // SpeedButton4 unticks Remind, flags the name day as cleared and resets the button. The save
    // then nulls both columns and deletes the row.
    QTest::mouseClick(e->SpeedButton4, Qt::LeftButton);
    QVERIFY(!e->CheckBox3->isChecked());
    QVERIFY(e->NameDayCleared());
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Press to select"));
    QVERIFY(ok(e));
    const QVariantMap contact = contactRow(f.c(), key);
    QVERIFY(contact.value("NAMEDAY").isNull());
    QVERIFY(contact.value("NAMEDAYDATE").isNull());
    QVERIFY(rowsOf(f.c(), key, Randevu::TypeNameDay).isEmpty());
}

// Either the name appears in no line of the list, or the list file does not exist although the
// name is in the default list.
void TestEpafiCelebrations::failingNameDayStoresNothing_data() {
    QTest::addColumn<QString>("nameDay");
    QTest::addColumn<bool>("listPresent");
    QTest::newRow("name-in-no-line") << QStringLiteral("Χαράλαμπος") << true;
    QTest::newRow("list-missing") << QStringLiteral("Άννα") << false;
}

// The name-day lookup fails during the save. The contact keeps its old name and no birthday, and
// no RANDEVU row is written, so the rename, the birthday and its reminder all roll back together.
// The edited text stays in the still-open window.
void TestEpafiCelebrations::failingNameDayStoresNothing() {
    QFETCH(QString, nameDay);
    QFETCH(bool, listPresent);
    qint64 key = 0;
    Fixture f([&](const QString &c) { key = addContact(c, {{"ONOMA", "Before"}, {"NAMEDAY", nameDay}}); },
              listPresent ? defaultList : QByteArray());
    TForm3 *e = openEditor(key);
    QVERIFY(e);
    e->nameEdit->setText(QStringLiteral("After"));
    e->DBEdit30->setText(QStringLiteral("3/14/1980"));
    e->CheckBox1->setChecked(true);
    QVERIFY(!ok(e)); // the window stays open
    QCOMPARE(f.asked().size(), 1);
    QCOMPARE(f.asked().first().kind, Prompts::Kind::Error);
    QCOMPARE(contactRow(f.c(), key).value("ONOMA").toString(), QStringLiteral("Before"));
    QVERIFY(contactRow(f.c(), key).value("BIRTHDAY").isNull());
    QCOMPARE(Db::scalar(f.c(), QStringLiteral("SELECT COUNT(*) FROM RANDEVU")).toInt(), 0);
    QCOMPARE(e->nameEdit->text(), QStringLiteral("After"));
}

void TestEpafiCelebrations::unreadableLinesGiveOneMessage() {
    // This list has no byte-order mark and LF line ends. One line has an impossible date and one
    // has none at all; both are dropped, and only one message is raised for the two of them.
    Fixture f({}, "Άννα=2026-07-25\nΖωή=32/13/2026\nΙωάννα=\nΝίκος=2026-12-06\n");
    TForm3 *e = openEditor();
    QVERIFY(e);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QCOMPARE(f.asked().size(), 1);
    QCOMPARE(f.asked().first().text, TMyThread6::DateErrorText);
    QCOMPARE(column(e->VirtualStringTree1, 0), (QStringList{"Άννα", "Νίκος"}));
}

// With no list file, opening the picker raises one error but still opens the list, empty. Closing
// it restores the prompt text.
void TestEpafiCelebrations::missingListOnExpanding() {
    Fixture f({}, QByteArray());
    TForm3 *e = openEditor();
    QVERIFY(e);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QCOMPARE(f.asked().size(), 1);
    QCOMPARE(f.asked().first().kind, Prompts::Kind::Error);
    QVERIFY(e->nameDayListOpen());
    QCOMPARE(e->VirtualStringTree1->topLevelItemCount(), 0);
    QTest::mouseClick(e->MyRollOut1Button, Qt::LeftButton);
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Press to select"));
}

// QTEST_MAIN supplies the application object and runs every slot in order.
QTEST_MAIN(TestEpafiCelebrations)
#include "tst_epafi_celebrations.moc"
