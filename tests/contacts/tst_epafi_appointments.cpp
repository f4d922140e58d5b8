// The contact editor's "Appointments" page under an X server on a real database, with the real appointment
// editor and periodic question shown modally: the rows and their colours, a new and a stored appointment
// opened (a single one without the question, a cancelled question opening nothing), the notices of a snoozed
// or cancelled reminder, deleting selected rows or a whole series (and only that series), rows gone
// meanwhile, and printing.

#include "eventwait.h"
#include "startupwindows.h"
#include "testdb.h"
#include "testpdf.h"

#include "app/addr.h"
#include "app/gradbutton.h"
#include "calendar/appointmentlist.h"
#include "calendar/calendarpage.h"
#include "calendar/editordocument.h"
#include "calendar/entrysave.h"
#include "calendar/htmleditorview.h"
#include "calendar/openperiodic.h"
#include "calendar/randevu.h"
#include "calendar/randevustore.h"
#include "calendar/calc_namedays.h"
#include "contacts/contactdetails.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/threads.h"
#include "report/report.h"
#include "report/reportpreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <functional>

namespace {

// The fixture fixes the clock to this moment, so rows placed an hour before or after it count as
// past or future, and the snoozed reminder dates fall on the next day.
const QDateTime now(QDate(2026, 5, 20), QTime(10, 0));
// Rows inserted with the same creation time and a recurrence are treated as one series, so single
// entries here get created.addSecs(n) to stay out of any series.
const QDateTime created(QDate(2026, 5, 1), QTime(12, 0, 7)); // the second that names a series

// Acts on each modal window as it is shown, in turn, once its own event loop runs; records what was shown.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget *)>;
    // The filter sits on the application object, so it sees the Show events of dialogs created
    // after the script. The destructor removes it, which means only windows shown while the script
    // lives are recorded.
    explicit ModalScript(QList<Step> steps = {}) : m_steps(std::move(steps)) { qApp->installEventFilter(this); }
    ~ModalScript() override { qApp->removeEventFilter(this); }
    QList<QWidget *> shown() const { return m_shown; }

protected:
    // Only top-level modal windows count; Show events of child widgets or non-modal windows pass
    // through untouched. Steps are used up in order, one per modal window, and windows shown after
    // the list is empty are still recorded in m_shown.
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *w = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && w && w->isWindow() && w->isModal()) {
            m_shown << w;
            if (!m_steps.isEmpty()) {
                const Step step = m_steps.takeFirst();
                // The zero timer has w as its context object, so Qt drops the step if the window
                // is destroyed before the timer fires.
                QTimer::singleShot(0, w, [step, w] { step(w); });
            }
        }
        // The event is never consumed, so the window still shows normally.
        return false;
    }

private:
    QList<Step> m_steps;
    QList<QWidget *> m_shown;
};

// Closing the editor this way dismisses it without pressing its save button.
void closeIt(QWidget *w) {
    w->close();
}

// Builds a step for the periodic question Form10. Cancelled presses BitBtn2 and nothing else.
// WholeSeries ticks RadioButton2, and any other answer ticks RadioButton1, before BitBtn1 is
// pressed. A failed QCOMPARE here returns from the lambda only: the test is marked failed but
// keeps running until its next check.
ModalScript::Step answer(TForm10::Answer a) {
    return [a](QWidget *w) {
        QCOMPARE(w, static_cast<QWidget *>(Form10));
        if (a == TForm10::Cancelled) {
            Form10->BitBtn2->click();
            return;
        }
        (a == TForm10::WholeSeries ? Form10->RadioButton2 : Form10->RadioButton1)->setChecked(true);
        Form10->BitBtn1->click();
    };
}

// prepare runs on the test database before any window exists, so the startup windows read the
// seeded rows when they first load. Form11 and Form10 are created here because the tests drive the
// appointment editor and the periodic question directly. The wait lets the name-day run finish (up
// to 10 s) before a test starts.
struct Fixture {
    explicit Fixture(const std::function<void(const QString &connection)> &prepare = {}) {
        AppExitState = 0;
        Clock::setFixed(now);
        db.dirs().createFolders();
        if (prepare)
            prepare(db.connectionName());
        StartupWindows windows;
        windows.contactEditor = true;
        createStartupWindows(windows);
        createForm(Form11);
        createForm(Form10);
        if (!QTest::qWaitFor([] { return !TMyThread6::RunUnderWay(); }, 10000))
            qWarning("the name-day run did not end");
    }
    // The destructor waits up to 20 s for the editor page to stop reading before Form11 is
    // deleted. The preview handler is reset so that no lambda that captured a finished test's
    // locals stays installed. Both form pointers are set to null so the next fixture's createForm
    // does not see a deleted window.
    ~Fixture() {
        if (!waitUntil([] { return !EditorDocument::pageReading(); }, 20000))
            qWarning("the editing page did not load");
        ReportPreview::setHandler({});
        delete Form11;
        Form11 = nullptr;
        delete Form10;
        Form10 = nullptr;
        destroyStartupWindows();
        Clock::setFixed(QDateTime());
    }
    QString c() const { return db.connectionName(); }

    TestDb db;
    // Holds the prompts raised during the test; tests read them through asked() and set a reply
    // with answer().
    Prompts::Script prompts;
};

qint64 addContact(const QString &c, const QString &name) {
    // Only ONOMA is filled; the returned value is the new contact's key.
    return ContactStore(c).insertContact({{QStringLiteral("ONOMA"), name}});
}

qint64 addAppointment(const QString &c, qint64 contact, const QString &subject, const QDateTime &start,
                      const QString &type = Randevu::TypeAppointment, const QDateTime &creTime = created,
                      const QString &recurr = QString(), const QString &state = Randevu::ReminderNotSet,
                      const QDateTime &rmdTime = QDateTime()) {
    // Bypasses the appointment editor with plain SQL. ENDDATE is always start + 1800 s, and
    // CONTNAME is always 'Maria' whatever the contact. An empty recurrence and an invalid reminder
    // time are bound as typed null QVariants, so those columns store NULL rather than an empty
    // string. RETURNING gives APP_AA, the key that inCalendarPage and the deletions use.
    return Db::insertReturning(
               c,
               QStringLiteral("INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, CRETIME, "
                              "RECURR, RMDSTATE, RMDTIME) VALUES (:T, :K, 'Maria', :S, :D, :E, :C, :R, :ST, :RT) "
                              "RETURNING APP_AA"),
               {{"T", type},
                {"K", contact},
                {"S", subject},
                {"D", start},
                {"E", start.addSecs(1800)},
                {"C", creTime},
                {"R", recurr.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(recurr)},
                {"ST", state},
                {"RT", rmdTime.isValid() ? QVariant(rmdTime) : QVariant(QMetaType::fromType<QDateTime>())}})
        .toLongLong();
}

// Returns null unless exactly one contact editor is open. Switching to TabSheet4 before the window
// is exposed means the appointment list is filled when that page is shown.
TForm3 *openEditor(int request) {
    TForm3::openEditor(request);
    const QList<TForm3 *> open = openContactEditors();
    TForm3 *e = open.size() == 1 ? open.first() : nullptr;
    if (e) {
        e->PageControl1->setCurrentWidget(e->TabSheet4);
        if (!QTest::qWaitForWindowExposed(e))
            qWarning("the editor was not shown");
    }
    return e;
}

QStringList subjects(const QTreeWidget *list) {
    QStringList out;
    // Column 1 holds the subject, read in display order.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(1);
    return out;
}

// Every row whose subject matches is selected, so a repeated subject such as "Weekly" selects all
// its rows. NoUpdate moves the current item without touching the selection, and the last matching
// row ends up current.
void select(TForm3 *e, const QStringList &subjectsToSelect) {
    e->ListView3->clearSelection();
    for (int i = 0; i < e->ListView3->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = e->ListView3->topLevelItem(i);
        if (subjectsToSelect.contains(item->text(1))) {
            item->setSelected(true);
            e->ListView3->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
}

int rowCount(const QString &c, const QString &where = QStringLiteral("1 = 1")) {
    // The where text is pasted into the SQL unchanged. The default "1 = 1" counts every row.
    return Db::scalar(c, QStringLiteral("SELECT COUNT(*) FROM RANDEVU WHERE ") + where).toInt();
}

bool inCalendarPage(qint64 key) {
    // Every row of the list, also those not scrolled to (the page is not shown).
    Form2->calendarPage->list().readAll();
    // findKey gives a negative index for a key that is not in the list.
    return Form2->calendarPage->list().findKey(key) >= 0;
}

bool inContactsPage(qint64 key) {
    // Column 2 of the main window's ListView4 holds the appointment key. Only rows already loaded
    // into the tree are searched.
    const QTreeWidget *list = Form2->contactsPage->GroupBox5->ListView4;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(2).toLongLong() == key)
            return true;
    return false;
}

} // namespace

class TestEpafiAppointments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void rowsAndColours();
    void longListReadAsScrolled();
    void newAppointmentStoredThroughTheEditor();
    void newContactGetsTheMessage();
    void singleEntryAfterAPeriodicOne();
    void cancelledQuestionOpensNothing();
    void reminderNotices_data();
    void reminderNotices();
    void deleteSelectedRows();
    void deleteWholeSeriesOnly();
    void rowsGoneMeanwhile();
    void print();
};

// The US English locale sets the short date formats the expected strings use. The web view's
// sandbox is switched off through the environment before any editor page creates one.
void TestEpafiAppointments::initTestCase() {
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The birthday row exists but is not listed, and the rows come sorted by start time, past before
// future.
void TestEpafiAppointments::rowsAndColours() {
    qint64 maria = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        addAppointment(c, maria, QStringLiteral("Past"), now.addSecs(-3600));
        addAppointment(c, maria, QStringLiteral("Future"), now.addSecs(3600));
        addAppointment(c, maria, QStringLiteral("Her birthday"), now, Randevu::TypeBirthday);
    });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    QCOMPARE(subjects(e->ListView3), (QStringList{"Past", "Future"}));
    QCOMPARE(e->ListView3->topLevelItem(0)->text(0), Dates::formatShortDateTime(now.addSecs(-3600)));
    // Clearing the selection keeps the highlight colour from covering the row colours sampled
    // next.
    e->ListView3->clearSelection();
    const QImage shot = e->ListView3->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // x lies 6 logical pixels inside the right edge of the subject column. It and each row's
    // centre are scaled by the device pixel ratio, because the grabbed image is in physical
    // pixels.
    const int x = e->ListView3->header()->sectionViewportPosition(1) + e->ListView3->columnWidth(1) - 6;
    auto colourOf = [&](int row) {
        const QRect r = e->ListView3->visualItemRect(e->ListView3->topLevelItem(row));
        return QColor(shot.pixel(int(x * ratio), int(r.center().y() * ratio)));
    };
    // The past row is painted 255,255,128 and the future row 187,255,187.
    QCOMPARE(colourOf(0), QColor(255, 255, 128));
    QCOMPARE(colourOf(1), QColor(187, 255, 187));

    // Shown again, the page reads the list again: a row another window added appears.
    e->PageControl1->setCurrentWidget(e->TabSheet1);
    addAppointment(f.c(), maria, QStringLiteral("Added elsewhere"), now.addDays(3), Randevu::TypeAppointment,
                   created.addSecs(5));
    e->PageControl1->setCurrentWidget(e->TabSheet4);
    QCOMPARE(subjects(e->ListView3), (QStringList{"Past", "Future", "Added elsewhere"}));
}

void TestEpafiAppointments::longListReadAsScrolled() {
    qint64 maria = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        // The 450 inserts share one transaction and a single commit.
        Transaction t(c);
        for (int i = 0; i < 450; ++i)
            addAppointment(c, maria, QStringLiteral("Entry %1").arg(i), now.addSecs(60LL * i));
        t.commit();
    });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    // Only the first 200 rows are read when the page is shown.
    QCOMPARE(e->ListView3->topLevelItemCount(), 200);
    QScrollBar *bar = e->ListView3->verticalScrollBar();
    // The comma expression moves the scroll bar to its maximum on every retry, because the maximum
    // grows as each further page is appended. Reaching 450 takes at least two more reads (200 +
    // 200 + 50).
    QTRY_VERIFY((bar->setValue(bar->maximum()), e->ListView3->topLevelItemCount() == 450));
    const QStringList all = subjects(e->ListView3);
    QCOMPARE(all.first(), QStringLiteral("Entry 0"));
    QCOMPARE(all.last(), QStringLiteral("Entry 449"));
    // 450 distinct subjects means no row was appended twice.
    QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), 450);
    // Filled again: the first page only.
    e->RefreshContactAppointments();
    QCOMPARE(e->ListView3->topLevelItemCount(), 200);
}

// BitBtn5Click opens Form11 as a modal window and returns only after it closes. This is why the
// step must both fill in and save, and why the checks after it see the stored row.
void TestEpafiAppointments::newAppointmentStoredThroughTheEditor() {
    qint64 maria = 0;
    Fixture f([&](const QString &c) { maria = addContact(c, QStringLiteral("Maria")); });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    bool checked = false;
    ModalScript script({[&](QWidget *w) {
        QCOMPARE(w, static_cast<QWidget *>(Form11));
        QCOMPARE(Form11->Tag, int(EntrySave::NewAppointment));
        // Window-modal with the contact editor as transient parent: the editor blocks only its own
        // window.
        QCOMPARE(Form11->windowModality(), Qt::WindowModal);
        QCOMPARE(Form11->windowHandle()->transientParent(), e->windowHandle());
        QCOMPARE(Form11->MenuButton1->text(), QStringLiteral("Maria"));
        QVERIFY(Form11->MenuButton1->isVisible());
        // The subject is typed only after the editor's page has finished reading.
        QVERIFY(waitUntil([] { return !EditorDocument::pageReading(); }, 20000));
        Form11->Edit1->setText(QStringLiteral("Dentist"));
        checked = true;
        Form11->GradButton1->click();
    }});
    e->BitBtn5Click();
    QVERIFY(checked);
    QCOMPARE(script.shown().size(), 1);
    // One row of type 'App.' means the save went through the editor, not a raw insert.
    QCOMPARE(rowCount(f.c(), QStringLiteral("TYPE = 'App.'")), 1);
    QCOMPARE(subjects(e->ListView3), QStringList{"Dentist"});
    QVERIFY(!Form11->isVisible());
}

// For a contact that has not been stored yet, BitBtn5 raises a single prompt and opens no modal
// window at all. Note the prompt text contains a CR LF pair.
void TestEpafiAppointments::newContactGetsTheMessage() {
    Fixture f;
    TForm3 *e = openEditor(TForm3::NewContact);
    QVERIFY(e);
    e->nameEdit->setText(QStringLiteral("Typed, not stored"));
    ModalScript script;
    QTest::mouseClick(e->BitBtn5, Qt::LeftButton);
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(f.prompts.asked().size(), 1);
    QCOMPARE(f.prompts.asked().first().text,
             QStringLiteral("Please finish registering this contact first. You can create a new appointment\r\n"
                            "only for an existing contact."));
}

// The two "Weekly" rows share a creation time and the recurrence "Week", so they form one series.
// "Single" was made a minute later and has no recurrence. In start order, row 0 is Weekly (+1
// day), then Single (+2 days), then Weekly (+8 days).
void TestEpafiAppointments::singleEntryAfterAPeriodicOne() {
    qint64 maria = 0, periodic = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        periodic = addAppointment(c, maria, QStringLiteral("Weekly"), now.addDays(1), Randevu::TypeAppointment,
                                  created, QStringLiteral("Week"));
        addAppointment(c, maria, QStringLiteral("Weekly"), now.addDays(8), Randevu::TypeAppointment, created,
                       QStringLiteral("Week"));
        addAppointment(c, maria, QStringLiteral("Single"), now.addDays(2), Randevu::TypeAppointment,
                       created.addSecs(60));
    });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    bool whole = false;
    // The expected sequence is the question, then the editor for the whole series, then the editor
    // for Single with no question in between.
    ModalScript script({answer(TForm10::WholeSeries),
                        [&](QWidget *) {
                            // A whole series always repeats: its box cannot be unticked.
                            whole = Form11->CheckBox2->isChecked() && !Form11->CheckBox2->isEnabled();
                            closeIt(Form11);
                        },
                        [&](QWidget *) {
                            QCOMPARE(Form11->Edit1->text(), QStringLiteral("Single"));
                            QVERIFY(Form11->CheckBox2->isEnabled());
                            QVERIFY(Form11->MenuButton1->isVisible());
                            closeIt(Form11);
                        }});
    select(e, {"Weekly"});
    const QPoint firstRow = e->ListView3->visualItemRect(e->ListView3->topLevelItem(0)).center();
    // The click first makes row 0 current; the double-click on the same point then opens it.
    QTest::mouseClick(e->ListView3->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseDClick(e->ListView3->viewport(), Qt::LeftButton, {}, firstRow);
    QVERIFY(whole);
    select(e, {"Single"});
    // Opening a single entry from the popup menu raises no periodic question, so the third step
    // meets Form11 directly.
    e->PopupMenu1Open->trigger();
    QCOMPARE(script.shown(), (QList<QWidget *>{Form10, Form11, Form11}));
    Q_UNUSED(periodic);
}

// BitBtn7 opens the selected appointment. A cancelled periodic question means Form10 is the only
// modal window shown.
void TestEpafiAppointments::cancelledQuestionOpensNothing() {
    qint64 maria = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        addAppointment(c, maria, QStringLiteral("Weekly"), now.addDays(1), Randevu::TypeAppointment, created,
                       QStringLiteral("Week"));
    });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    ModalScript script({answer(TForm10::Cancelled)});
    select(e, {"Weekly"});
    QTest::mouseClick(e->BitBtn7, Qt::LeftButton);
    QCOMPARE(script.shown(), QList<QWidget *>{Form10});
}

// The same reminder time, 2026-05-21 09:45, is stored for every state. The remitted notice writes
// it day first, unlike the US short dates elsewhere. The set state shows no notice at all.
void TestEpafiAppointments::reminderNotices_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("notice");
    QTest::newRow("remitted") << Randevu::ReminderRemitted
                              << QStringLiteral("        The appointment is remitted for 21/5/2026 09:45");
    QTest::newRow("cancelled") << Randevu::ReminderCancelled
                               << QStringLiteral("        The appointment is cancelled.");
    QTest::newRow("set") << Randevu::ReminderSet << QString();
}

void TestEpafiAppointments::reminderNotices() {
    QFETCH(QString, state);
    QFETCH(QString, notice);
    qint64 maria = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        addAppointment(c, maria, QStringLiteral("Snoozed"), now.addDays(1), Randevu::TypeAppointment, created,
                       QString(), state, QDateTime(QDate(2026, 5, 21), QTime(9, 45)));
    });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    QString shown;
    bool visible = false;
    // Label11 is read while Form11 is up, because its visibility only means something while the
    // window is shown.
    ModalScript script({[&](QWidget *) {
        shown = Form11->Label11->text();
        visible = Form11->Label11->isVisible();
        closeIt(Form11);
    }});
    select(e, {"Snoozed"});
    e->BitBtn7Click();
    QCOMPARE(script.shown(), QList<QWidget *>{Form11});
    QCOMPARE(visible, !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(shown, notice);
}

// Three single rows with distinct creation seconds, so none of them forms a series with another.
void TestEpafiAppointments::deleteSelectedRows() {
    qint64 maria = 0, a = 0, b = 0, c3 = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        a = addAppointment(c, maria, QStringLiteral("One"), now.addSecs(600));
        b = addAppointment(c, maria, QStringLiteral("Two"), now.addSecs(1200), Randevu::TypeAppointment,
                           created.addSecs(1));
        c3 = addAppointment(c, maria, QStringLiteral("Three"), now.addSecs(1800), Randevu::TypeAppointment,
                            created.addSecs(2));
    });
    // The "All" filter lets the calendar page hold every row whatever its date, so the deleted
    // keys can be checked there too.
    Form2->calendarPage->GradButton16Click(); // "All"
    Form2->RefreshContactAppointments();
    QVERIFY(inCalendarPage(a) && inCalendarPage(b));
    QVERIFY(inContactsPage(a) && inContactsPage(b));
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    select(e, {"One", "Three"});
    // With the reply set to no, the first delete asks the confirmation shown below and leaves all
    // three rows in place.
    f.prompts.answer(false);
    e->MenuItem10->trigger();
    QCOMPARE(rowCount(f.c()), 3);
    QCOMPARE(f.prompts.asked().last().text, QStringLiteral("Are you sure you wish to delete the selected appointment?"));
    // The second delete removes One and Three from the list, the table, the calendar page and the
    // contacts page.
    e->PopupMenu1DeleteSelected->trigger();
    QCOMPARE(subjects(e->ListView3), QStringList{"Two"});
    QCOMPARE(rowCount(f.c()), 1);
    QVERIFY(!inCalendarPage(a) && !inCalendarPage(c3) && inCalendarPage(b));
    QVERIFY(!inContactsPage(a) && !inContactsPage(c3) && inContactsPage(b));
}

// Four weekly rows share a creation time and a recurrence. The other contact's row and the
// birthday row share that same creation second but must survive.
void TestEpafiAppointments::deleteWholeSeriesOnly() {
    qint64 maria = 0, other = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        other = addContact(c, QStringLiteral("Other"));
        for (int week = 0; week < 4; ++week)
            addAppointment(c, maria, QStringLiteral("Weekly %1").arg(week), now.addDays(7 * week),
                           Randevu::TypeAppointment, created, QStringLiteral("Week"));
        // Made in the same second: another contact's appointment and this contact's birthday row.
        addAppointment(c, other, QStringLiteral("Other's"), now, Randevu::TypeAppointment, created);
        addAppointment(c, maria, QStringLiteral("Birthday"), now, Randevu::TypeBirthday, created);
        addAppointment(c, maria, QStringLiteral("Single"), now.addDays(1), Randevu::TypeAppointment,
                       created.addSecs(1));
    });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    select(e, {"Weekly 2"});
    // MenuItem12Click deletes the series of the selected row: choosing "Weekly 2" takes all four
    // rows.
    e->MenuItem12Click();
    QCOMPARE(subjects(e->ListView3), QStringList{"Single"});
    QCOMPARE(rowCount(f.c(), QStringLiteral("SUBJECT STARTING WITH 'Weekly'")), 0);
    // Three rows are left: the other contact's, the birthday and Single.
    QCOMPARE(rowCount(f.c()), 3);
    QCOMPARE(rowCount(f.c(), QStringLiteral("TYPE = 'Birth.'")), 1);
    QCOMPARE(rowCount(f.c(), QStringLiteral("CONTCODE = %1").arg(other)), 1);
}

// The editor's list is filled first, and only then are the rows changed underneath it.
void TestEpafiAppointments::rowsGoneMeanwhile() {
    qint64 maria = 0, gone = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria"));
        gone = addAppointment(c, maria, QStringLiteral("Gone"), now.addDays(1));
        addAppointment(c, maria, QStringLiteral("Stays"), now.addDays(2), Randevu::TypeAppointment,
                       created.addSecs(1));
    });
    TForm3 *e = openEditor(int(maria));
    QVERIFY(e);
    // Another window deletes a row and adds one.
    Randevu::RandevuStore(f.c()).deleteEntries({gone});
    addAppointment(f.c(), maria, QStringLiteral("Added"), now.addDays(3), Randevu::TypeAppointment, created.addSecs(2));
    ModalScript script;
    select(e, {"Gone"});
    // Opening a row that no longer exists shows no window; instead the list is read again, which
    // also brings in "Added".
    e->BitBtn7Click();
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(subjects(e->ListView3), (QStringList{"Stays", "Added"}));

    // "Added" has no recurrence, yet deleteSeries removes it by its creation second.
    Randevu::RandevuStore(f.c()).deleteSeries(created.addSecs(2));
    select(e, {"Added"});
    // Deleting the series of a row already gone opens nothing and refreshes the list to the one
    // remaining row.
    e->MenuItem12Click();
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(subjects(e->ListView3), QStringList{"Stays"});
    QCOMPARE(rowCount(f.c()), 1);
}

void TestEpafiAppointments::print() {
    qint64 maria = 0, empty = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, QStringLiteral("Maria Papadopoulou"));
        empty = addContact(c, QStringLiteral("Nobody"));
        addAppointment(c, maria, QStringLiteral("Dentist"), now.addDays(1));
        addAppointment(c, maria, QStringLiteral("Lawyer"), now.addDays(2), Randevu::TypeAppointment,
                       created.addSecs(1));
    });
    const QString pdf = f.db.dirs().root() + QStringLiteral("/appointments.pdf");
    int previews = 0;
    // The handler replaces the on-screen preview: each report is written to a PDF and counted, so
    // the text can be checked afterwards.
    ReportPreview::setHandler([&](const Report &report) {
        ++previews;
        QString error;
        QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    });
    // A contact with no appointments: printing shows no preview, only a prompt.
    TForm3 *e = openEditor(int(empty));
    QVERIFY(e);
    QTest::mouseClick(e->BitBtn8, Qt::LeftButton);
    QCOMPARE(previews, 0);
    QCOMPARE(f.prompts.asked().last().text, QStringLiteral("There are no appointments in the list."));
    // openEditor expects exactly one open editor, so this one is closed before the next contact's
    // editor is opened.
    e->close();

    e = openEditor(int(maria));
    QVERIFY(e);
    QTest::mouseClick(e->BitBtn8, Qt::LeftButton);
    QCOMPARE(previews, 1);
    // pdfText extracts the text of the written file, including the contact's full name and the
    // report title.
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Dentist")) && text.contains(QStringLiteral("Lawyer")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Maria Papadopoulou")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Appointments of the contact")));
}

int main(int argc, char **argv) {
    // A full QApplication is needed because the tests show real windows.
    QApplication app(argc, argv);
    TestEpafiAppointments test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_epafi_appointments.moc"
