/*
 * Checks the name-day sheet's pure helpers without a window: the clock text, the month caption in
 * three languages, the sheet's position from stored edges and the screens' work areas, and the
 * RunGate that decides when the one-second clock starts a name-day run. Each data-driven slot
 * pairs a _data table with a body that fetches one row and compares one call's result.
 */
#include "app/localization.h"
#include "calendar/namedaycalc.h"
#include "calendar/namedaysheet.h"
#include "platform/dates.h"

#include <QTest>

using namespace NameDaySheet;

// The name-day sheet's texts, its place on the screen and when its clock starts a run.
class TestNameDaySheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Dates::setLocale(QLocale(QStringLiteral("el_GR"))); }
    void cleanupTestCase() {
        (void)L10n::loadLanguage(QStringLiteral("en"));
        Dates::resetLocale();
    }

    void clockText_data();
    void clockText();
    void monthLabel_data();
    void monthLabel();
    void placement_data();
    void placement();
    void runGate();
};

void TestNameDaySheet::clockText_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    // Six spaces, then hours and minutes, two spaces, then seconds, each zero-padded to two
    // digits: 7:05:03 gives 07:05 and 03.
    QTest::newRow("morning") << QTime(7, 5, 3) << "      07:05  03";
    QTest::newRow("last second of the day") << QTime(23, 59, 59) << "      23:59  59";
    QTest::newRow("midnight") << QTime(0, 0, 0) << "      00:00  00";
}

void TestNameDaySheet::clockText() {
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(NameDaySheet::clockText(time), text);
}

void TestNameDaySheet::monthLabel_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("label");
    QTest::newRow("English") << "en" << QDate(2026, 1, 31) << "January 2026";
    QTest::newRow("Greek") << "el" << QDate(2014, 2, 1) << "Φεβρουάριος 2014";
    QTest::newRow("Russian") << "ru" << QDate(2026, 12, 31) << "Декабрь 2026";
    // The year is padded to four digits, so 999 becomes 0999.
    QTest::newRow("early year in four digits") << "en" << QDate(999, 3, 1) << "March 0999";
}

void TestNameDaySheet::monthLabel() {
    QFETCH(QString, language);
    QFETCH(QDate, date);
    QFETCH(QString, label);
    QVERIFY(L10n::loadLanguage(language));
    QCOMPARE(NameDaySheet::monthLabel(date), label);
}

void TestNameDaySheet::placement_data() {
    QTest::addColumn<std::optional<int>>("left");
    QTest::addColumn<std::optional<int>>("top");
    QTest::addColumn<QList<QRect>>("workAreas");
    QTest::addColumn<QPoint>("position");
    // A primary work area below a top panel, and a second screen to its right; the sheet is 190 by 160.
    const QRect primary(0, 32, 1920, 1048);
    const QRect second(1920, 0, 1280, 1024);
    // With no stored edges the sheet sits 30 pixels in from the primary area's right and top: x =
    // 0 + 1920 - 190 - 30 = 1700, y = 32 + 30 = 62.
    QTest::newRow("new installation") << std::optional<int>() << std::optional<int>() << QList<QRect>{primary}
                                      << QPoint(1920 - 190 - 30, 32 + 30);
    QTest::newRow("stored") << std::optional<int>(100) << std::optional<int>(200) << QList<QRect>{primary}
                            << QPoint(100, 200);
    // Only the missing edge takes its default: left becomes 1700 while the stored top of 500
    // stays.
    QTest::newRow("left missing") << std::optional<int>() << std::optional<int>(500) << QList<QRect>{primary}
                                  << QPoint(1700, 500);
    QTest::newRow("on the second screen")
        << std::optional<int>(2500) << std::optional<int>(100) << QList<QRect>{primary, second} << QPoint(2500, 100);
    // Without the second screen the left edge 2500 reaches no work area, so both edges fall back
    // to (1700, 62).
    QTest::newRow("second screen taken away")
        << std::optional<int>(2500) << std::optional<int>(100) << QList<QRect>{primary} << QPoint(1700, 62);
    QTest::newRow("above every screen") << std::optional<int>(100) << std::optional<int>(-400)
                                        << QList<QRect>{primary, second} << QPoint(1700, 62);
    // From -150 the 190-wide sheet spans to 40, which still lies inside the primary area, so the
    // stored edges are kept.
    QTest::newRow("partly off the edge is still in reach")
        << std::optional<int>(-150) << std::optional<int>(300) << QList<QRect>{primary} << QPoint(-150, 300);
}

void TestNameDaySheet::placement() {
    QFETCH(std::optional<int>, left);
    QFETCH(std::optional<int>, top);
    QFETCH(QList<QRect>, workAreas);
    QFETCH(QPoint, position);
    QCOMPARE(NameDaySheet::placement(left, top, QSize(190, 160), QRect(0, 32, 1920, 1048), workAreas), position);
}

// A run is started while LASTDATE is not today; after a run that left it behind, not for a minute.
void TestNameDaySheet::runGate() {
    const QDateTime midnight(QDate(2026, 3, 1), QTime(0, 0, 0));
    const QString yesterday = NameDays::lastDateText(QDate(2026, 2, 28));
    const QString today = NameDays::lastDateText(midnight.date());
    RunGate gate;
    QVERIFY(!gate.shouldStart(yesterday, midnight.addSecs(-1)));
    QVERIFY(gate.shouldStart(yesterday, midnight));
    // An empty LASTDATE counts as not today and starts a run as well.
    QVERIFY(gate.shouldStart(QString(), midnight));

    // The run left LASTDATE behind: the clock waits a minute before the next.
    gate.runEnded(yesterday, midnight.addSecs(2));
    QVERIFY(!gate.shouldStart(yesterday, midnight.addSecs(3)));
    QVERIFY(!gate.shouldStart(yesterday, midnight.addSecs(61)));
    // The wait counts from the run's end at +2 seconds, so +62 is the first moment a full 60
    // seconds have passed.
    QVERIFY(gate.shouldStart(yesterday, midnight.addSecs(62)));

    // A run that completed: the next change of date starts one at once.
    gate.runEnded(today, midnight.addSecs(70));
    // With LASTDATE now equal to today, the gate stays shut until the date itself changes.
    QVERIFY(!gate.shouldStart(today, midnight.addSecs(71)));
    QVERIFY(gate.shouldStart(today, midnight.addDays(1)));
}

QTEST_GUILESS_MAIN(TestNameDaySheet)
#include "tst_namedaysheet.moc"
