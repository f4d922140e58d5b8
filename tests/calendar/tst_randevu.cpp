// The appointment, task and note editor on the real editing page under an X server and a real database file:
// the controls of each mode, the reminder shown for each stored state, the periodic question, and saves of
// entries, series and notes through the window, with the checks that keep a bad save from storing anything.

#include "eventwait.h"
#include "fakemainwindow.h"
#include "recordingsoundplayer.h"
#include "testdb.h"
#include "testshard.h"
#include "webscript.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "calendar/editordocument.h"
#include "calendar/entrysave.h"
#include "calendar/htmleditorview.h"
#include "calendar/openperiodic.h"
#include "calendar/randevu.h"
#include "calendar/randevustore.h"
#include "contacts/contactlist.h"
#include "contacts/contactstore.h"
#include "contacts/selcontact.h"
#include "data/maindata.h"
#include "platform/paths.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using Randevu::Row;

namespace {

// A date and time with zero seconds; n defaults to 0, so at(2026, 3, 4, 8) is 4 March 2026 at
// 08:00.
QDateTime at(int y, int m, int d, int h, int n = 0) { return QDateTime(QDate(y, m, d), QTime(h, n)); }

// Formats a value to the minute, so comparisons ignore seconds, for example "2026-03-04 09:30".
QString day(const QDateTime &value) { return value.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// Lists the entry windows other than the shared Form11, skipping those that save() marked "gone"
// after their saved signal. cleanup deletes the ones found.
QList<TForm11 *> editorWindows()
{
    QList<TForm11 *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *e = qobject_cast<TForm11 *>(w); e && e != Form11 && !e->property("gone").toBool())
            out << e;
    }
    return out;
}

// The page has loaded the window's document.
bool pageLoaded(TForm11 *w)
{
    // True once no editor document is being read and the browser shows a local file.
    return !EditorDocument::pageReading() && w->GeckoBrowser1->url().isLocalFile();
}

QVariant js(TForm11 *w, const QString &script)
{
    // Runs the script in the window's browser and returns its result once it is there.
    return runScriptAndWait(*w->GeckoBrowser1, script);
}

// Types into the shown document (its body's text replaced).
void writeBody(TForm11 *w, const QString &text)
{
    // The text goes between single quotes without escaping, so callers must pass text without
    // quotes or backslashes.
    js(w, QStringLiteral("document.getElementById('document').contentDocument.body.textContent = %1")
              .arg(QStringLiteral("'") + text + QStringLiteral("'")));
}

} // namespace

// Each test gets a new database with two contacts, a FakeMainWindow that records the requests sent
// to the main window, a message script and a fresh Form11 and Form10.
class TestRandevu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsPerNewMode_data();
    void controlsPerNewMode();
    void controlsOfAStoredEntry_data();
    void controlsOfAStoredEntry();
    void reminderOfAStoredEntry_data();
    void reminderOfAStoredEntry();
    void periodicQuestion();
    void copiesStartFromTheDesign();
    void hourBoxes();
    void typedDates_data();
    void typedDates();
    void dailySeriesSaved();
    void wholeSeriesSavedWithFewerTimes();
    void occurrenceEditedAlone();
    void weeklySeriesSavedUnchanged();
    void celebrationRowSaved();
    void refusedSaveKeepsTheWindow();
    void failingSeriesStoresNothing();
    void secondSaveClickDoesNothing();
    void changeContactStoresTheChosenOne();
    void notes();
    void openingsCloseTogetherKeepTheirDocuments();
    void entryGoneMeanwhile();
    void playsTheReminderSound();

private:
    // Opens a new-entry window in the given mode and waits up to 20 seconds for its page. The mode
    // and key are set on Form11 first; controlsPerNewMode shows the new window takes that Tag.
    TForm11 *openNew(int mode, qint64 key = 0, const QString &name = {}, const QString &templatePath = {});
    // Opens a stored row and answers Form10's question with the given answer, if a question is
    // asked.
    TForm11 *openStored(qint64 appAa, TForm10::Answer answer = TForm10::SelectedOnly);
    // Clicks "Save and close" and waits up to 10 seconds for the save to end. Returns true when
    // the window was destroyed or its saved signal came, and false when the save was refused and
    // the window stays.
    bool save(TForm11 *w);
    // Stores an entry straight through EntrySave, without a window, and returns the key of the
    // first row stored.
    qint64 storeSeries(int times, Randevu::RecurrenceUnit unit = Randevu::RecurrenceUnit::Day,
                       QList<int> weekdays = {}, const QString &state = Randevu::ReminderNotSet);
    // All rows ordered by start and then by key, so the index follows the order of occurrences.
    QList<Row> rows() const;
    QString conn() const { return m_db->connectionName(); }

    // Fields reset by cleanup; the two contacts are inserted by init.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FakeMainWindow> m_main;
    // Collects the texts of the messages shown during a test; the tests read them instead of a
    // user answering.
    std::unique_ptr<Prompts::Script> m_prompts;
    // m_contact's name holds "&"; m_other is the contact that changeContact chooses and that notes
    // deletes.
    qint64 m_contact = 0, m_other = 0;
};

void TestRandevu::init()
{
    // The database exists before the contacts are stored and before FakeMainWindow is made on its
    // path.
    m_db = std::make_unique<TestDb>();
    m_db->dirs().createFolders();
    // Sets English, so the window titles and message texts compared below are the English ones.
    L10n::resetToEnglish();
    ContactStore contacts(conn());
    m_contact = contacts.insertContact({{QStringLiteral("ONOMA"), QStringLiteral("Ελένη & Σία")}});
    m_other = contacts.insertContact({{QStringLiteral("ONOMA"), QStringLiteral("Nikos Other")}});
    m_main = std::make_unique<FakeMainWindow>(m_db->path());
    m_prompts = std::make_unique<Prompts::Script>();
    // Form11 and Form10 are globals used by the openers; cleanup deletes them and sets them back
    // to null.
    createForm(Form11);
    createForm(Form10);
}

void TestRandevu::cleanup()
{
    // Deletes the open entry windows before the shared forms they were made from.
    for (TForm11 *w : editorWindows())
        delete w;
    delete Form11;
    Form11 = nullptr;
    delete Form10;
    Form10 = nullptr;
    // Waits until no editor document is being read, so a read still under way does not outlive the
    // database.
    QTRY_VERIFY(!EditorDocument::pageReading());
    m_prompts.reset();
    m_main.reset();
    m_db.reset();
}

TForm11 *TestRandevu::openNew(int mode, qint64 key, const QString &name, const QString &templatePath)
{
    // The new window takes its mode from Form11's Tag, and Label15 carries the contact key.
    Form11->Tag = mode;
    Form11->Label15->setText(QString::number(key));
    TForm11 *w = TForm11::openNewEntry(key, name, templatePath);
    // A null window, as for a contact that has gone, is returned without waiting.
    if (w && !waitUntil([w] { return pageLoaded(w); }, 20000))
        qWarning("the editing page did not load");
    return w;
}

TForm11 *TestRandevu::openStored(qint64 appAa, TForm10::Answer answer)
{
    // Runs once the event loop turns, which is inside the question's own loop when the row is
    // periodic. It waits up to 5 seconds for the question and then cancels it, or picks "whole
    // series" or "selected only" and clicks OK.
    QTimer::singleShot(0, [answer] {
        if (!QTest::qWaitFor([] { return Form10->isVisible(); }, 5000))
            return;
        if (answer == TForm10::Cancelled) {
            Form10->BitBtn2->click();
            return;
        }
        (answer == TForm10::WholeSeries ? Form10->RadioButton2 : Form10->RadioButton1)->setChecked(true);
        // The radio button set above decides the answer.
        Form10->BitBtn1->click();
    });
    TForm11 *w = TForm11::openStoredEntry(appAa, QDateTime());
    // A question still showing after the call is closed, so it cannot wait for a later test.
    if (Form10->isVisible())
        Form10->reject();
    // Waits only until no document is being read.
    if (w && !waitUntil([w] { return !EditorDocument::pageReading(); }, 20000))
        qWarning("the editing page did not load");
    return w;
}

bool TestRandevu::save(TForm11 *w)
{
    // Reset before the click, so the flag reports only this save.
    w->setProperty("gone", false);
    QPointer<TForm11> window(w);
    // Connected with the window as context, so the connection is removed when the window is
    // destroyed.
    QObject::connect(w, &TForm11::saved, w, [w] { w->setProperty("gone", true); });
    w->GradButton1->click();
    // The QPointer becomes null if the window is destroyed during the wait, which ends the wait as
    // well.
    if (!waitUntil([&] { return !window || !window->isSaving(); }, 10000))
        qWarning("the save did not end");
    // A destroyed window counts as saved.
    return !window || window->property("gone").toBool();
}

qint64 TestRandevu::storeSeries(int times, Randevu::RecurrenceUnit unit, QList<int> weekdays, const QString &state)
{
    // 4 March 2026 from 09:30 to 11:00, with the m_contact contact and the subject "Series".
    EntrySave::Form f;
    f.withContact = true;
    f.contCode = m_contact;
    f.contName = QStringLiteral("Ελένη & Σία");
    f.subject = QStringLiteral("Series");
    f.startDate = f.endDate = QDate(2026, 3, 4);
    f.startHour = QStringLiteral("09:30");
    f.endHour = QStringLiteral("11:00");
    // times counts repeats after the first row: storeSeries(3) daily gives rows on 4, 5, 6 and 7
    // March, and 0 gives a single entry.
    f.repeat = times > 0;
    f.recurrenceUnit = int(unit);
    f.times = times;
    f.weekdays = weekdays;
    // Only ReminderSet gets a reminder, 30 minutes before the start; other states leave the
    // reminder off.
    if (state == Randevu::ReminderSet) {
        f.reminder = EntrySave::Reminder::Before;
        f.reminderAmount = 30;
        f.reminderUnit = int(Randevu::ReminderUnit::Minutes);
    }
    // The creation time is fixed, so every row of one series shares it. The plan is dereferenced,
    // so the form must be one EntrySave accepts.
    const auto plan = EntrySave::plan(f, std::nullopt, QDateTime(QDate(2026, 2, 1), QTime(12, 0, 7)));
    return EntrySave::store(conn(), *plan.plan);
}

QList<Row> TestRandevu::rows() const
{
    // Reads through RandevuStore rather than the FakeMainWindow's data.
    return Randevu::RandevuStore(conn()).rows({QStringLiteral("SELECT * FROM RANDEVU ORDER BY STARTDATE, APP_AA"), {}});
}

// Modes 0, 1, 3 and 4 are the new appointment, new task, new note and note from a template.
// Options means the appointment and task groups; contact means the contact button and its label.
void TestRandevu::controlsPerNewMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("options");
    QTest::addColumn<bool>("contact");
    QTest::addColumn<QString>("title");
    QTest::newRow("new-appointment") << 0 << true << true << "Melvaro - Appointment/Task";
    QTest::newRow("new-task") << 1 << true << false << "Melvaro - Appointment/Task";
    QTest::newRow("new-note") << 3 << false << false << "Melvaro - New note";
    QTest::newRow("new-note-from-template") << 4 << false << false << "Melvaro - New note";
}

void TestRandevu::controlsPerNewMode()
{
    QFETCH(int, mode);
    QFETCH(bool, options);
    QFETCH(bool, contact);
    QFETCH(QString, title);
    // The template file is written for every mode, but only mode 4 reads it.
    const QString templ = m_db->dirs().root() + QStringLiteral("/template.htm");
    QFile f(templ);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><head></head><body>From the template</body></html>");
    f.close();
    // "shown name" is passed, but the contact button shows the contact's stored name instead.
    TForm11 *w = openNew(mode, m_contact, QStringLiteral("shown name"), templ);
    QVERIFY(w);
    QCOMPARE(w->Tag, mode);
    QVERIFY(w->objectName().startsWith(QLatin1String("appointmentform")));
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->GroupBox1->isVisible(), options);
    QCOMPARE(w->MenuButton1->isVisible(), contact);
    QCOMPARE(w->Label10->isVisible(), contact);
    QVERIFY(!w->Label11->isVisible());
    QVERIFY(w->Edit1->text().isEmpty());
    if (options) {
        QVERIFY(w->GroupBox3->isVisible());
        QVERIFY(w->GroupBox5->isVisible());
        QVERIFY(!w->GroupBox4->isVisible());
        QVERIFY(w->RadioButton3->isChecked());
        QVERIFY(!w->CheckBox2->isChecked());
        QCOMPARE(w->ComboBox4->currentIndex(), -1);
        // No clock is fixed in this file, so a new entry starts on the real current date.
        QCOMPARE(w->DateEdit1->date(), QDate::currentDate());
        // The reminder sound starts as the program's notify.wav.
        QCOMPARE(w->FileNameEdit1->text(), Paths::programFile(QStringLiteral("notify.wav")));
    }
    if (contact) {
        // The contact's own name, whatever the caller passed; "&" shown as such.
        QCOMPARE(w->MenuButton1->text(), QStringLiteral("Ελένη && Σία"));
        // The button is at least 124 pixels wide.
        QVERIFY(w->MenuButton1->width() >= 124);
    }
    // Only the template mode loads the file's body into the page.
    if (mode == EntrySave::NewNoteFromTemplate)
        QCOMPARE(js(w, "document.getElementById('document').contentDocument.body.textContent").toString(),
                 QStringLiteral("From the template"));
}

// The times column is the number of repeats stored. The answer is the question's choice for a
// periodic row. GroupBox3 holds the single entry's hours, GroupBox5 the recurrence and GroupBox4
// the series.
void TestRandevu::controlsOfAStoredEntry_data()
{
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("single");   // GroupBox3
    QTest::addColumn<bool>("recurrence"); // GroupBox5
    QTest::addColumn<bool>("series");   // GroupBox4
    QTest::newRow("not-periodic") << 0 << int(TForm10::SelectedOnly) << true << true << false;
    // One occurrence of a series shows its own hours but no recurrence group.
    QTest::newRow("one-occurrence") << 3 << int(TForm10::SelectedOnly) << true << false << false;
    QTest::newRow("whole-series") << 3 << int(TForm10::WholeSeries) << false << true << true;
}

void TestRandevu::controlsOfAStoredEntry()
{
    QFETCH(int, times);
    QFETCH(int, answer);
    QFETCH(bool, single);
    QFETCH(bool, recurrence);
    QFETCH(bool, series);
    const qint64 key = storeSeries(times);
    // For the single entry no question is asked, so the answer is not used.
    TForm11 *w = openStored(key, TForm10::Answer(answer));
    QVERIFY(w);
    QCOMPARE(w->Tag, int(EntrySave::StoredEntry));
    QCOMPARE(w->Edit1->text(), QStringLiteral("Series"));
    QCOMPARE(w->GroupBox3->isVisible(), single);
    QCOMPARE(w->GroupBox5->isVisible(), recurrence);
    QCOMPARE(w->GroupBox4->isVisible(), series);
    QVERIFY(w->MenuButton1->isVisible());
    if (series) {
        // The series groups show the first occurrence's hours, the repeat ticked but locked, the
        // daily unit, 3 repeats and the start date.
        QCOMPARE(w->ComboBox5->currentText(), QStringLiteral("09:30"));
        QCOMPARE(w->ComboBox6->currentText(), QStringLiteral("11:00"));
        QCOMPARE(w->ComboBox7->currentIndex(), 0);
        QVERIFY(w->CheckBox2->isChecked());
        QVERIFY(!w->CheckBox2->isEnabled());
        QCOMPARE(w->ComboBox4->currentText(), QStringLiteral("Day(s)"));
        QCOMPARE(w->SpinEdit2->value(), 3);
        QCOMPARE(w->DateEdit3->date(), QDate(2026, 3, 4));
        // Weekdays belong to weekly series only.
        for (QCheckBox *weekday : w->CheckGroup1Items)
            QVERIFY(!weekday->isChecked());
    } else {
        QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("09:30"));
        QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("11:00"));
        QVERIFY(!w->CheckBox2->isChecked());
    }
    // The opener reads through a statement of its own: the page's list stays as it was.
    QVERIFY(!m_main->data().RANDEV.isActive());
}

// State is the stored RMDSTATE and rmdType the stored unit text. chosen names the reminder radio
// button expected, amount the expected "before" amount and notice the expected Label11 text, empty
// meaning Label11 is hidden.
void TestRandevu::reminderOfAStoredEntry_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("rmdType");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("chosen"); // RadioButton1 at, 2 before, 3 none
    QTest::addColumn<int>("amount");
    QTest::addColumn<QString>("notice");
    // Leading spaces and all, both notices are compared exactly as the window shows them.
    const QString remitted = QStringLiteral("        Η υπενθύμιση έχει αναβληθεί για τις 4/3/2026 08:45");
    const QString cancelled = QStringLiteral("        Η υπενθύμιση έχει ακυρωθεί.");
    QTest::newRow("remitted") << "REMITTED" << "" << false << "RadioButton1" << 0 << remitted;
    QTest::newRow("cancelled") << "CANCELLED" << "" << false << "RadioButton3" << 0 << cancelled;
    // A row stored with a Greek unit text is still read as a "before" reminder in minutes.
    QTest::newRow("set-before-greek-unit") << "ISSET" << "Λεπτά" << false << "RadioButton2" << 30 << "";
    QTest::newRow("set-at-a-time") << "ISSET" << "" << false << "RadioButton1" << 0 << "";
    QTest::newRow("not-set") << "ISNOTSET" << "" << false << "RadioButton3" << 0 << "";
    // A series reminds only before each occurrence: the unit of a row that kept it, the notice still shown.
    QTest::newRow("series-remitted") << "REMITTED" << "Minutes" << true << "RadioButton2" << 30 << remitted;
    // A whole series whose rows have no unit opens with no reminder chosen.
    QTest::newRow("series-set-at-a-time") << "ISSET" << "" << true << "RadioButton3" << 0 << "";
}

void TestRandevu::reminderOfAStoredEntry()
{
    QFETCH(QString, state);
    QFETCH(QString, rmdType);
    QFETCH(bool, whole);
    QFETCH(QString, chosen);
    QFETCH(int, amount);
    QFETCH(QString, notice);
    // A whole series stores 2 repeats, so 3 rows, each with a 30-minute reminder; otherwise a
    // single row.
    const qint64 key = storeSeries(whole ? 2 : 0, Randevu::RecurrenceUnit::Day, {}, Randevu::ReminderSet);
    // The first row as the reminder window or an older language left it; the others keep their unit.
    Db::exec(conn(),
             "UPDATE RANDEVU SET RMDSTATE = :S, RMDTYPE = :T, RMDTIME = :R, RMDNMBR = 30 WHERE APP_AA = :K",
             {{"S", state}, {"T", whole ? QString() : rmdType}, {"R", at(2026, 3, 4, 8, 45)}, {"K", key}});
    // Clears the unit on every other row, unless a whole series keeps its unit.
    if (!whole || rmdType.isEmpty())
        Db::exec(conn(), "UPDATE RANDEVU SET RMDTYPE = '' WHERE APP_AA <> :K", {{"K", key}});
    // Whole-series rows are opened as the whole series; others as the selected row only.
    TForm11 *w = openStored(key, whole ? TForm10::WholeSeries : TForm10::SelectedOnly);
    QVERIFY(w);
    // findChild is dereferenced directly, so chosen must name one of the three radio buttons.
    QVERIFY(w->findChild<QRadioButton *>(chosen)->isChecked());
    QCOMPARE(w->SpinEdit1->value(), amount);
    QCOMPARE(w->Label11->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(w->Label11->text(), notice);
    if (chosen == QLatin1String("RadioButton2")) {
        QCOMPARE(w->ComboBox3->currentIndex(), int(Randevu::ReminderUnit::Minutes));
        // "Before" shows the reminder as 09:30 minus 30 minutes, that is 09:00.
        QCOMPARE(w->ComboBox8->currentText(), QStringLiteral("09:00"));
    }
    if (chosen == QLatin1String("RadioButton1")) {
        QCOMPARE(w->DateEdit4->shownDate(), QDate(2026, 3, 4));
        // "At" shows the stored 08:45 on 4 March, with the amount box disabled.
        QCOMPARE(w->ComboBox8->currentText(), QStringLiteral("08:45"));
        QVERIFY(!w->SpinEdit1->isEnabled());
    }
    // "At" is disabled for a whole series.
    if (whole)
        QVERIFY(!w->RadioButton1->isEnabled());
}

// Cancelling the question opens no window. A single entry asks nothing, and the question remembers
// the last choice, "whole series".
void TestRandevu::periodicQuestion()
{
    const qint64 periodic = storeSeries(2);
    const qint64 single = storeSeries(0);
    // A cancelled question returns null and leaves no entry window.
    QVERIFY(!openStored(periodic, TForm10::Cancelled));
    QVERIFY(editorWindows().isEmpty());
    TForm11 *whole = openStored(periodic, TForm10::WholeSeries);
    QVERIFY(whole && whole->GroupBox4->isVisible());
    // The next question starts from that choice; a single entry asks nothing. The probe runs only inside a
    // question's own loop, and dies with this function so that it cannot answer a later question.
    bool asked = false;
    // Single-shot and local, so it fires at most once and is destroyed with this function.
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&asked] {
        asked = Form10->isVisible();
        if (asked)
            Form10->reject();
    });
    // Started before the call, so it fires inside any loop that openStoredEntry runs for a
    // question.
    probe.start(0);
    TForm11 *plain = TForm11::openStoredEntry(single, QDateTime());
    QVERIFY(plain);
    QVERIFY(!asked);
    QVERIFY(!plain->GroupBox4->isVisible());
    // "Whole series" was the last answer, and the question still shows it.
    QVERIFY(Form10->RadioButton2->isChecked());
}

// Values left in the shared Form11 do not reach a new window: it starts with 10:15 to 10:30, one
// repeat, no weekday, an empty subject, 52 hour entries and a repeat maximum of 3653.
void TestRandevu::copiesStartFromTheDesign()
{
    // The contact editor leaves its values in Form11: a new window does not take them.
    Form11->ComboBox1->setCurrentIndex(Form11->ComboBox1->findText("15:00"));
    Form11->SpinEdit2->setValue(9);
    Form11->CheckGroup1Items[2]->setChecked(true);
    Form11->Edit1->setText("Left over");
    TForm11 *w = openNew(EntrySave::NewTask);
    QVERIFY(w);
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("10:15"));
    QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("10:30"));
    QCOMPARE(w->SpinEdit2->value(), 1);
    QVERIFY(!w->CheckGroup1Items[2]->isChecked());
    QVERIFY(w->Edit1->text().isEmpty());
    // Quarter hours from 08:00 to 20:45 give 52 entries.
    QCOMPARE(w->ComboBox1->count(), 52);
    QCOMPARE(w->SpinEdit2->maximum(), 3653);
}

// A start of 20:45 moves the end to 21:00. An earlier end hour is accepted on a later day, but
// refused once the end date returns to the start's day, and the end goes back to 21:00.
void TestRandevu::hourBoxes()
{
    TForm11 *w = openNew(EntrySave::NewTask);
    QVERIFY(w);
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findText("20:45"));
    // The end follows the start by 15 minutes.
    QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("21:00"));
    // An earlier end hour on a later day is no fault; on the same day it is, and the end is reset.
    w->DateEdit2->setDate(w->DateEdit1->date().addDays(1));
    // 09:00 on the next day is later than 20:45 today, so no message is shown.
    w->ComboBox2->setCurrentIndex(w->ComboBox2->findText("09:00"));
    // asked() is empty, so no message was shown.
    QVERIFY(m_prompts->asked().isEmpty());
    // On the same day 09:00 is earlier than the 20:45 start, so the message is shown.
    w->DateEdit2->setDate(w->DateEdit1->date());
    QCOMPARE(m_prompts->texts(), QStringList{L10n::englishText(L10n::Key::form11combobox1changeshowmessage)});
    QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("21:00"));
    QVERIFY(save(w));
    // The end stored is today at 21:00, the value the refusal restored.
    QCOMPARE(day(rows().first().endDate), day(QDateTime(QDate::currentDate(), QTime(21, 0))));
}

// A date typed into a date box counts once it is complete: when the box is left (a click elsewhere), Enter is
// pressed or "Save and close" takes it (its button takes no focus). Start 9/3; "11" typed into the end's day is
// no earlier end refused at its first "1"; an end typed earlier is refused once, when it is left; a start typed
// carries the end with it; the reminder date typed is the one stored; an arrow steps at once.
void TestRandevu::typedDates_data() {
    // The object name of the date box typed into.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("keys");  // into the box's day; '+' is the up arrow
    QTest::addColumn<QString>("leave"); // "click-away", "enter", "save", or "" (the box keeps the focus)
    QTest::addColumn<int>("startDay");
    QTest::addColumn<int>("endDay");
    QTest::addColumn<bool>("refused"); // "The ending hour can not be prior of the beginning hour!"

    // Typing "1" alone leaves the end on the 9th, with no message.
    QTest::newRow("end-half-typed") << "DateEdit2"
                                    << "1"
                                    << "" << 9 << 9 << false;
    QTest::newRow("end-later-left") << "DateEdit2"
                                    << "11"
                                    << "click-away" << 9 << 11 << false;
    QTest::newRow("end-later-enter") << "DateEdit2"
                                     << "11"
                                     << "enter" << 9 << 11 << false;
    QTest::newRow("end-later-saved") << "DateEdit2"
                                     << "11"
                                     << "save" << 9 << 11 << false;
    // "1" is left complete as the 1st, earlier than the 9th: refused once, and the end goes back
    // to the 9th.
    QTest::newRow("end-earlier-left") << "DateEdit2"
                                      << "1"
                                      << "click-away" << 9 << 9 << true;
    QTest::newRow("end-earlier-saved") << "DateEdit2"
                                       << "1"
                                       << "save" << 9 << 9 << true;
    // A start typed as the 12th moves the end to the 12th with it.
    QTest::newRow("start-later-left") << "DateEdit1"
                                      << "12"
                                      << "click-away" << 12 << 12 << false;
    QTest::newRow("start-later-saved") << "DateEdit1"
                                       << "12"
                                       << "save" << 12 << 12 << false;
    // Typing "7" into the reminder's day stores 7 March at 10:15.
    QTest::newRow("reminder-saved") << "DateEdit4"
                                    << "7"
                                    << "save" << 9 << 9 << false;
    // The up arrow moves the end from the 9th to the 10th at once, without leaving the box.
    QTest::newRow("end-arrow-up") << "DateEdit2"
                                  << "+"
                                  << "" << 9 << 10 << false;
}

// Each row types keys into one date box of a new task whose start and end are 9 March 2026, leaves
// the box as the row says, and then checks the message, the dates shown and what was stored.
void TestRandevu::typedDates() {
    QFETCH(QString, box);
    QFETCH(QString, keys);
    QFETCH(QString, leave);
    QFETCH(int, startDay);
    QFETCH(int, endDay);
    QFETCH(bool, refused);
    TForm11 *w = openNew(EntrySave::NewTask);
    QVERIFY(w);
    // Setting the start also moves the end to the 9th, which the next line checks.
    w->DateEdit1->setDate(QDate(2026, 3, 9));
    QCOMPARE(w->DateEdit2->date(), QDate(2026, 3, 9));
    // The reminder box is used only in "remind at" mode, so that mode is chosen and 9 March at
    // 10:15 set first.
    if (box == QLatin1String("DateEdit4")) {
        QTest::mouseClick(w->RadioButton1, Qt::LeftButton); // "Remind at:", then 9/3 10:15 from its pop-up
        w->DateEdit4->setDate(QDate(2026, 3, 9));
        w->ComboBox8->setCurrentIndex(w->ComboBox8->findText(QStringLiteral("10:15")));
    }
    // The window must be active for focus and key clicks to reach the date box.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));

    auto *edit = w->findChild<QDateEdit *>(box);
    QVERIFY(edit);
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    // With the day section selected, typed digits replace the day.
    edit->setSelectedSection(QDateTimeEdit::DaySection);
    for (const QChar key : keys) {
        if (key == QLatin1Char('+'))
            QTest::keyClick(edit, Qt::Key_Up);
        else
            QTest::keyClick(edit, key.toLatin1());
        // The message list is still empty after every key.
        QCOMPARE(m_prompts->texts(), QStringList()); // nothing is checked while a key is typed
    }

    bool saved = false;
    // A click on the subject box leaves the date box; "enter" presses Return in it; "save" clicks
    // "Save and close", which takes no focus.
    if (leave == QLatin1String("click-away"))
        QTest::mouseClick(w->Edit1, Qt::LeftButton);
    else if (leave == QLatin1String("enter"))
        QTest::keyClick(edit, Qt::Key_Return);
    else if (leave == QLatin1String("save"))
        saved = save(w);

    const QStringList message{L10n::englishText(L10n::Key::form11combobox1changeshowmessage)};
    // At most one message, and only in the refused rows.
    QCOMPARE(m_prompts->texts(), refused ? message : QStringList());
    // A saved window may be gone, so its boxes are read only when nothing was saved.
    if (!saved) {
        QCOMPARE(w->DateEdit1->date(), QDate(2026, 3, startDay));
        QCOMPARE(w->DateEdit2->date(), QDate(2026, 3, endDay));
    }
    // Saved only when the row saves and the dates were not refused.
    QCOMPARE(saved, leave == QLatin1String("save") && !refused);
    if (!saved) {
        // An unsaved row stores nothing.
        QVERIFY(rows().isEmpty());
        return;
    }
    const QList<Row> stored = rows();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().startDate.date(), QDate(2026, 3, startDay));
    QCOMPARE(stored.first().endDate.date(), QDate(2026, 3, endDay));
    // The reminder typed as the 7th is stored with the 10:15 chosen before.
    if (box == QLatin1String("DateEdit4"))
        QCOMPARE(day(stored.first().rmdTime), QStringLiteral("2026-03-07 10:15"));
}

// A daily appointment with 3 repeats gives 4 rows, 2 to 5 March at 11:00. Each has a reminder 15
// minutes before, the shared creation time, serial numbers 1 to 4, the contact's name with a
// single "&" and the written body without the page's script. Three refresh requests follow.
void TestRandevu::dailySeriesSaved()
{
    // The name is passed with "&&", but the rows store the contact's own name.
    TForm11 *w = openNew(EntrySave::NewAppointment, m_contact, QStringLiteral("Ελένη && Σία"));
    QVERIFY(w);
    w->Edit1->setText(QStringLiteral("Daily"));
    w->DateEdit1->setDate(QDate(2026, 3, 2));
    w->CheckBox2->setChecked(true);
    QCOMPARE(w->ComboBox4->currentIndex(), 0);
    w->SpinEdit2->setValue(3);
    w->RadioButton2->setChecked(true);
    w->SpinEdit1->setValue(15);
    // The default start of 10:15 minus 15 minutes gives 10:00.
    QCOMPARE(w->ComboBox8->currentText(), QStringLiteral("10:00"));
    // A start changed afterwards moves the reminder with it.
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findText("11:00"));
    // Moving the start to 11:00 moves the reminder to 10:45.
    QCOMPARE(w->ComboBox8->currentText(), QStringLiteral("10:45"));
    writeBody(w, QStringLiteral("Agenda"));
    QVERIFY(save(w));
    const QList<Row> stored = rows();
    QCOMPARE(stored.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(day(stored[i].startDate), day(at(2026, 3, 2 + i, 11)));
        // sn numbers the occurrences from 1 in start order.
        QCOMPARE(stored[i].sn, std::optional<int>(i + 1));
        QCOMPARE(stored[i].creTime, stored[0].creTime);
        QCOMPARE(day(stored[i].rmdTime), day(at(2026, 3, 2 + i, 10, 45)));
        QCOMPARE(stored[i].contName, QStringLiteral("Ελένη & Σία"));
        QVERIFY(stored[i].appNotes.contains("Agenda"));
        // The stored notes hold the body text but not the editing page's script.
        QVERIFY(!stored[i].appNotes.contains("contentEditable.js"));
    }
    // The requests sent to the main window after the save, in this order.
    QCOMPARE(m_main->requests, (QStringList{"RefreshAppointmentList", "RefreshContactAppointments", "remindersChanged"}));
}

// 4 repeats store 5 rows, 4 to 8 March. Cutting the series to 2 repeats leaves 3 rows, ending on 6
// March, and keeps the first row's key.
void TestRandevu::wholeSeriesSavedWithFewerTimes()
{
    const qint64 key = storeSeries(4);
    TForm11 *w = openStored(key, TForm10::WholeSeries);
    QVERIFY(w);
    w->SpinEdit2->setValue(2);
    QVERIFY(save(w));
    const QList<Row> stored = rows();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.first().appAa, key);
    QCOMPARE(day(stored.last().startDate), QStringLiteral("2026-03-06 09:30"));
    QCOMPARE(day(stored.last().endDate), QStringLiteral("2026-03-06 11:00"));
}

// Editing the third occurrence alone changes only its subject and hour. It keeps the row's serial
// number, creation time and recurrence, and the count of 4 rows.
void TestRandevu::occurrenceEditedAlone()
{
    storeSeries(3);
    // Third in start order: 6 March.
    const Row third = rows().at(2);
    TForm11 *w = openStored(third.appAa, TForm10::SelectedOnly);
    QVERIFY(w);
    w->Edit1->setText(QStringLiteral("Moved alone"));
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findText("14:00"));
    QVERIFY(save(w));
    const Row after = *Randevu::RandevuStore(conn()).row(third.appAa);
    QCOMPARE(after.subject, QStringLiteral("Moved alone"));
    // The start hour moves to 14:00 on the same day.
    QCOMPARE(day(after.startDate), QStringLiteral("2026-03-06 14:00"));
    QCOMPARE(after.sn, third.sn);
    QCOMPARE(after.creTime, third.creTime);
    QCOMPARE(after.recurr, third.recurr);
    QCOMPARE(after.recurrTimes, third.recurrTimes);
    QCOMPARE(rows().size(), 4);
}

// Saving a weekly series without changes stores the same start dates as before.
void TestRandevu::weeklySeriesSavedUnchanged()
{
    // Weekday numbers 1, 3 and 5 show as the boxes at indexes 0, 2 and 4: number n at index n − 1.
    const qint64 key = storeSeries(1, Randevu::RecurrenceUnit::Week, {1, 3, 5});
    QStringList before;
    for (const Row &r : rows())
        before << day(r.startDate);
    // A weekly series with one repeat stores 5 rows.
    QCOMPARE(before.size(), 5);
    TForm11 *w = openStored(key, TForm10::WholeSeries);
    QVERIFY(w);
    QVERIFY(w->CheckGroup1Items[0]->isChecked());
    QVERIFY(!w->CheckGroup1Items[1]->isChecked());
    QVERIFY(w->CheckGroup1Items[2]->isChecked());
    QVERIFY(w->CheckGroup1Items[4]->isChecked());
    QVERIFY(save(w));
    QStringList after;
    for (const Row &r : rows())
        after << day(r.startDate);
    QCOMPARE(after, before);
}

// A birthday row opens without the contact button or the recurrence group. Its subject and hour
// can be saved, and it keeps its kind.
void TestRandevu::celebrationRowSaved()
{
    // Stored through insertCelebration, not EntrySave.
    const qint64 key = Randevu::RandevuStore(conn()).insertCelebration(
        {m_contact, QStringLiteral("Ελένη & Σία"), Randevu::TypeBirthday, QDate(2026, 4, 4), true, "Birthday: 4/4"});
    TForm11 *w = openStored(key);
    QVERIFY(w);
    QVERIFY(!w->MenuButton1->isVisible());
    QVERIFY(!w->GroupBox5->isVisible());
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findText("08:00"));
    w->Edit1->setText(QStringLiteral("Party"));
    QVERIFY(save(w));
    const Row after = *Randevu::RandevuStore(conn()).row(key);
    QCOMPARE(after.subject, QStringLiteral("Party"));
    QCOMPARE(after.type, Randevu::TypeBirthday);
}

// A refused save shows a message, keeps the window open and stores nothing, for a repeated entry
// whose end is on a later day and for a "remind at" time that is no time.
void TestRandevu::refusedSaveKeepsTheWindow()
{
    TForm11 *w = openNew(EntrySave::NewTask);
    QVERIFY(w);
    // Ends two days after it starts, with the repeat ticked below.
    w->DateEdit2->setDate(w->DateEdit1->date().addDays(2));
    w->CheckBox2->setChecked(true);
    QVERIFY(!save(w));
    // The last message is the one that refuses the save.
    QCOMPARE(m_prompts->texts().last(), L10n::englishText(L10n::Key::form11gradbutton1clickshowmessage));
    QVERIFY(w->isVisible());
    QVERIFY(rows().isEmpty());
    // Typed "Remind at:" time that is no time.
    w->CheckBox2->setChecked(false);
    // The end returns to the start's day and the repeat is unticked, so only the typed time can
    // refuse the next save.
    w->DateEdit2->setDate(w->DateEdit1->date());
    w->RadioButton1->setChecked(true);
    w->DateEdit4->setDate(w->DateEdit1->date());
    // Text that is no time, typed into the reminder hour box.
    w->ComboBox8->setEditText(QStringLiteral("half past"));
    QVERIFY(!save(w));
    QCOMPARE(m_prompts->texts().last(), QStringLiteral("'half past' is not a valid time"));
    // The refused text stays in the box.
    QCOMPARE(w->ComboBox8->currentText(), QStringLiteral("half past"));
    QVERIFY(rows().isEmpty());
}

// A database trigger refuses the third occurrence of a 4-repeat task. Nothing of the series is
// stored, not even the first two rows, the window stays and the message carries the exception's
// text.
void TestRandevu::failingSeriesStoresNothing()
{
    // The trigger below raises this exception, and its text must reach the message.
    Db::exec(conn(), QStringLiteral("CREATE EXCEPTION NO_THIRD 'The third occurrence is refused'"));
    // Refuses the row with SN 3 before it is inserted.
    Db::exec(conn(), QStringLiteral("CREATE TRIGGER REFUSE_THIRD FOR RANDEVU BEFORE INSERT AS BEGIN "
                                    "IF (NEW.SN = 3) THEN EXCEPTION NO_THIRD; END"));
    TForm11 *w = openNew(EntrySave::NewTask);
    QVERIFY(w);
    w->CheckBox2->setChecked(true);
    w->SpinEdit2->setValue(4);
    QVERIFY(!save(w));
    // The database's exception text reaches the message.
    QVERIFY(m_prompts->texts().last().contains(QLatin1String("The third occurrence is refused")));
    QVERIFY(w->isVisible());
    QVERIFY(rows().isEmpty());
}

// Two quick clicks on "Save and close" store one row, and the window is destroyed.
void TestRandevu::secondSaveClickDoesNothing()
{
    TForm11 *w = openNew(EntrySave::NewTask);
    QVERIFY(w);
    // The QPointer turns null when the window is destroyed.
    QPointer<TForm11> window(w);
    w->GradButton1->click();
    w->GradButton1->click();
    QTRY_VERIFY(!window);
    // The second click stored nothing more.
    QCOMPARE(rows().size(), 1);
}

// "Change contact" offers the contacts as stored when it is chosen: one stored after the chooser was made and
// after an earlier use of it is there to be chosen.
void TestRandevu::changeContactStoresTheChosenOne()
{
    // The chooser window is made by hand and set as the global Form9, with its creation handler
    // run.
    auto *chooser = new TForm9;
    Form9 = chooser;
    runCreationHandler(*chooser);
    TForm11 *w = openNew(EntrySave::NewAppointment, m_contact);
    QVERIFY(w);
    // Queues a single shot that waits for the chooser, then clicks OK if its list holds the key or
    // Cancel if it does not.
    const auto choose = [chooser](qint64 key) {
        QTimer::singleShot(0, [chooser, key] {
            // The single shot runs while MenuItem2Click waits for the chooser.
            QTRY_VERIFY(chooser->isVisible());
            // A contact the list lacks: Cancel, and the contact stays unchanged.
            (chooser->list()->locateKey(key) ? chooser->BitBtn1 : chooser->BitBtn2)->click();
        });
    };
    // Queued before MenuItem2Click, so it fires inside the chooser's wait.
    choose(m_other);
    w->MenuItem2Click();
    QCOMPARE(w->MenuButton1->text(), QStringLiteral("Nikos Other"));
    // Choosing a contact sends one request to the main window, naming the chosen key.
    QCOMPARE(m_main->requests, QStringList{QStringLiteral("locateContact %1").arg(m_other)});

    // Stored after the chooser was made and after its first use.
    const qint64 later = ContactStore(conn()).insertContact({{QStringLiteral("ONOMA"), QStringLiteral("Μαρία Νέα")}});
    choose(later);
    w->MenuItem2Click();
    // The chooser found the new contact, so its list was read again.
    QCOMPARE(w->MenuButton1->text(), QStringLiteral("Μαρία Νέα"));
    QVERIFY(save(w));
    // The saved row stores the chosen contact's key and name.
    QCOMPARE(rows().first().contCode, std::optional<qint64>(later));
    QCOMPARE(rows().first().contName, QStringLiteral("Μαρία Νέα"));
    // The chooser was made here, so it is deleted here and Form9 set back to null.
    delete chooser;
    Form9 = nullptr;
}

// A new blank note, a note from a template that cannot be read, a stored note edited again, and a
// note for a contact that has gone.
void TestRandevu::notes()
{
    ContactStore contacts(conn());
    // New blank note.
    TForm11 *w = openNew(EntrySave::NewNote, m_contact);
    QVERIFY(w);
    w->Edit1->setText(QStringLiteral("First note"));
    writeBody(w, QStringLiteral("Blank written"));
    QVERIFY(save(w));
    // The saved note is the contact's only note file, with its title in comments.
    QList<ContactFile> notes = contacts.files(m_contact, FileKind::Note);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().comments.toString(), QStringLiteral("First note"));
    QVERIFY(contacts.fileContent(notes.first().aa).contains("Blank written"));
    // Saving a new note asks the main window to select the first note.
    QVERIFY(m_main->requests.contains("SelectFirstNote"));

    // From a template that cannot be read: a message naming it, then the blank document.
    const QString missing = m_db->dirs().root() + QStringLiteral("/missing.htm");
    // The file does not exist.
    w = openNew(EntrySave::NewNoteFromTemplate, m_contact, {}, missing);
    QVERIFY(w);
    // The message names the missing path, and the window still opens with the blank document.
    QVERIFY(!m_prompts->texts().isEmpty() && m_prompts->texts().last().contains(missing));
    QVERIFY(save(w));
    // The template note is stored as a second note.
    QCOMPARE(contacts.files(m_contact, FileKind::Note).size(), 2);

    // The stored note edited again.
    const qint64 key = notes.first().aa;
    // Cleared so that only the edit's requests are compared.
    m_main->requests.clear();
    w = TForm11::openStoredNote(key);
    QVERIFY(w);
    QVERIFY(w->objectName().startsWith(QLatin1String("noteform")));
    QCOMPARE(w->windowTitle(), QStringLiteral("Melvaro - Edit note"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("First note"));
    // Waits up to 20 seconds for the page and then for the stored body to appear.
    QTRY_VERIFY_WITH_TIMEOUT(pageLoaded(w), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        js(w, "document.getElementById('document').contentDocument.body.textContent").toString(),
        QStringLiteral("Blank written"), 10000);
    writeBody(w, QStringLiteral("Rewritten"));
    w->Edit1->setText(QStringLiteral("Edited note"));
    QVERIFY(save(w));
    QCOMPARE(contacts.file(key).comments.toString(), QStringLiteral("Edited note"));
    QVERIFY(contacts.fileContent(key).contains("Rewritten"));
    // Editing a stored note sends two requests, in this order.
    QCOMPARE(m_main->requests, (QStringList{"SelectFirstNote", "ListView5Click"}));

    // The note's contact gone: no window.
    contacts.deleteContact(m_other);
    // New notes for a deleted contact get no window and a message instead.
    QVERIFY(!openNew(EntrySave::NewNote, m_other));
    QCOMPARE(m_prompts->texts().last(), L10n::englishText(L10n::Key::form11contactgone));
}

// Two rows opened one after the other, before either page has loaded, each keep and save their own
// document.
void TestRandevu::openingsCloseTogetherKeepTheirDocuments()
{
    const qint64 first = storeSeries(0);
    Db::exec(conn(), "UPDATE RANDEVU SET APPNOTES = :N WHERE APP_AA = :K",
             {{"N", QByteArray("<html><head></head><body>First document</body></html>")}, {"K", first}});
    const qint64 second = storeSeries(0);
    Db::exec(conn(), "UPDATE RANDEVU SET APPNOTES = :N WHERE APP_AA = :K",
             {{"N", QByteArray("<html><head></head><body>Second document</body></html>")}, {"K", second}});
    // Both openings before any page has loaded.
    TForm11 *a = TForm11::openStoredEntry(first, QDateTime());
    TForm11 *b = TForm11::openStoredEntry(second, QDateTime());
    QVERIFY(a && b);
    // Waits for both reads to end and for the second window's page to load.
    QTRY_VERIFY_WITH_TIMEOUT(!EditorDocument::pageReading(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pageLoaded(b), 20000);
    QVERIFY(save(a));
    QVERIFY(save(b));
    Randevu::RandevuStore store(conn());
    // Each row keeps its own body text after both saves.
    QVERIFY(store.row(first)->appNotes.contains("First document"));
    QVERIFY(store.row(second)->appNotes.contains("Second document"));
}

// Deleting the row while its window is open makes the save fail with a message and leaves the
// window open. Opening it again gives no window and the same message.
void TestRandevu::entryGoneMeanwhile()
{
    const qint64 key = storeSeries(0);
    TForm11 *w = openStored(key);
    QVERIFY(w);
    // Deleted behind the open window.
    Randevu::RandevuStore(conn()).deleteEntries({key});
    QVERIFY(!save(w));
    QCOMPARE(m_prompts->texts().last(), L10n::englishText(L10n::Key::form11entrygone));
    QVERIFY(w->isVisible());
    // A later opening is refused with the same message.
    QVERIFY(!TForm11::openStoredEntry(key, QDateTime()));
    QCOMPARE(m_prompts->texts().last(), L10n::englishText(L10n::Key::form11entrygone));
}

// With "before" chosen, the play button plays the default sound once, the program's notify.wav,
// recorded by RecordingSoundPlayer.
void TestRandevu::playsTheReminderSound()
{
    // The player records each path it is asked to play.
    RecordingSoundPlayer player;
    TForm11 *w = openNew(EntrySave::NewTask);
    QVERIFY(w);
    // "Before" is chosen so a reminder sound is in effect.
    w->RadioButton2->setChecked(true);
    w->SpeedButton1->click();
    QCOMPARE(player.played, QStringList{Paths::programFile(QStringLiteral("notify.wav"))});
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestRandevu test;
    // Runs through TestShard::exec rather than QTest::qExec.
    return TestShard::exec(&test, argc, argv);
}
#include "tst_randevu.moc"
