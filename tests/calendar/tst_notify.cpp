// The reminder window as the main window's scan shows it, on a real database file with a fixed clock: its
// look by the row's kind, the enabling of its boxes, the snooze as stored, an unreadable snooze, the amount
// and unit kept between reminders, the close box, the contact and entry buttons (which open windows that
// take input while the reminder waits), an exit under way, and the row's sound on a real sound stack.

#include "app/addr.h"
#include "app/gradbutton.h"
#include "app/localization.h"
#include "calendar/notify.h"
#include "calendar/openperiodic.h"
#include "calendar/randevu.h"
#include "calendar/randevustore.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "data/database.h"
#include "nullsoundsink.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/soundplayer.h"
#include "platform/threads.h"
#include "startupwindows.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Randevu;

namespace {

// The fixed clock of every test, set in init: rows are inserted with a reminder at 10:00 on the
// same day, so all of them are due at a scan. The 30 seconds show how snoozes lose seconds: "after
// 0 minutes" is stored as 10:00, which is not later than this clock, so that row is due again at
// once.
const QDateTime kNow(QDate(2025, 6, 2), QTime(10, 0, 30));

// Builds a June 2025 date and time with zero seconds: on(2, 10, 15) is 2 June at 10:15, the start
// that insert gives every row.
QDateTime on(int day, int h, int n) {
    return QDateTime(QDate(2025, 6, day), QTime(h, n));
}

// Answers the reminder windows of a scan in turn, from the event loop the scan waits in: each answer runs once
// its window shows and must close it (OK or the close box).
class Answers : public QObject {
public:
    using Answer = std::function<void(TForm13 &)>;
    // The poll runs every 10 ms. It fires inside the event loop that Timer2Timer waits in, so
    // answers run while the scan is still under way. A tick does nothing until the reminder window
    // is visible and an answer is left. When both hold, it takes the first answer, so answers are
    // used in the order the windows show.
    explicit Answers(QList<Answer> answers) : m_answers(std::move(answers)) {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_answers.isEmpty() || !Form13->isVisible())
                return;
            // Counted before the answer runs, so a window whose checks fail still counts towards
            // the number that scan compares.
            ++shown;
            // A failing QCOMPARE or QVERIFY returns only from this lambda, so control comes back
            // here and the visibility check below can still close the window.
            m_answers.takeFirst()(*Form13);
            // A failed check inside an answer must not leave the scan waiting.
            if (Form13->isVisible())
                Form13->reject();
        });
        m_poll.start();
    }
    // How many windows this object has answered; scan compares it with the expected count after
    // Timer2Timer returns.
    int shown = 0;

private:
    // One answer per window, taken from the front; answers left over when the scan ends are never
    // run.
    QList<Answer> m_answers;
    // Owned by the object, so polling stops when an Answers made for one scan goes out of scope.
    QTimer m_poll;
};

// Clicks the window's "&OK" button, which stores the chosen snooze: snoozeStored shows the row
// moving to ReminderRemitted with the chosen due time.
void ok(TForm13 &w) {
    w.BitBtn1->click();
}
// Closes the window as its close box does. closeBoxBringsItBackAtTheNextScan shows that the row
// keeps ReminderSet and its time, so it is due again at the next scan.
void closeBox(TForm13 &w) {
    w.close();
}

// Lists the combo box items in order, so whole unit and hour lists can be compared in one
// QCOMPARE.
QStringList texts(const QComboBox *box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Finds the visible entry windows that the entry button opened, leaving out the shared Form11 made
// in init. cleanup deletes the ones found.
QList<TForm11 *> editors() {
    QList<TForm11 *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TForm11 *>(w); f && f != Form11 && f->isVisible())
            out << f;
    return out;
}

} // namespace

// Each test runs against its own database file, a fixed clock, English texts and freshly created
// windows, all set up by init and torn down by cleanup.
class TestNotify : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lookByKind_data();
    void lookByKind();
    void deleteBoxBackAfterABirthday();
    void boxesEnabled_data();
    void boxesEnabled();
    void snoozeStored_data();
    void snoozeStored();
    void unreadableSnooze();
    void amountAndUnitKeptAcrossLanguages();
    void closeBoxBringsItBackAtTheNextScan();
    void contactButtonOpensTheRowsContact_data();
    void contactButtonOpensTheRowsContact();
    void entryButtonOpensTheEntry_data();
    void entryButtonOpensTheEntry();
    void exitUnderWayClosesTheWindow();
    void soundOfTheRow();

private:
    // Stores one row of the given kind that is due at kNow and returns its key. contact chooses
    // the contact for kinds other than tasks.
    qint64 insert(const QString &type, const QString &subject = QStringLiteral("Review"),
                  std::optional<qint64> contact = std::nullopt);
    // Reads the row back through a new store on the test's connection. The optional is
    // dereferenced, so the key must still be stored.
    Row stored(qint64 key) const { return *RandevuStore(m_db->connectionName()).row(key); }
    // Runs one scan with the given answers. It then checks how many windows showed, that the
    // reminder window is hidden and that the scan's timer is running again.
    void scan(QList<Answers::Answer> answers, int expectShown);

    // A new database is made per test in init and dropped in cleanup.
    std::unique_ptr<TestDb> m_db;
    // Collects the texts of the messages shown during a test; the tests read them with texts()
    // instead of a user answering.
    std::unique_ptr<Prompts::Script> m_prompts;
    // The key of the contact that init stores; rows from insert use it unless another contact is
    // passed.
    qint64 m_contact = 0;
};

// Set once for the whole run. With this locale the start 2 June 2025 10:15 shows as "2/6/2025
// 10:15", and the typed-date prompt writes its date as "03/06/2025".
void TestNotify::initTestCase() {
    // Windows show dates as this locale writes them.
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestNotify::cleanupTestCase() {
    Dates::resetLocale();
}

// Each step undoes something an earlier test could have left: exitUnderWayClosesTheWindow stores 2
// in the exit state, and amountAndUnitKeptAcrossLanguages loads Greek. The clock is fixed before
// any row is written.
void TestNotify::init() {
    AppExitState.store(0);
    L10n::resetToEnglish();
    Clock::setFixed(kNow);
    // The database and its folders must exist before the contact is inserted and before the
    // windows are made.
    m_db = std::make_unique<TestDb>();
    m_db->dirs().createFolders();
    // The name holds "&" so the tests can check that the reminder window shows it as text and not
    // as a shortcut.
    m_contact = ContactStore(m_db->connectionName()).insertContact({{"ONOMA", QStringLiteral("Μαρία & Γιώργος")}});
    m_prompts = std::make_unique<Prompts::Script>();
    // The startup windows include Form2, whose Timer2Timer is the scan. The contact editor is
    // enabled so the contact button has editors to open.
    createStartupWindows({.contactEditor = true});
    createForm(Form10);
    createForm(Form11);
    // Form10 is the question that entryButtonOpensTheEntry answers, Form11 is the shared window
    // left out by editors(), and Form13 is the reminder window that Answers watches.
    createForm(Form13);
}

// Tears down in roughly the reverse order of init. The extra entry windows go first and the
// globals are set to null after deletion, so no later test reaches a deleted window.
void TestNotify::cleanup() {
    for (TForm11 *w : editors())
        delete w;
    delete Form13;
    Form13 = nullptr;
    delete Form11;
    Form11 = nullptr;
    delete Form10;
    Form10 = nullptr;
    destroyStartupWindows();
    m_prompts.reset();
    m_db.reset();
    // An invalid QDateTime puts the clock back to the real time for whatever runs next.
    Clock::setFixed(QDateTime());
    L10n::resetToEnglish();
    AppExitState.store(0);
}

// Builds a row that starts at 10:15 and ends at 10:30 on 2 June, with the reminder set for 10:00
// on that day, so it is due at the 10:00:30 scan. A task gets no contact. Other kinds get the
// given contact, or the fixture's when none is passed, under the fixture's name.
qint64 TestNotify::insert(const QString &type, const QString &subject, std::optional<qint64> contact) {
    Row r;
    r.type = type;
    if (type != TypeTask) {
        r.contCode = contact.value_or(m_contact);
        r.contName = QStringLiteral("Μαρία & Γιώργος");
    }
    r.subject = subject;
    r.startDate = on(2, 10, 15);
    r.endDate = on(2, 10, 30);
    // The seconds make the creation time show as "5/1/2025 09:00:12" in the hidden Label6 checked
    // by lookByKind.
    r.creTime = QDateTime(QDate(2025, 5, 1), QTime(9, 0, 12));
    r.sn = 1;
    r.rmdState = ReminderSet;
    r.rmdTime = on(2, 10, 0);
    // The key that insertEntry returns is the APP_AA used by the UPDATE below and by stored().
    const qint64 key = RandevuStore(m_db->connectionName()).insertEntry(r);
    // The editor's insert writes appointments and tasks; a celebration row keeps its kind and contact.
    if (isCelebration(type))
        (void)Db::exec(m_db->connectionName(),
                       "UPDATE RANDEVU SET TYPE = :T, CONTCODE = :C, CONTNAME = :N WHERE APP_AA = :K",
                       {{"T", type}, {"C", *r.contCode}, {"N", r.contName}, {"K", key}});
    // The UPDATE runs only for celebrations, so it only has to restore the kind, the contact code
    // and the contact name.
    return key;
}

// Timer2Timer returns only after the due reminders have been answered. The Answers object lives
// for exactly that call.
void TestNotify::scan(QList<Answers::Answer> answers, int expectShown) {
    Answers answering(std::move(answers));
    Form2->Timer2Timer();
    // A scan that waits on a window nobody answers would hang, so the count guards both ways: too
    // few windows fail here and leftover answers go unused.
    QCOMPARE(answering.shown, expectShown);
    QVERIFY(!Form13->isVisible());
    QVERIFY(Form2->Timer2->isActive());
}

// Five kinds. Celebrations hide the subject button and the delete box and put the kind into the
// subject label, while a task hides the contact line. An empty string in the last two columns
// means the control must be hidden.
void TestNotify::lookByKind_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("contactLine");
    QTest::addColumn<QString>("subjectLabel");
    QTest::addColumn<QString>("subjectButton"); // empty: hidden
    QTest::addColumn<QString>("deleteBox");     // empty: hidden
    QTest::newRow("appointment") << TypeAppointment << "Melvaro - Reminder for a scheduled Appointment" << true
                                 << "subject:"
                                 << "Q&A with R&D"
                                 << "Delete this appointment";
    QTest::newRow("task") << TypeTask << "Melvaro - Reminder for a scheduled Task" << false << "subject:"
                          << "Q&A with R&D"
                          << "Delete this task";
    QTest::newRow("birthday") << TypeBirthday << "Melvaro - Reminder for a Birthday" << true << "subject: Birthday:"
                              << ""
                              << "";
    QTest::newRow("anniversary") << TypeAnniversary << "Melvaro - Reminder for an Anniversary" << true
                                 << "subject: Anniversary:"
                                 << ""
                                 << "";
    QTest::newRow("name day") << TypeNameDay << "Melvaro - Reminder for a Nameday" << true << "subject: Name-day:"
                              << ""
                              << "";
}

void TestNotify::lookByKind() {
    QFETCH(QString, type);
    QFETCH(QString, title);
    QFETCH(bool, contactLine);
    QFETCH(QString, subjectLabel);
    QFETCH(QString, subjectButton);
    QFETCH(QString, deleteBox);
    // The subject holds two "&" characters, so the subject button's text and its empty shortcut
    // show that neither was taken for a mnemonic.
    const qint64 key = insert(type, QStringLiteral("Q&A with R&D"));
    scan({[&](TForm13 &w) {
             QCOMPARE(w.windowTitle(), title);
             QCOMPARE(w.Label5->text(), QStringLiteral("Date/time:"));
             // Label1 shows the row's start date (2 June) and time, not the reminder time of
             // 10:00.
             QCOMPARE(w.Label1->text(), QStringLiteral("2/6/2025 10:15"));
             QCOMPARE(w.Label3->isVisible(), contactLine);
             QCOMPARE(w.GradButton1->isVisible(), contactLine);
             if (contactLine) {
                 QCOMPARE(w.Label3->text(), QStringLiteral("contact name:"));
                 // As it stands: no "&" taken for a shortcut.
                 QCOMPARE(w.GradButton1->text(), QStringLiteral("Μαρία & Γιώργος"));
                 QVERIFY(w.GradButton1->shortcut().isEmpty());
             }
             QCOMPARE(w.Label4->text(), subjectLabel);
             QCOMPARE(w.GradButton2->isVisible(), !subjectButton.isEmpty());
             if (!subjectButton.isEmpty()) {
                 QCOMPARE(w.GradButton2->text(), subjectButton);
                 QVERIFY(w.GradButton2->shortcut().isEmpty());
             }
             QCOMPARE(w.CheckBox2->isVisible(), !deleteBox.isEmpty());
             if (!deleteBox.isEmpty()) {
                 QCOMPARE(w.CheckBox2->text(), deleteBox);
                 // Only rows with the delete box visible are checked for the hidden creation-time
                 // and key labels, which carry the row's identity.
                 QCOMPARE(w.Label6->text(), QStringLiteral("5/1/2025 09:00:12"));
                 QCOMPARE(w.Label7->text(), QString::number(key));
             }
             QVERIFY(!w.Label6->isVisible() && !w.Label7->isVisible());
             QCOMPARE(w.CheckBox1->text(), QStringLiteral("Cancel the reminder"));
             QCOMPARE(w.Label2->text(), QStringLiteral("Repeat reminder:"));
             QCOMPARE(w.RadioButton1->text(), QStringLiteral("after"));
             QCOMPARE(w.RadioButton2->text(), QStringLiteral("at"));
             QCOMPARE(texts(w.ComboBox1), (QStringList{"Minutes", "Hours", "Days", "Weeks"}));
             const QStringList hours = texts(w.ComboBox2);
             // Quarter hours from 08:00 to 20:45 give (20:45 − 08:00) / 15 minutes + 1 = 51 + 1 =
             // 52 entries.
             QCOMPARE(hours.size(), 52);
             QCOMPARE(hours.first(), QStringLiteral("08:00"));
             QCOMPARE(hours.last(), QStringLiteral("20:45"));
             QCOMPARE(w.BitBtn1->text(), QStringLiteral("&OK"));
             QVERIFY(w.BitBtn1->isDefault());
             // Fixed in size, centred on the screen, and modal to nothing.
             QCOMPARE(w.minimumSize(), w.maximumSize());
             const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
             // The test compares only the horizontal centre, within 20 pixels, against the primary
             // screen's available area.
             QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) < 20);
             QCOMPARE(w.windowModality(), Qt::NonModal);
             // No modal widget is active, so other windows take input while the reminder is shown.
             QCOMPARE(QApplication::activeModalWidget(), nullptr);
             closeBox(w);
         }},
         1);
    // Showing and closing the window raised no message.
    QCOMPARE(m_prompts->texts(), QStringList());
}

// The birthday window hides the delete box and the subject button; the appointment window shown
// after it in the same scan must show them again. Both are snoozed with the default ten minutes:
// 10:00:30 plus 10 minutes is 10:10:30, stored as 10:10.
void TestNotify::deleteBoxBackAfterABirthday() {
    const qint64 birth = insert(TypeBirthday, "Birthday: 4/4/1990");
    const qint64 app = insert(TypeAppointment);
    QList<std::pair<QString, bool>> seen;
    const auto look = [&seen](TForm13 &w) {
        // Records the title and whether both celebration-hidden controls are visible, taken before
        // OK closes the window.
        seen.push_back({w.windowTitle(), w.CheckBox2->isVisible() && w.GradButton2->isVisible()});
        ok(w);
    };
    // Both snoozed with the default ten minutes; the second window after the first was answered.
    scan({look, look}, 2);
    QCOMPARE(seen.size(), 2);
    QVERIFY(!seen[0].second);
    QVERIFY(seen[1].second);
    QVERIFY(seen[1].first.contains("Appointment"));
    QCOMPARE(stored(birth).rmdTime, on(2, 10, 10));
    QCOMPARE(stored(app).rmdTime, on(2, 10, 10));
}

// The steps are object names clicked in order. The names in the disabled column must follow the
// order of the loop in boxesEnabled, because the lists are compared as they stand.
void TestNotify::boxesEnabled_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QString>("chosen"); // the chosen radio button, empty for none
    QTest::newRow("as shown") << QStringList() << QStringList{"DateEdit1", "ComboBox2"} << "RadioButton1";
    QTest::newRow("at chosen") << QStringList{"RadioButton2"} << QStringList{"SpinEdit1", "ComboBox1"}
                               << "RadioButton2";
    QTest::newRow("after chosen again") << QStringList{"RadioButton2", "RadioButton1"}
                                        << QStringList{"DateEdit1", "ComboBox2"} << "RadioButton1";
    QTest::newRow("cancel ticked") << QStringList{"CheckBox1"}
                                   << QStringList{"Label2",    "SpinEdit1",    "ComboBox1",   "DateEdit1",
                                                  "ComboBox2", "RadioButton1", "RadioButton2"}
                                   << "";
    // After cancel is ticked and then unticked, everything is enabled again but neither radio
    // button is checked.
    QTest::newRow("cancel ticked and unticked") << QStringList{"CheckBox1", "CheckBox1"} << QStringList() << "";
    // Ticking delete disables cancel and the snooze controls, but leaves both radio buttons
    // enabled, with "after" still chosen.
    QTest::newRow("delete ticked") << QStringList{"CheckBox2"} << QStringList{"CheckBox1", "Label2",    "SpinEdit1",
                                                                              "ComboBox1", "DateEdit1", "ComboBox2"}
                                   << "RadioButton1";
    QTest::newRow("delete ticked and unticked")
        << QStringList{"CheckBox2", "CheckBox2"} << QStringList{"DateEdit1", "ComboBox2"} << "RadioButton1";
}

void TestNotify::boxesEnabled() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, disabled);
    QFETCH(QString, chosen);
    const qint64 key = insert(TypeAppointment);
    // The window opens with both boxes unticked before any step is clicked.
    scan({[&](TForm13 &w) {
             QVERIFY(!w.CheckBox1->isChecked() && !w.CheckBox2->isChecked());
             // findChild is dereferenced directly, so each step must name a clickable child of the
             // window.
             for (const QString &step : steps)
                 w.findChild<QAbstractButton *>(step)->click();
             QStringList off;
             for (const char *name : {"CheckBox1", "Label2", "SpinEdit1", "ComboBox1", "DateEdit1", "ComboBox2",
                                      "RadioButton1", "RadioButton2"})
                 if (!w.findChild<QWidget *>(name)->isEnabled())
                     off << QString::fromLatin1(name);
             QCOMPARE(off, disabled);
             QString on;
             for (QRadioButton *r : {w.RadioButton1, w.RadioButton2})
                 if (r->isChecked())
                     on = r->objectName();
             QCOMPARE(on, chosen);
             closeBox(w);
         }},
         1);
    // Closing with the close box stores nothing, whatever was ticked: the row is still
    // ReminderSet.
    QCOMPARE(stored(key).rmdState, ReminderSet);
}

// The unit is an index into the list "Minutes", "Hours", "Days", "Weeks". A valid date selects
// "at" mode, which ignores the amount. With the clock at 10:00:30, 90 minutes give 11:30, 2 hours
// give 12:00, 3 days give 5 June at 10:00 and 1 week gives 9 June at 10:00.
void TestNotify::snoozeStored_data() {
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QDate>("date"); // "at": the date and time chosen
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("due");
    // The clock stands at 10:00:30.
    QTest::newRow("after 0 minutes: this minute") << 0 << 0 << QDate() << QString() << on(2, 10, 0);
    QTest::newRow("after 90 minutes") << 90 << 0 << QDate() << QString() << on(2, 11, 30);
    QTest::newRow("after 2 hours") << 2 << 1 << QDate() << QString() << on(2, 12, 0);
    QTest::newRow("after 3 days") << 3 << 2 << QDate() << QString() << on(5, 10, 0);
    QTest::newRow("after 1 week") << 1 << 3 << QDate() << QString() << on(9, 10, 0);
    QTest::newRow("at a listed quarter hour") << 10 << 0 << QDate(2025, 6, 3) << "08:45" << on(3, 8, 45);
    // "7:05" is not among the listed quarter hours, which start at 08:00, so it goes in as typed
    // text and is stored as 07:05 on 4 June.
    QTest::newRow("at a typed time") << 10 << 0 << QDate(2025, 6, 4) << "7:05" << on(4, 7, 5);
}

void TestNotify::snoozeStored() {
    QFETCH(int, amount);
    QFETCH(int, unit);
    QFETCH(QDate, date);
    QFETCH(QString, time);
    QFETCH(QDateTime, due);
    const qint64 key = insert(TypeAppointment);
    // A second due row. It must stay ReminderSet, which shows that the snooze changed only the row
    // answered with OK.
    const qint64 other = insert(TypeTask);
    // The appointment was inserted first and gets the snooze answer; the second window, the task,
    // is closed with the close box.
    scan({[&](TForm13 &w) {
              w.ComboBox1->setCurrentIndex(unit);
              w.SpinEdit1->setValue(amount);
              if (date.isValid()) {
                  w.RadioButton2->click();
                  w.DateEdit1->setDate(date);
                  // A listed time is chosen by index and any other time is typed; both paths must
                  // give the same stored due time.
                  const int listed = w.ComboBox2->findText(time);
                  if (listed >= 0)
                      w.ComboBox2->setCurrentIndex(listed);
                  else
                      w.ComboBox2->setEditText(time);
              } else {
                  // In "after" mode the date and hour boxes already show the due time computed
                  // from the amount and unit, for example 2 June and "11:30" for 90 minutes.
                  QCOMPARE(w.DateEdit1->date(), due.date());
                  QCOMPARE(w.ComboBox2->currentText(), due.time().toString("HH:mm"));
              }
              ok(w);
          },
          closeBox},
         2);
    const Row snoozed = stored(key);
    // OK with a snooze stores the new time and marks the row remitted.
    QCOMPARE(snoozed.rmdState, ReminderRemitted);
    QCOMPARE(snoozed.rmdTime, due);
    QCOMPARE(stored(other).rmdState, ReminderSet);
    // A valid snooze raises no message.
    QCOMPARE(m_prompts->texts(), QStringList());
    // Snoozed to this minute, it is due again at the next scan.
    scan({closeBox, closeBox}, due <= kNow ? 2 : 1);
}

// An "at" time that cannot be read is refused with a message naming the date and the typed text.
// The row keeps its state and reminder time and is due again at the next scan.
void TestNotify::unreadableSnooze() {
    const qint64 key = insert(TypeAppointment);
    scan({[](TForm13 &w) {
             w.RadioButton2->click();
             w.DateEdit1->setDate(QDate(2025, 6, 3));
             // Typed into the editable hour box, so the text is not one of the listed hours.
             w.ComboBox2->setEditText(QStringLiteral("7:5x"));
             ok(w);
         }},
         1);
    // The date in the message is written with two-digit day and month, followed by the hour text
    // exactly as typed.
    QCOMPARE(m_prompts->texts(), QStringList{"'03/06/2025 7:5x' is not a valid date and time"});
    QCOMPARE(stored(key).rmdState, ReminderSet);
    QCOMPARE(stored(key).rmdTime, on(2, 10, 0));
    scan({closeBox}, 1);
}

// The amount and unit chosen in one window carry over to the next window of the same scan, and to
// a later scan after the language changes. 25 hours from 10:00:30 on 2 June is 11:00:30 on 3 June,
// shown as 3 June and "11:00".
void TestNotify::amountAndUnitKeptAcrossLanguages() {
    (void)insert(TypeAppointment);
    (void)insert(TypeTask);
    scan({[](TForm13 &w) {
              w.ComboBox1->setCurrentIndex(1);
              w.SpinEdit1->setValue(25);
              closeBox(w);
          },
          [](TForm13 &w) {
              QCOMPARE(w.SpinEdit1->value(), 25);
              QCOMPARE(w.ComboBox1->currentIndex(), 1);
              closeBox(w);
          }},
         2);
    // Loading Greek changes the unit texts that the next windows build.
    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    const QString hours = L10n::str(L10n::Key::form13combobox1item1);
    // Makes sure the translated unit differs from the English one, so the currentText check below
    // can tell the languages apart.
    QVERIFY(hours != QStringLiteral("Hours"));
    // The unit texts come anew in the language of the moment; the unit and its snooze time stay.
    scan({[&hours](TForm13 &w) {
              QCOMPARE(w.ComboBox1->currentIndex(), 1);
              QCOMPARE(w.ComboBox1->currentText(), hours);
              // The "at" boxes still show the due time computed from 25 hours, although the unit
              // texts were rebuilt in the new language.
              QCOMPARE(w.DateEdit1->date(), QDate(2025, 6, 3));
              QCOMPARE(w.ComboBox2->currentText(), QStringLiteral("11:00"));
              closeBox(w);
          },
          closeBox},
         2);
}

// Neither the close box nor Escape changes the row: it keeps ReminderSet and 10:00 and shows again
// at every later scan.
void TestNotify::closeBoxBringsItBackAtTheNextScan() {
    const qint64 key = insert(TypeAppointment);
    scan({closeBox}, 1);
    const Row after = stored(key);
    QCOMPARE(after.rmdState, ReminderSet);
    QCOMPARE(after.rmdTime, on(2, 10, 0));
    scan({closeBox}, 1);
    // Escape closes it as the close box does.
    scan({[](TForm13 &w) { QTest::keyClick(&w, Qt::Key_Escape); }}, 1);
    QCOMPARE(stored(key).rmdState, ReminderSet);
}

// The row names a contact that shares its name with another contact, or whose name changed after
// the row was stored; in both cases the button must open the contact by key.
void TestNotify::contactButtonOpensTheRowsContact_data() {
    QTest::addColumn<bool>("renamed");
    QTest::newRow("two contacts of the row's name") << false;
    QTest::newRow("the contact renamed since") << true;
}

void TestNotify::contactButtonOpensTheRowsContact() {
    QFETCH(bool, renamed);
    ContactStore contacts(m_db->connectionName());
    // The first of the name is the fixture's contact; the row belongs to the second.
    const qint64 second = contacts.insertContact({{"ONOMA", QStringLiteral("Μαρία & Γιώργος")}});
    // Only the second contact is renamed; the row keeps the contact name it was stored with.
    if (renamed)
        (void)Db::exec(m_db->connectionName(), "UPDATE EPAFES SET ONOMA = 'Μαρία Νέα' WHERE AA = :K", {{"K", second}});
    const qint64 key = insert(TypeAppointment, "Review", second);
    scan({[&](TForm13 &w) {
             // The button shows the name stored in the row, even when the contact has since been
             // renamed.
             QCOMPARE(w.GradButton1->text(), QStringLiteral("Μαρία & Γιώργος"));
             QTest::mouseClick(w.GradButton1, Qt::LeftButton);
             const QList<TForm3 *> open = openContactEditors();
             QCOMPARE(open.size(), 1);
             // The editor is for the row's contact key, not for the first contact found with that
             // name.
             QCOMPARE(open.first()->contactKey(), second);
             // The editor takes input while the reminder waits.
             QCOMPARE(QApplication::activeModalWidget(), nullptr);
             QVERIFY(w.isVisible());
             open.first()->close();
             ok(w);
         }},
         1);
    // OK after the editor was closed still stores the default snooze.
    QCOMPARE(stored(key).rmdState, ReminderRemitted);
}

// The entry button asks Form10's question only when the row belongs to a series.
void TestNotify::entryButtonOpensTheEntry_data() {
    QTest::addColumn<bool>("periodic");
    QTest::newRow("a single entry: no question") << false;
    QTest::newRow("an occurrence of a series: the question") << true;
}

void TestNotify::entryButtonOpensTheEntry() {
    QFETCH(bool, periodic);
    const qint64 key = insert(TypeAppointment, "Budget & plan");
    // The test database holds only this row, so the UPDATE without a WHERE clause turns exactly
    // that row into a daily series.
    if (periodic)
        (void)Db::exec(m_db->connectionName(), "UPDATE RANDEVU SET RECURR = :U, RECURRNMBR = 1, RECURRTIMES = 2",
                       {{"U", unitText(RecurrenceUnit::Day)}});
    bool asked = false;
    // Polls every 10 ms, through the scan's nested loops, and answers the question with Form10's
    // BitBtn1 if it shows. asked records that the question came.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&asked] {
        if (Form10->isVisible()) {
            asked = true;
            Form10->BitBtn1->click();
        }
    });
    watch.start(10);
    scan({[&](TForm13 &w) {
             QTest::mouseClick(w.GradButton2, Qt::LeftButton);
             // The entry window appears once its editing page has loaded, which can take up to 20
             // seconds.
             QTRY_COMPARE_WITH_TIMEOUT(editors().size(), 1, 20000);
             TForm11 *editor = editors().first();
             QCOMPARE(editor->Edit1->text(), QStringLiteral("Budget & plan"));
             QCOMPARE(QApplication::activeModalWidget(), nullptr);
             QVERIFY(editor->isEnabled());
             // Keys reach the entry window while the reminder window is still open and no modal
             // widget is active.
             QTest::keyClicks(editor->Edit1, QStringLiteral(" 2"));
             QCOMPARE(editor->Edit1->text(), QStringLiteral("Budget & plan 2"));
             // Closing the reminder does not close the entry window, which cleanup deletes later.
             closeBox(w);
         }},
         1);
    QCOMPARE(asked, periodic);
    // The typed text was never saved, so the stored subject is unchanged.
    QCOMPARE(stored(key).subject, QStringLiteral("Budget & plan"));
}

// Two rows are due but only one window shows. Once the exit state is set during the first answer,
// the scan goes no further, and the ticked delete is not carried out. Timer2Timer is called
// directly rather than through scan(), so the timer's state is not checked.
void TestNotify::exitUnderWayClosesTheWindow() {
    const qint64 key = insert(TypeAppointment);
    (void)insert(TypeTask);
    Answers answering({[](TForm13 &w) {
        w.CheckBox2->setChecked(true);
        // Set while the window is open, with neither OK nor the close box used.
        AppExitState.store(2);
    }});
    Form2->Timer2Timer();
    QCOMPARE(answering.shown, 1);
    QVERIFY(!Form13->isVisible());
    // The row survives even though its delete box was ticked.
    QVERIFY(RandevuStore(m_db->connectionName()).row(key).has_value());
}

// The sound file stored in the row is played on a real sound stack. If MELVARO_SOUND_OUTPUT is
// "none", no output is found; otherwise a NullSoundSink gives one, and the test is skipped when
// the sink cannot start. finished must come once in both cases, but started comes only when there
// is an output.
void TestNotify::soundOfTheRow() {
    const QByteArray mode = qgetenv("MELVARO_SOUND_OUTPUT");
    NullSoundSink sink;
    QTemporaryDir none;
    if (mode == "none") {
        // Points PulseAudio at a socket path inside an empty temporary directory, so no sound
        // server can be reached.
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + none.path() + QStringLiteral("/none")));
    } else if (!sink.start()) {
        QSKIP(qPrintable(sink.error()));
    }
    const bool output = mode != "none";
    // The player's view of whether there is an audio output must match the mode chosen above.
    QCOMPARE(EffectSoundPlayer::hasAudioOutput(), output);
    EffectSoundPlayer player;
    // The scan plays through this player; it is reset to null at the end, before the local player
    // is destroyed.
    Sound::setPlayer(&player);
    QSignalSpy started(&player, &EffectSoundPlayer::started);
    QSignalSpy finished(&player, &EffectSoundPlayer::finished);
    const QString wav = Paths::programFile(QStringLiteral("notify.wav"));
    // The row's RMDSND is set to the program's notify.wav, which the finished signal must name.
    const qint64 key = insert(TypeAppointment);
    (void)Db::exec(m_db->connectionName(), "UPDATE RANDEVU SET RMDSND = :S WHERE APP_AA = :K",
                   {{"S", wav}, {"K", key}});
    // The window comes without waiting for the sound's end.
    scan({[&](TForm13 &w) {
             // With an output, the sound has started while the window is still open, so the scan
             // did not wait for the sound before showing it.
             if (output)
                 QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
             closeBox(w);
         }},
         1);
    // The sound ends after the window was closed, within 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().first().toString(), wav);
    QCOMPARE(started.size(), output ? 1 : 0);
    QCOMPARE(m_prompts->texts(), QStringList());
    Sound::setPlayer(nullptr);
}

// A QApplication is needed because the tests create and show widgets.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestNotify test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_notify.moc"
