/*
 * Tests Dates under several locales. Each data function yields rows per locale, and each test sets
 * that locale before checking formatting and reading. The clock is fixed at 15 December 2026 so
 * that two-digit years resolve to a known century. cleanup resets the locale after every row so
 * that one row's locale cannot leak into the next.
 */
#include "platform/clock.h"
#include "platform/dates.h"

#include <QTest>

// The system's formats are taken from the locale set here, one row per locale; "today" is fixed, so that the
// century of a two-digit year is known.
class TestDates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void shortFormatsHaveFourDigitYears_data();
    void shortFormatsHaveFourDigitYears();
    void readShortDate_data();
    void readShortDate();
    void shortDateRoundTrip_data();
    void shortDateRoundTrip();
    void leapDayParts_data();
    void leapDayParts();
    void shortDateTimeRoundTrip_data();
    void shortDateTimeRoundTrip();
    void sqlFormsIgnoreTheLocale_data();
    void sqlFormsIgnoreTheLocale();
    void readSqlDateTime_data();
    void readSqlDateTime();
    void dayMonthYear_data();
    void dayMonthYear();
    void dayMonthYearParts_data();
    void dayMonthYearParts();
    void patternWithSystemSeparators_data();
    void patternWithSystemSeparators();
    void zeroDateTime();
};

// A fixed today makes the two-digit-year rows stable: with it, 75 reads as 2075 and 76 as 1976.
void TestDates::initTestCase() { Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0))); }

void TestDates::cleanup() { Dates::resetLocale(); }

// An invalid QDateTime releases the fixed clock.
void TestDates::cleanupTestCase() { Clock::setFixed(QDateTime()); }

// Each expected format writes the year with four digits. The hu_HU row keeps its trailing dot, and
// bg_BG's quoted literal appears in the written form as plain "г.".
void TestDates::shortFormatsHaveFourDigitYears_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("written"); // 14 December 2026
    QTest::newRow("en_US") << "en_US"
                           << "M/d/yyyy" << QChar('/') << "12/14/2026";
    QTest::newRow("el_GR") << "el_GR"
                           << "d/M/yyyy" << QChar('/') << "14/12/2026";
    QTest::newRow("de_DE") << "de_DE"
                           << "dd.MM.yyyy" << QChar('.') << "14.12.2026";
    QTest::newRow("ru_RU") << "ru_RU"
                           << "dd.MM.yyyy" << QChar('.') << "14.12.2026";
    QTest::newRow("hu_HU-trailing-dot") << "hu_HU"
                                        << "yyyy. MM. dd." << QChar('.') << "2026. 12. 14.";
    QTest::newRow("bg_BG-quoted-suffix") << "bg_BG"
                                         << "d.MM.yyyy 'г'." << QChar('.') << "14.12.2026 г.";
}

void TestDates::shortFormatsHaveFourDigitYears()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(QChar, separator);
    QFETCH(QString, written);
    Dates::setLocale(QLocale(locale));
    QCOMPARE(Dates::shortDateFormat(), format);
    QCOMPARE(Dates::dateSeparator(), separator);
    // 14 December is used because 14 cannot be a month, so a day and month written in the wrong
    // order would show.
    QCOMPARE(Dates::formatShortDate(QDate(2026, 12, 14)), written);
}

// Rows cover locale field order, trimming, wrong separators, short or three-digit years, stray
// letters, empty input, impossible days, and the two-digit-year boundary.
void TestDates::readShortDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: not readable

    QTest::newRow("el-four-digit-year") << "el_GR"
                                        << "14/12/2026" << QDate(2026, 12, 14);
    QTest::newRow("el-two-digit-year") << "el_GR"
                                       << "14/12/26" << QDate(2026, 12, 14);
    QTest::newRow("el-leading-zeros") << "el_GR"
                                      << "05/04/2026" << QDate(2026, 4, 5);
    QTest::newRow("el-blanks-trimmed") << "el_GR"
                                       << " 5/4/2026 " << QDate(2026, 4, 5);
    QTest::newRow("el-foreign-separator") << "el_GR"
                                          << "14.12.2026" << QDate();
    QTest::newRow("el-no-year") << "el_GR"
                                << "14/12" << QDate();
    // A three-digit year is rejected rather than read as a year in the first millennium.
    QTest::newRow("el-three-digit-year") << "el_GR"
                                         << "14/12/202" << QDate();
    QTest::newRow("el-letters") << "el_GR"
                                << "a14/12/2026" << QDate();
    QTest::newRow("el-empty") << "el_GR"
                              << "" << QDate();
    // 31 April and 29 February of the common year 2027 do not exist, so both are unreadable; 29
    // February 2028 is valid.
    QTest::newRow("el-no-31-april") << "el_GR"
                                    << "31/4/2026" << QDate();
    QTest::newRow("el-no-29-february-2027") << "el_GR"
                                            << "29/2/2027" << QDate();
    QTest::newRow("el-29-february-2028") << "el_GR"
                                         << "29/2/2028" << QDate(2028, 2, 29);
    // These two rows pin the two-digit-year boundary around today in 2026: 75 gives 2075, 76 gives
    // 1976.
    QTest::newRow("el-two-digit-75-is-2075") << "el_GR"
                                             << "1/1/75" << QDate(2075, 1, 1);
    QTest::newRow("el-two-digit-76-is-1976") << "el_GR"
                                             << "1/1/76" << QDate(1976, 1, 1);
    QTest::newRow("en_US-month-first") << "en_US"
                                       << "12/14/2026" << QDate(2026, 12, 14);
    // en_US reads month first, so "14/12/2026" would have month 14 and is no date.
    QTest::newRow("en_US-day-first-is-no-date") << "en_US"
                                                << "14/12/2026" << QDate();
    // "4/5/2026" is read month first as April 5, not May 4.
    QTest::newRow("en_US-ambiguous-taken-month-first") << "en_US"
                                                       << "4/5/2026" << QDate(2026, 4, 5);
    QTest::newRow("de-two-digit-year") << "de_DE"
                                       << "05.04.26" << QDate(2026, 4, 5);
    QTest::newRow("de-no-zeros") << "de_DE"
                                 << "5.4.2026" << QDate(2026, 4, 5);
    QTest::newRow("de-slash-is-no-date") << "de_DE"
                                         << "5/4/2026" << QDate();
    QTest::newRow("ru-four-digit-year") << "ru_RU"
                                        << "14.12.2026" << QDate(2026, 12, 14);
    // "99" is above the boundary, so it reads as 1999.
    QTest::newRow("ru-two-digit-year") << "ru_RU"
                                       << "14.12.99" << QDate(1999, 12, 14);
    QTest::newRow("hu-year-first") << "hu_HU"
                                   << "2026. 04. 05." << QDate(2026, 4, 5);
    QTest::newRow("bg-with-suffix") << "bg_BG"
                                    << "5.04.2026 г." << QDate(2026, 4, 5);
    // In the C locale the fields are separated by blanks and the month is given as a number.
    QTest::newRow("C-month-as-number") << "C"
                                       << "5 4 2026" << QDate(2026, 4, 5);
}

void TestDates::readShortDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    Dates::setLocale(QLocale(locale));
    QCOMPARE(Dates::readShortDate(text), expected);
}

void TestDates::shortDateRoundTrip_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name : {"en_US", "el_GR", "de_DE", "ru_RU", "hu_HU", "bg_BG", "C", "sv_SE", "nl_NL"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestDates::shortDateRoundTrip()
{
    QFETCH(QString, locale);
    Dates::setLocale(QLocale(locale));
    // The dates cover single-digit day and month, year end, a leap day, and the years 1950 and
    // 2077. Those years lie outside the 1976–2075 two-digit window, so the round trip holds only
    // if the year is written with four digits.
    for (const QDate &d : {QDate(2026, 1, 2), QDate(2026, 12, 31), QDate(2028, 2, 29), QDate(1999, 7, 4),
                           QDate(2077, 11, 9), QDate(1950, 3, 10)}) {
        const QString text = Dates::formatShortDate(d);
        QCOMPARE(Dates::readShortDate(text), d);
    }
}

void TestDates::leapDayParts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("written");
    QTest::newRow("en_US") << "en_US"
                           << "2/29/2027";
    QTest::newRow("el_GR") << "el_GR"
                           << "29/2/2027";
    QTest::newRow("de_DE") << "de_DE"
                           << "29.02.2027";
    QTest::newRow("ru_RU") << "ru_RU"
                           << "29.02.2027";
}

// A day kept for the next leap year is read as fields, though it is no date this year.
void TestDates::leapDayParts()
{
    QFETCH(QString, locale);
    QFETCH(QString, written);
    Dates::setLocale(QLocale(locale));
    int y = 0, m = 0, d = 0;
    QVERIFY(Dates::readShortDateParts(written, &y, &m, &d));
    QCOMPARE(QList<int>({y, m, d}), QList<int>({2027, 2, 29}));
    QVERIFY(!Dates::readShortDate(written).isValid());
    // The replace turns only the day into 30, since 2027 contains no "29": "2/29/2027" becomes
    // "2/30/2027". No year has a 30 February, so the parts are refused.
    QVERIFY(!Dates::readShortDateParts(QString(written).replace(QStringLiteral("29"), QStringLiteral("30")), &y, &m,
                                       &d));
}

void TestDates::shortDateTimeRoundTrip_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("longTime");
    QTest::newRow("en_US") << "en_US"
                           << "h:mm:ss AP";
    QTest::newRow("el_GR") << "el_GR"
                           << "h:mm:ss AP";
    QTest::newRow("de_DE") << "de_DE"
                           << "HH:mm:ss";
    QTest::newRow("ru_RU") << "ru_RU"
                           << "HH:mm:ss";
    QTest::newRow("fi_FI-dot-time") << "fi_FI"
                                    << "H.mm.ss";
}

void TestDates::shortDateTimeRoundTrip()
{
    QFETCH(QString, locale);
    QFETCH(QString, longTime);
    Dates::setLocale(QLocale(locale));
    QCOMPARE(Dates::longTimeFormat(), longTime);
    // Midnight, 12:30 and 17:05 test the AP mapping in the 12-hour locales, where 0:00 is 12 AM
    // and 12:30 is PM. 9:07 tests an hour written without a leading zero.
    for (const QDateTime &dt :
         {QDateTime(QDate(2026, 12, 14), QTime(17, 5)), QDateTime(QDate(2026, 1, 2), QTime(0, 0)),
          QDateTime(QDate(2026, 6, 30), QTime(12, 30)), QDateTime(QDate(2026, 6, 30), QTime(9, 7))}) {
        const QString text = Dates::formatShortDateTime(dt);
        QCOMPARE(Dates::readShortDateTime(text), dt);
    }
    // A date alone reads as that day at midnight.
    QCOMPARE(Dates::readShortDateTime(Dates::formatShortDate(QDate(2026, 3, 1))),
             QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QCOMPARE(Dates::readTime(Dates::formatLongTime(QTime(23, 59, 58))), QTime(23, 59, 58));
    // The long form keeps the seconds and leaves midnight's time out.
    const QDateTime withSeconds(QDate(2026, 6, 30), QTime(9, 7, 42));
    QCOMPARE(Dates::readShortDateTime(Dates::formatShortDateLongTime(withSeconds)), withSeconds);
    QCOMPARE(Dates::formatShortDateLongTime(QDateTime(QDate(2026, 1, 2), QTime(0, 0))),
             Dates::formatShortDate(QDate(2026, 1, 2)));
    // Hour 25 makes the whole date-time invalid, not just its time.
    QVERIFY(!Dates::readShortDateTime(Dates::formatShortDate(QDate(2026, 3, 1)) + QStringLiteral(" 25:00")).isValid());
}

// The SQL forms are always month/day/year with a four-digit year and zero-padded 24-hour times,
// whatever the locale.
void TestDates::sqlFormsIgnoreTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name : {"en_US", "el_GR", "de_DE", "ru_RU"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestDates::sqlFormsIgnoreTheLocale()
{
    QFETCH(QString, locale);
    Dates::setLocale(QLocale(locale));
    const QDateTime when(QDate(2026, 4, 5), QTime(9, 7, 3, 850));
    // Day and month are not zero-padded: 5 April 2026 gives "4/5/2026".
    QCOMPARE(Dates::sqlDate(when.date()), QStringLiteral("4/5/2026"));
    QCOMPARE(Dates::sqlDateTimeMinutes(when), QStringLiteral("4/5/2026 09:07"));
    // The 850 ms are dropped, not rounded, so the seconds stay 03.
    QCOMPARE(Dates::sqlDateTimeSeconds(when), QStringLiteral("4/5/2026 09:07:03"));
    QCOMPARE(Dates::sqlDate(QDate(2026, 12, 14)), QStringLiteral("12/14/2026"));
}

void TestDates::readSqlDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("date") << "12/14/2026" << QDateTime(QDate(2026, 12, 14), QTime(0, 0));
    QTest::newRow("minutes") << "4/5/2026 09:07" << QDateTime(QDate(2026, 4, 5), QTime(9, 7));
    QTest::newRow("seconds") << "4/5/2026 09:07:03" << QDateTime(QDate(2026, 4, 5), QTime(9, 7, 3));
    QTest::newRow("day-first-is-no-date") << "14/12/2026" << QDateTime();
    QTest::newRow("two-digit-year") << "4/5/26" << QDateTime();
    QTest::newRow("dots") << "4.5.2026" << QDateTime();
    QTest::newRow("hour-25") << "4/5/2026 25:00" << QDateTime();
}

void TestDates::readSqlDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // el_GR reads day first, so a correct result here shows that SQL reading ignores the locale.
    Dates::setLocale(QLocale(QStringLiteral("el_GR")));
    QCOMPARE(Dates::readSqlDateTime(text), expected);
    // readSqlDate is checked only for rows with no time of day, where date and date-time must
    // agree.
    if (expected.isValid() && expected.time() == QTime(0, 0))
        QCOMPARE(Dates::readSqlDate(text), expected.date());
}

void TestDates::dayMonthYear_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("written"); // 5 December 2026
    // Even en_US writes day first here: 5/12/2026 is 5 December.
    QTest::newRow("en_US-day-first-all-the-same") << "en_US"
                                                  << "5/12/2026";
    QTest::newRow("el_GR") << "el_GR"
                           << "5/12/2026";
    QTest::newRow("de_DE") << "de_DE"
                           << "5.12.2026";
    QTest::newRow("ru_RU") << "ru_RU"
                           << "5.12.2026";
}

void TestDates::dayMonthYear()
{
    QFETCH(QString, locale);
    QFETCH(QString, written);
    Dates::setLocale(QLocale(locale));
    QCOMPARE(Dates::formatDayMonthYear(QDate(2026, 12, 5)), written);
    QCOMPARE(Dates::readDayMonthYear(written), QDate(2026, 12, 5));
    // Written under another separator, or with leading zeros: still the same day.
    QCOMPARE(Dates::readDayMonthYear(QStringLiteral("05-12-2026")), QDate(2026, 12, 5));
    QVERIFY(!Dates::readDayMonthYear(QStringLiteral("5/12/26")).isValid());
    // "12/15/2026" would be day 12 of month 15, so it is invalid.
    QVERIFY(!Dates::readDayMonthYear(QStringLiteral("12/15/2026")).isValid());
    // Mixing two separators in one date is rejected.
    QVERIFY(!Dates::readDayMonthYear(QStringLiteral("5/12.2026")).isValid());
    QVERIFY(!Dates::readDayMonthYear(QString()).isValid());
}

void TestDates::dayMonthYearParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("parts"); // year, month, day; empty when unreadable
    QTest::newRow("day-after-the-12th") << "14/12/2026" << QList<int>{2026, 12, 14};
    QTest::newRow("day-first-not-month-first") << "6/12/2026" << QList<int>{2026, 12, 6};
    QTest::newRow("dots-and-leading-zeros") << "06.02.2026" << QList<int>{2026, 2, 6};
    // Blanks around the separators are allowed, as are blanks used as the only separator.
    QTest::newRow("blanks") << " 6 / 12 / 2026 " << QList<int>{2026, 12, 6};
    // Earlier builds wrote the list in the system's short format, which a C locale separates with blanks.
    QTest::newRow("blank-separated") << "28 2 2026" << QList<int>{2026, 2, 28};
    // A blank and a slash in the same date count as two different separators.
    QTest::newRow("blank-and-slash") << "28 2/2026" << QList<int>{};
    // Read as parts, 29 February of a common year is accepted, but 30 February never is.
    QTest::newRow("leap-day-of-a-common-year") << "29/2/2027" << QList<int>{2027, 2, 29};
    // Two-digit years follow the same boundary as readShortDate: 26 gives 2026, 76 gives 1976.
    QTest::newRow("two-digit-year-near-today") << "6/12/26" << QList<int>{2026, 12, 6};
    QTest::newRow("two-digit-year-last-century") << "6/12/76" << QList<int>{1976, 12, 6};
    QTest::newRow("30-february") << "30/2/2027" << QList<int>{};
    QTest::newRow("month-13") << "1/13/2026" << QList<int>{};
    QTest::newRow("two-separators") << "6/12.2026" << QList<int>{};
    QTest::newRow("year-first") << "2026-12-06" << QList<int>{};
    QTest::newRow("three-digit-year") << "6/12/202" << QList<int>{};
    QTest::newRow("empty") << "" << QList<int>{};
}

// Day, month, year in that order on every system.
void TestDates::dayMonthYearParts()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, parts);
    // The same answer is expected under every locale, including month-first en_US.
    for (const char *locale : {"en_US", "el_GR", "de_DE", "sv_SE"}) {
        Dates::setLocale(QLocale(QString::fromLatin1(locale)));
        int y = 0, m = 0, d = 0;
        const bool read = Dates::readDayMonthYearParts(text, &y, &m, &d);
        QCOMPARE(read, !parts.isEmpty());
        if (read)
            QCOMPARE(QList<int>({y, m, d}), parts);
    }
}

void TestDates::patternWithSystemSeparators_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("written");
    QTest::newRow("el_GR") << "el_GR"
                           << "5/4/2026, 09:07";
    QTest::newRow("de_DE") << "de_DE"
                           << "5.4.2026, 09:07";
    QTest::newRow("fi_FI") << "fi_FI"
                           << "5.4.2026, 09.07";
}

void TestDates::patternWithSystemSeparators()
{
    QFETCH(QString, locale);
    QFETCH(QString, written);
    Dates::setLocale(QLocale(locale));
    const QDateTime when(QDate(2026, 4, 5), QTime(9, 7, 3));
    // In the pattern, d, m and yyyy are day, month and year, and hh and nn are the hour and
    // minute, both zero-padded. System swaps '/' and ':' for the locale's date and time
    // separators, so fi_FI writes "09.07"; the ", " stays as written.
    QCOMPARE(Dates::formatPattern(when, QStringLiteral("d/m/yyyy, hh:nn"), Dates::Separators::System), written);
    // Fixed writes the separators exactly as they appear in the pattern.
    QCOMPARE(Dates::formatPattern(when, QStringLiteral("d/m/yyyy, hh:nn"), Dates::Separators::Fixed),
             QStringLiteral("5/4/2026, 09:07"));
}

void TestDates::zeroDateTime()
{
    const QDateTime zero = Dates::zeroDateTime();
    // The zero date-time is 30 December 1899 at midnight.
    QCOMPARE(zero.date(), QDate(1899, 12, 30));
    QCOMPARE(zero.time(), QTime(0, 0));
    QVERIFY(Dates::isZeroDateTime(zero));
    QVERIFY(!Dates::isZeroDateTime(QDateTime()));
    // Only that exact moment counts as zero: one minute later does not, and neither does an
    // invalid date-time.
    QVERIFY(!Dates::isZeroDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 1))));
    QCOMPARE(Dates::sqlDateTimeMinutes(zero), QStringLiteral("12/30/1899 00:00"));
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestDates)
#include "tst_dates.moc"
