/*
 * Drives the real name-day sheet, Form21, against a temporary database, a written namedays.txt and
 * a layout file. The clock is held fixed and moved by hand, so each Timer1Timer call is one tick
 * at a chosen moment. init wires the run's hooks the way the main window does, so a run reports
 * names to the sheet through showNameDaysWindow and to the fake main window's label33. Tests show
 * the sheet, tick it across a change of date, wait for the run to end and then check labels,
 * visibility, position and LASTDATE; cleanup waits for any run and deletes the global sheet before
 * the next test.
 */
#include "app/layoutstore.h"
#include "app/localization.h"
#include "calendar/calc_namedays.h"
#include "calendar/namedaycalc.h"
#include "calendar/namedays.h"
#include "fakemainwindow.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "testdb.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

// The name-day sheet on a real database and namedays.txt, with the real name-day run and a fixed clock.
class TestNameDayWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void midnightShowsTheNewDayAfterItsRun();
    void dayWithoutNamesNarrowsTheWindow();
    void stayOnTopSwitch();
    void closedWindowComesBackAfterTheNextChangeOfDate();
    void firstShowingOnANewInstallation();
    void positionOutsideEveryScreenTakesTheDefault();
    void nonsensePositionTakesTheDefault_data();
    void nonsensePositionTakesTheDefault();
    void runThatLeavesTheDateBehindWaitsAMinute();
    void namesOfARunRefreshAHiddenWindowWithoutShowingIt();

private:
    void writeList(const QStringList &lines);
    void writePositionFile(const QByteArray &contents);
    void setLastDate(const QDate &date);
    void tickUntilTheRunHasEnded();

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FakeMainWindow> m_main;
};

void TestNameDayWindow::initTestCase() {
    Dates::setLocale(QLocale(QStringLiteral("el_GR")));
    QVERIFY(L10n::loadLanguage(QStringLiteral("en")));
}

void TestNameDayWindow::init() {
    m_db = std::make_unique<TestDb>();
    m_db->dirs().installInitialFile(QStringLiteral("app_stngs.conf"));
    m_main = std::make_unique<FakeMainWindow>(m_db->path());
    // The main window's hooks, as it sets them.
    NameDayHooks hooks;
    // The lambda holds a raw pointer to the fake main window, which is why cleanup clears the
    // hooks before it resets m_main.
    hooks.setLabel33 = [main = m_main.get()](const QString &text) { main->label33 = text; };
    hooks.showNameDaysWindow = [](const QString &names) { TForm21::showNames(names); };
    TMyThread6::setHooks(hooks);
}

void TestNameDayWindow::cleanup() {
    // A run may still be under way from the last tick, so cleanup waits up to 30 seconds for it
    // and processes queued events before the sheet it reports to is deleted.
    QTRY_VERIFY_WITH_TIMEOUT(!TMyThread6::RunUnderWay(), 30000);
    QCoreApplication::processEvents();
    // Form21 is set to null in the same step, so nothing reaches the deleted window through the
    // global.
    delete std::exchange(Form21, nullptr);
    QVERIFY(L10n::loadLanguage(QStringLiteral("en")));
    TMyThread6::setHooks({});
    m_main.reset();
    m_db.reset();
}

void TestNameDayWindow::cleanupTestCase() {
    Clock::setFixed(QDateTime());
    Dates::resetLocale();
}

void TestNameDayWindow::writeList(const QStringList &lines) {
    QFile f(Paths::commonFile(QStringLiteral("namedays.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString &line : lines)
        f.write(line.toUtf8() + "\r\n");
}

void TestNameDayWindow::writePositionFile(const QByteArray &contents) {
    QFile f(LayoutStore::namedaysFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The contents are written raw, so a test can store values the layout reader has to reject.
    f.write(contents);
}

void TestNameDayWindow::setLastDate(const QDate &date) {
    AppSettings settings;
    // LASTDATE is stored in the same text form that the checks after a run compare against.
    QVERIFY(settings.setValue(SettingsKeys::LASTDATE, NameDays::lastDateText(date)));
}

void TestNameDayWindow::tickUntilTheRunHasEnded() {
    // Both conditions are needed: Timer1 is stopped while a run is under way, so an active timer
    // with no run means the run has fully ended and the sheet is ticking again.
    QTRY_VERIFY_WITH_TIMEOUT(!TMyThread6::RunUnderWay() && Form21->Timer1->isActive(), 30000);
}

namespace {
QPoint defaultPosition(const QWidget &w) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Mirrors the default corner: 30 pixels in from the right and top of the primary screen's
    // available area, measured with the sheet's own width.
    return QPoint(area.x() + area.width() - w.width() - 30, area.y() + 30);
}
} // namespace

// 23:59:59 on the last day of February, then a second on: the window hides with the new day and month, starts
// a run and comes back with the new day's names once it has ended.
void TestNameDayWindow::midnightShowsTheNewDayAfterItsRun() {
    writeList({QStringLiteral("Λέων=28/2/2026"), QStringLiteral("Ευδοκία=1/3/2026"), QStringLiteral("Δόμνα=1/3/2026")});
    setLastDate(QDate(2026, 2, 28));
    m_main->label33 = QStringLiteral("       Today is a Name-day of: Λέων");
    Clock::setFixed(QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)));
    TForm21 *sheet = TForm21::showSheet();
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->Label1->text(), QStringLiteral(" Λέων"));
    QCOMPARE(sheet->Label4->text(), QStringLiteral("28"));
    QCOMPARE(sheet->Label3->text(), QStringLiteral("February 2026"));
    QCOMPARE(sheet->Label2->text(), QStringLiteral(" Σήμερα γιορτάζουν:"));

    // At 23:59:59 LASTDATE still equals the day, so the tick only updates the clock and starts no
    // run.
    sheet->Timer1Timer();
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->BCPanel2->text(), QStringLiteral("      23:59  59"));
    QVERIFY(!TMyThread6::RunUnderWay());

    Clock::advance(1);
    // The tick to 00:00:00 on 1 March hides the sheet, sets the new day and month and stops Timer1
    // while the run goes on.
    sheet->Timer1Timer();
    QCOMPARE(sheet->BCPanel2->text(), QStringLiteral("      00:00  00"));
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->Label4->text(), QStringLiteral("1"));
    QCOMPARE(sheet->Label3->text(), QStringLiteral("March 2026"));
    QVERIFY(!sheet->Timer1->isActive());
    tickUntilTheRunHasEnded();
    QVERIFY(sheet->isVisible());
    // Both names listed for 1 March, joined by a comma; the 28 February entry is gone.
    QCOMPARE(sheet->Label1->text(), QStringLiteral(" Ευδοκία, Δόμνα"));
    QVERIFY(!sheet->BCPanel4->isHidden());
    QVERIFY(!m_main->nameDaysThread);
    // A run that completes brings LASTDATE to the new day, which keeps the next tick from starting
    // another.
    QCOMPARE(AppSettings().value(SettingsKeys::LASTDATE), NameDays::lastDateText(QDate(2026, 3, 1)));
}

void TestNameDayWindow::dayWithoutNamesNarrowsTheWindow() {
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    setLastDate(QDate(2026, 12, 16));
    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    m_main->label33 = QStringLiteral("       Today is a Name-day of: Ευδοκία, Δόμνα, Αντωνίνα, Μαρκέλλα, Ευδόκιμος");
    TForm21 *sheet = TForm21::showSheet();
    const QSize withNames = sheet->size();
    QVERIFY(withNames.width() >= 190);
    QVERIFY(!sheet->BCPanel4->isHidden());

    // The month label in its bold style fits, also after a switch to a language of longer month names.
    QVERIFY2(sheet->Label3->width() >= sheet->Label3->sizeHint().width(), qPrintable(sheet->Label3->text()));
    QVERIFY(L10n::loadLanguage(QStringLiteral("ru")));
    // After applyTranslation the month label must still be as wide as the Russian month name's
    // size hint.
    sheet->applyTranslation();
    QVERIFY2(sheet->Label3->width() >= sheet->Label3->sizeHint().width(), qPrintable(sheet->Label3->text()));

    // An empty name list hides the names panel and shortens the sheet without making it narrower
    // than 190.
    sheet->setNames(QString());
    QVERIFY(sheet->BCPanel4->isHidden());
    QVERIFY(sheet->height() < withNames.height());
    QVERIFY(sheet->width() >= 190);
    // The window mask is rebuilt for the smaller size, and its bounding box still covers the whole
    // window.
    QCOMPARE(sheet->mask().boundingRect(), sheet->rect());
    QVERIFY(!sheet->mask().contains(QPoint(0, 0))); // the corners are cut
}

void TestNameDayWindow::stayOnTopSwitch() {
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    setLastDate(QDate(2026, 3, 1));
    TForm21 *sheet = TForm21::showSheet();
    // The sheet starts as a tool window kept below other windows.
    QVERIFY(sheet->windowFlags() & Qt::WindowStaysOnBottomHint);
    QVERIFY(sheet->windowFlags() & Qt::Tool);
    sheet->move(120, 140);
    const QRect before = sheet->geometry();

    // In Qt, changing a widget's window flags hides it, so this switch must show the sheet again
    // and keep its geometry, which the checks below confirm.
    QTest::mouseClick(sheet->AdvancedLabel2, Qt::LeftButton);
    // ▼ marks the stay-on-top state and ▲ the stay-below state.
    QCOMPARE(sheet->AdvancedLabel2->text(), QStringLiteral("▼"));
    QVERIFY(sheet->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(sheet->windowFlags() & Qt::WindowStaysOnBottomHint));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->geometry(), before);

    QTest::mouseClick(sheet->AdvancedLabel2, Qt::LeftButton);
    QCOMPARE(sheet->AdvancedLabel2->text(), QStringLiteral("▲"));
    QVERIFY(sheet->windowFlags() & Qt::WindowStaysOnBottomHint);
    QVERIFY(!(sheet->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->geometry(), before);
}

// "x" hides the window and writes its position; the next change of date shows it again there.
void TestNameDayWindow::closedWindowComesBackAfterTheNextChangeOfDate() {
    writeList({QStringLiteral("Ευδοκία=1/3/2026"), QStringLiteral("Θεοδότου=2/3/2026")});
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(23, 0)));
    setLastDate(QDate(2026, 3, 1));
    TForm21 *sheet = TForm21::showSheet();
    sheet->move(300, 200);
    // Clicking AdvancedLabel1 closes the sheet and writes its position.
    QTest::mouseClick(sheet->AdvancedLabel1, Qt::LeftButton);
    QVERIFY(!sheet->isVisible());
    const LayoutStore::StoredPosition stored = LayoutStore::readNamedaysPosition();
    QCOMPARE(stored.left, std::optional<int>(300));
    QCOMPARE(stored.top, std::optional<int>(200));

    // At 23:00 the date still matches LASTDATE, so the tick starts no run and the closed sheet
    // stays hidden.
    sheet->Timer1Timer();
    QVERIFY(!sheet->isVisible());
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(0, 0, 1)));
    sheet->Timer1Timer();
    tickUntilTheRunHasEnded();
    QVERIFY(sheet->isVisible());
    // After the run the sheet comes back at the stored position, not at the default corner.
    QCOMPARE(sheet->pos(), QPoint(300, 200));
    QCOMPARE(sheet->Label1->text(), QStringLiteral(" Θεοδότου"));
    QCOMPARE(sheet->Label4->text(), QStringLiteral("2"));
}

void TestNameDayWindow::firstShowingOnANewInstallation() {
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    setLastDate(QDate(2026, 3, 1));
    QVERIFY(!QFile::exists(LayoutStore::namedaysFilePath()));
    TForm21 *sheet = TForm21::showSheet();
    QCOMPARE(sheet->pos(), defaultPosition(*sheet));
}

void TestNameDayWindow::positionOutsideEveryScreenTakesTheDefault() {
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    setLastDate(QDate(2026, 3, 1));
    // The test expects a left edge of 5000 to reach no screen, so both edges take the default.
    writePositionFile("[TApplication.Form21]\r\nForm21.Left=5000\r\nForm21.Top=40\r\n");
    TForm21 *sheet = TForm21::showSheet();
    QCOMPARE(sheet->pos(), defaultPosition(*sheet));
}

void TestNameDayWindow::nonsensePositionTakesTheDefault_data() {
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("top");
    QTest::addColumn<bool>("storedLeft"); // the left edge is taken, the top is the default one
    // When both edges are bad, neither is taken.
    QTest::newRow("negative") << QByteArray("-500") << QByteArray("-500") << false;
    // Values that overflow or are not numbers cannot be read as an int.
    QTest::newRow("beyond-32-bits") << QByteArray("99999999999") << QByteArray("99999999999") << false;
    QTest::newRow("text") << QByteArray("abc") << QByteArray("abc") << false;
    QTest::newRow("2^31-1") << QByteArray("2147483647") << QByteArray("2147483647") << false;
    QTest::newRow("-2^31") << QByteArray("-2147483648") << QByteArray("-2147483648") << false;
    // Only the top fails to read, so the left edge of 100 is kept and the top is the default one.
    QTest::newRow("fraction") << QByteArray("100") << QByteArray("1.5") << true;
    // 2147483648 is one past the largest 32-bit int.
    QTest::newRow("top-only-bad") << QByteArray("100") << QByteArray("2147483648") << true;
}

// A position the window cannot take is the default one, a key at a time, without a box.
void TestNameDayWindow::nonsensePositionTakesTheDefault() {
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, top);
    QFETCH(bool, storedLeft);
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    setLastDate(QDate(2026, 3, 1));
    writePositionFile("[TApplication.Form21]\r\nForm21.Left=" + left + "\r\nForm21.Top=" + top + "\r\n");
    // Records every prompt the sheet raises; a bad position must raise none.
    Prompts::Script prompts;
    TForm21 *sheet = TForm21::showSheet();
    // Lets a queued prompt, if there is one, reach the recorder before the check.
    QCoreApplication::processEvents();
    QVERIFY2(prompts.asked().isEmpty(), qPrintable(prompts.texts().join('\n')));
    const QPoint fallback = defaultPosition(*sheet);
    QCOMPARE(sheet->pos(), storedLeft ? QPoint(100, fallback.y()) : fallback);
}

// Without namedays.txt a run never brings LASTDATE to today: the window stays shown and the clock tries again
// a minute after the run's end, not every second.
void TestNameDayWindow::runThatLeavesTheDateBehindWaitsAMinute() {
    QFile::remove(Paths::commonFile(QStringLiteral("namedays.txt")));
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0)));
    setLastDate(QDate(2026, 3, 1));
    TForm21 *sheet = TForm21::showSheet();
    // At midnight LASTDATE is a day behind, so this tick starts a run.
    sheet->Timer1Timer();
    QVERIFY(!sheet->isVisible());
    tickUntilTheRunHasEnded();
    QVERIFY(sheet->isVisible());

    // The run ended at the fixed 00:00:00, so for the next 59 seconds each tick keeps the sheet
    // shown and starts nothing.
    for (int second = 0; second < 59; ++second) {
        Clock::advance(1);
        sheet->Timer1Timer();
        QVERIFY(sheet->isVisible());
        QVERIFY(!TMyThread6::RunUnderWay());
    }
    // The 60th second after the run's end starts the next run, which hides the sheet again.
    Clock::advance(1);
    sheet->Timer1Timer();
    QVERIFY(!sheet->isVisible());
    tickUntilTheRunHasEnded();
    QVERIFY(sheet->isVisible());
}

void TestNameDayWindow::namesOfARunRefreshAHiddenWindowWithoutShowingIt() {
    writeList({QStringLiteral("Ευδοκία=1/3/2026")});
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    setLastDate(QDate(2026, 2, 28));
    TForm21 *sheet = TForm21::showSheet();
    QVERIFY(sheet->BCPanel4->isHidden());
    // The sheet is closed, so the run has to update it while it is hidden.
    sheet->close();

    // A run started elsewhere (the start-up run) refreshes the names of the hidden window.
    bool ended = false;
    // Start returns true once it has begun a run, and the callback marks its end.
    QVERIFY(TMyThread6::Start(this, [&ended] { ended = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    QCOMPARE(sheet->Label1->text(), QStringLiteral(" Ευδοκία"));
    // The names reach the sheet through the showNameDaysWindow hook set in init, yet the closed
    // sheet is not shown.
    QVERIFY(!sheet->BCPanel4->isHidden());
    QVERIFY(!sheet->isVisible());
}

QTEST_MAIN(TestNameDayWindow)
#include "tst_namedaywindow.moc"
