// The arithmetic of periodic entries: the occurrences a series expands to, the length an entry has, whether
// it fits into one step, and the duration item a stored series shows again.

#include "calendar/seriesexpansion.h"

#include <QTest>

#include <ctime>

using namespace Series;

// Registers the unit enum with Qt's meta-type system so that QTest columns can hold it and QFETCH
// can read it back.
Q_DECLARE_METATYPE(Randevu::RecurrenceUnit)

namespace {

// Every row uses the fixed "yyyy-MM-dd HH:mm" form in local time; text in any other form yields an
// invalid QDateTime.
QDateTime at(const QString &text) { return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm")); }

// Turns results back into the same text form, so the check compares readable strings and a failing
// row prints both lists.
QStringList texts(const QList<QDateTime> &values)
{
    QStringList out;
    for (const QDateTime &v : values)
        out << v.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return out;
}

} // namespace

class TestSeriesExpansion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void furtherStarts_data();
    void furtherStarts();
    void fitsOneStep_data();
    void fitsOneStep();
    void durationItemOfAStoredOccurrence_data();
    void durationItemOfAStoredOccurrence();
    void listedDuration_data();
    void listedDuration();
    void wallClockAcrossADaylightSavingChange();
    void reminderBeforeAndWeekdays();
};

void TestSeriesExpansion::initTestCase()
{
    // A zone with daylight-saving steps, so that an hour lost or gained would show.
    qputenv("TZ", "Europe/Athens");
    // The C library can keep the zone it read at start-up; tzset makes the new TZ reach local-time
    // conversions before any test builds a QDateTime.
    tzset();
}

// The expected list holds only the starts after the first one, so three daily times give three
// entries besides the first.
void TestSeriesExpansion::furtherStarts_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<Randevu::RecurrenceUnit>("unit");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("times");
    QTest::addColumn<QList<int>>("weekdays");
    QTest::addColumn<QStringList>("expected");
    using U = Randevu::RecurrenceUnit;
    QTest::newRow("daily-three-times") << "2026-03-02 10:15" << U::Day << 1 << 3 << QList<int>{}
                                       << QStringList{"2026-03-03 10:15", "2026-03-04 10:15", "2026-03-05 10:15"};
    // March has 31 days, so two days after the 30th is the 1st of April.
    QTest::newRow("every-two-days-over-a-month-end")
        << "2026-03-30 09:00" << U::Day << 2 << 2 << QList<int>{}
        << QStringList{"2026-04-01 09:00", "2026-04-03 09:00"};
    // Each month is stepped from the previous result: the 31st is clamped to the 28th in February,
    // and the series stays on the 28th after that instead of going back to the 31st.
    QTest::newRow("monthly-from-31-january-common-year")
        << "2026-01-31 10:15" << U::Month << 1 << 4 << QList<int>{}
        << QStringList{"2026-02-28 10:15", "2026-03-28 10:15", "2026-04-28 10:15", "2026-05-28 10:15"};
    QTest::newRow("monthly-from-31-january-leap-year")
        << "2028-01-31 10:15" << U::Month << 1 << 3 << QList<int>{}
        << QStringList{"2028-02-29 10:15", "2028-03-29 10:15", "2028-04-29 10:15"};
    // From the 29th of February every later year lands on the 28th, even in the leap year 2028,
    // because each step starts from the clamped date.
    QTest::newRow("yearly-from-29-february")
        << "2024-02-29 12:00" << U::Year << 1 << 4 << QList<int>{}
        << QStringList{"2025-02-28 12:00", "2026-02-28 12:00", "2027-02-28 12:00", "2028-02-28 12:00"};
    // Weekday boxes ticked in any order are taken Monday first.
    QTest::newRow("weekly-from-a-wednesday-monday-wednesday-friday")
        << "2026-03-04 10:15" << U::Week << 1 << 1 << QList<int>{5, 1, 3}
        << QStringList{"2026-03-06 10:15", "2026-03-09 10:15", "2026-03-11 10:15", "2026-03-13 10:15"};
    // For weeks, the count is of further weeks: the ticked days left in the first start's week
    // come first (Tuesday to Friday here), then the ticked days of one more week, nine starts in
    // all.
    QTest::newRow("weekly-over-new-year")
        << "2025-12-29 09:00" << U::Week << 1 << 1 << QList<int>{1, 2, 3, 4, 5}
        << QStringList{"2025-12-30 09:00", "2025-12-31 09:00", "2026-01-01 09:00", "2026-01-02 09:00",
                       "2026-01-05 09:00", "2026-01-06 09:00", "2026-01-07 09:00", "2026-01-08 09:00",
                       "2026-01-09 09:00"};
    // With step 2, the Thursday left in the first week comes first; the next week is skipped and
    // the one after it gives the Tuesday and the Thursday.
    QTest::newRow("every-two-weeks-from-new-years-eve-tuesday-thursday")
        << "2025-12-31 18:30" << U::Week << 2 << 1 << QList<int>{2, 4}
        << QStringList{"2026-01-01 18:30", "2026-01-13 18:30", "2026-01-15 18:30"};
    // 2026 has 53 ISO weeks: a week number would skip or repeat one here.
    QTest::newRow("weekly-sunday-across-week-53")
        << "2026-12-27 08:00" << U::Week << 1 << 2 << QList<int>{7}
        << QStringList{"2027-01-03 08:00", "2027-01-10 08:00"};
    // With no weekdays ticked, a weekly series yields no further starts, whatever the count.
    QTest::newRow("weekly-without-weekdays") << "2026-03-04 10:15" << U::Week << 1 << 5 << QList<int>{}
                                             << QStringList{};
}

void TestSeriesExpansion::furtherStarts()
{
    QFETCH(QString, first);
    QFETCH(Randevu::RecurrenceUnit, unit);
    QFETCH(int, step);
    QFETCH(int, times);
    QFETCH(QList<int>, weekdays);
    QFETCH(QStringList, expected);
    // The braces build the rule in the order unit, step, count, weekdays.
    QCOMPARE(texts(Series::furtherStarts(at(first), {unit, step, times, weekdays})), expected);
}

// Each row asks whether an entry of the given length fits within one step of unit times step,
// measured from the start fixed in the test body.
void TestSeriesExpansion::fitsOneStep_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<Randevu::RecurrenceUnit>("unit");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("fits");
    using U = Randevu::RecurrenceUnit;
    constexpr qint64 day = 86400;
    QTest::newRow("two-days-weekly") << 2 * day << U::Week << 1 << true;
    QTest::newRow("two-days-daily") << 2 * day << U::Day << 1 << false;
    // Two days against a two-day step is exactly equal and still counts as fitting; two days
    // against one day does not.
    QTest::newRow("two-days-every-two-days") << 2 * day << U::Day << 2 << true;
    // One week is 604800 s, and the extra 3600 s makes the entry longer than the step.
    QTest::newRow("a-week-and-an-hour-weekly") << 7 * day + 3600 << U::Week << 1 << false;
    // The month is measured from the 2nd of February, so one step is 28 days long and 30 days do
    // not fit.
    QTest::newRow("thirty-days-from-february-monthly") << 30 * day << U::Month << 1 << false;
    QTest::newRow("quarter-hour-daily") << qint64(900) << U::Day << 1 << true;
}

void TestSeriesExpansion::fitsOneStep()
{
    QFETCH(qint64, seconds);
    QFETCH(Randevu::RecurrenceUnit, unit);
    QFETCH(int, step);
    QFETCH(bool, fits);
    QCOMPARE(Series::fitsOneStep(seconds, at("2026-02-02 10:00"), unit, step), fits);
}

// Maps a stored start and end to the item of the duration list: small day counts are items of
// their own number, weeks and a month have named items, and other lengths have none.
void TestSeriesExpansion::durationItemOfAStoredOccurrence_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("item"); // -1: none
    QTest::newRow("09:30-11:00") << "2026-03-02 09:30" << "2026-03-02 11:00" << 0;
    // Three days and 30 minutes still show as item 3, and the overnight row, 13 hours long, as
    // item 0.
    QTest::newRow("three-days") << "2026-03-02 09:30" << "2026-03-05 10:00" << 3;
    QTest::newRow("one-week") << "2026-03-02 09:30" << "2026-03-09 09:30" << int(OneWeek);
    QTest::newRow("two-weeks") << "2026-03-02 09:30" << "2026-03-16 10:30" << int(TwoWeeks);
    QTest::newRow("three-weeks") << "2026-03-02 09:30" << "2026-03-23 09:30" << int(ThreeWeeks);
    // The month is taken from the start, so the 15th of December to the 15th of January is one
    // month, with the extra hour.
    QTest::newRow("december-one-month") << "2025-12-15 09:00" << "2026-01-15 10:00" << int(OneMonth);
    QTest::newRow("ten-days") << "2026-03-02 09:30" << "2026-03-12 09:30" << -1;
    QTest::newRow("ten-days-across-a-month-end") << "2026-01-25 09:00" << "2026-02-04 09:00" << -1;
    QTest::newRow("overnight") << "2026-03-02 20:00" << "2026-03-03 09:00" << 0;
}

void TestSeriesExpansion::durationItemOfAStoredOccurrence()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, item);
    const std::optional<int> got = Series::durationItem(at(start), at(end));
    // value_or turns "no item" into -1, so both kinds of result fit one int column.
    QCOMPARE(got.value_or(-1), item);
}

void TestSeriesExpansion::listedDuration_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("endHour");
    QTest::addColumn<QString>("end");
    QTest::newRow("less-than-a-day") << 0 << "2026-03-02 09:30" << "11:00" << "2026-03-02 11:00";
    QTest::newRow("two-days") << 2 << "2026-03-02 09:00" << "10:00" << "2026-03-04 10:00";
    // The hours between the two boxes, whichever is the later one.
    QTest::newRow("end-hour-before-start-hour") << 1 << "2026-03-02 10:00" << "09:00" << "2026-03-03 11:00";
    QTest::newRow("two-weeks") << int(TwoWeeks) << "2026-03-02 09:00" << "09:15" << "2026-03-16 09:15";
    // The month is measured from the 15th of December, so it is 31 days long, plus the hour
    // between the boxes.
    QTest::newRow("one-month-from-december") << int(OneMonth) << "2025-12-15 09:00" << "10:00"
                                             << "2026-01-15 10:00";
}

void TestSeriesExpansion::listedDuration()
{
    QFETCH(int, item);
    QFETCH(QString, start);
    QFETCH(QString, endHour);
    QFETCH(QString, end);
    const QDateTime s = at(start);
    // The start's own time fills the start-hour box; the seconds are then added back with
    // plusSeconds, so the check also holds listedDuration and plusSeconds to each other.
    const qint64 seconds = Series::listedDuration(item, s, s.time(), QTime::fromString(endHour, "HH:mm"));
    QCOMPARE(texts({Series::plusSeconds(s, seconds)}), QStringList{end});
}

void TestSeriesExpansion::wallClockAcrossADaylightSavingChange()
{
    // Clocks in Athens go forward on 29 March 2026: days stay 24 hours on the clock face.
    const QDateTime start = at("2026-03-28 10:00");
    // Worked: 2 × 86400 + 3600 = 176400 s, counted on the clock face, though only 172800 real
    // seconds pass across the change.
    QCOMPARE(Series::secondsBetween(start, at("2026-03-30 11:00")), qint64(2 * 86400 + 3600));
    // plusSeconds undoes secondsBetween on the same wall-clock terms and lands on 11:00, not
    // 12:00.
    QCOMPARE(texts({Series::plusSeconds(start, 2 * 86400 + 3600)}), QStringList{"2026-03-30 11:00"});
    // Daily steps keep the 10:00 clock time on both sides of the change.
    QCOMPARE(texts(Series::furtherStarts(start, {Randevu::RecurrenceUnit::Day, 1, 2, {}})),
             (QStringList{"2026-03-29 10:00", "2026-03-30 10:00"}));
}

void TestSeriesExpansion::reminderBeforeAndWeekdays()
{
    const QDateTime start = at("2026-03-02 10:15");
    // before goes back by amount times unit on the clock face; one day is the same time on the
    // previous date, and zero weeks leaves the start unchanged.
    QCOMPARE(texts({before(start, 15, ReminderUnit::Minutes), before(start, 2, ReminderUnit::Hours),
                    before(start, 1, ReminderUnit::Days), before(start, 1, ReminderUnit::Weeks),
                    before(start, 0, ReminderUnit::Weeks)}),
             (QStringList{"2026-03-02 10:00", "2026-03-02 08:15", "2026-03-01 10:15", "2026-02-23 10:15",
                          "2026-03-02 10:15"}));
    // Two Fridays, a Monday and a Wednesday in mixed order give ISO numbers in rising order with
    // no repeats, the same weekday form that furtherStarts takes.
    QCOMPARE(weekdaysOf({at("2026-03-13 10:15"), at("2026-03-06 10:15"), at("2026-03-09 10:15"),
                         at("2026-03-11 10:15")}),
             (QList<int>{1, 3, 5}));
}

QTEST_GUILESS_MAIN(TestSeriesExpansion)
#include "tst_seriesexpansion.moc"
