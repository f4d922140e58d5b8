/*
 * Turns dates and times into text and back, in the locale's short forms and in fixed forms. Locale
 * patterns are split into tokens, adjusted (four-digit year, numeric month, no weekday, no time
 * zone) and written back as patterns, so formatting and reading use one pattern. The short-date
 * reader splits the text into digit groups in the pattern's field order, and hands it to QLocale
 * only when the pattern is not all numbers. The fixed forms use m for month and n for minute and
 * go through formatPattern and regular expressions. The locale comes from setLocale(), and today's
 * year from Clock.
 */
#include "platform/dates.h"

#include "platform/clock.h"

#include <QMutex>
#include <QRegularExpression>

#include <optional>

namespace {

QMutex localeLock;
// Set by setLocale() and cleared by resetLocale(), always under localeLock; while empty, locale()
// gives the system locale.
std::optional<QLocale> testLocale;

// One piece of a Qt date or time pattern: a run of one field letter, or literal text (quotes removed).
struct Token {
    QChar letter; // null for literal text
    int count = 0;
    QString text; // the run as written (fields) or the literal characters
};

// Only these letters start fields; any other character, letters included, becomes literal text.
bool isFieldLetter(QChar c) { return QStringLiteral("dMyhHmszaAPpt").contains(c); }

QList<Token> tokenize(const QString &pattern)
{
    QList<Token> tokens;
    auto appendLiteral = [&tokens](const QString &text) {
        // Neighbouring literal pieces merge into one token, so a quoted part next to an unquoted
        // separator counts as one literal run.
        if (!tokens.isEmpty() && tokens.last().letter.isNull())
            tokens.last().text += text;
        else
            tokens.append(Token{QChar(), 0, text});
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Two quotes outside a quoted part stand for one literal quote.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                appendLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString literal;
            ++i;
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    // Inside quotes a doubled quote is a quote character and a single one ends the
                    // part; an unclosed quote runs to the end of the pattern.
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += pattern.at(i++);
            }
            appendLiteral(literal);
            continue;
        }
        if (isFieldLetter(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern.at(j) == c)
                ++j;
            // A run of one letter is one token, e.g. "yyyy" gives letter y with count 4.
            tokens.append(Token{c, int(j - i), pattern.mid(i, j - i)});
            i = j;
            continue;
        }
        appendLiteral(QString(c));
        ++i;
    }
    return tokens;
}

// Writes tokens back as a Qt pattern (literals quoted where they hold letters or quotes).
QString untokenize(const QList<Token> &tokens)
{
    QString out;
    for (const Token &t : tokens) {
        if (!t.letter.isNull()) {
            out += t.text;
            continue;
        }
        // Letters would read as fields: each run of them goes in quotes; a quote is doubled.
        bool quoted = false;
        for (QChar c : t.text) {
            if (c == QLatin1Char('\'')) {
                out += QStringLiteral("''");
                continue;
            }
            // A quote opens at the first letter of a run and closes at the next non-letter, e.g.
            // the literal " de " comes out as " 'de' ".
            if (c.isLetter() != quoted) {
                out += QLatin1Char('\'');
                quoted = !quoted;
            }
            out += c;
        }
        if (quoted)
            out += QLatin1Char('\'');
    }
    return out;
}

QChar firstSeparator(const QString &pattern, QChar fallback)
{
    // Gives the first character of the first non-empty literal, e.g. '.' for "dd.MM.yyyy", or the
    // fallback when the pattern has no literal.
    for (const Token &t : tokenize(pattern)) {
        if (t.letter.isNull() && !t.text.isEmpty())
            return t.text.at(0);
    }
    return fallback;
}

// The program's short date is numeric with a four-digit year. A locale whose short form names the month
// ("d MMM yyyy" of the C locale) gets the month's number instead, and no weekday, so every date the program
// writes reads back field by field.
QList<Token> shortDateTokens()
{
    QList<Token> tokens = tokenize(Dates::locale().dateFormat(QLocale::ShortFormat));
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        Token &t = tokens[i];
        // E.g. "M/d/yy" becomes "M/d/yyyy", and "dddd, MMMM d, yyyy" becomes "M d, yyyy" once the
        // weekday branch below has run.
        if (t.letter == QLatin1Char('y') && t.count != 4) {
            t.count = 4;
            t.text = QStringLiteral("yyyy");
        } else if (t.letter == QLatin1Char('M') && t.count > 2) {
            t.count = 1;
            t.text = QStringLiteral("M");
        } else if (t.letter == QLatin1Char('d') && t.count > 2) {
            // A weekday name and the separator after it go.
            tokens.removeAt(i);
            // Only a literal right after the weekday is dropped, like the ", " after "dddd".
            if (i < tokens.size() && tokens[i].letter.isNull())
                tokens.removeAt(i);
            // After removal, i already points at the next token; stepping back makes the loop's
            // ++i land on it (from 0 it goes to -1, and qsizetype is signed).
            --i;
        }
    }
    return tokens;
}

int daysInMonthOfLeapYear(int month)
{
    // February counts 29 days, so the 29th passes for any year; where a QDate is built, QDate
    // rejects it in a year without that day.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1];
}

// A one- or two-digit year taken as the year with those last digits nearest to today's (within 50 years).
int widenYear(int twoDigits)
{
    const int current = Clock::today().year();
    // E.g. if the current year is 2040: 30 gives 2030, while 95 gives 2095, which is past 2089 and
    // becomes 1995; the years given run from 1990 to 2089.
    int year = current - current % 100 + twoDigits;
    if (year > current + 49)
        year -= 100;
    else if (year < current - 50)
        year += 100;
    return year;
}

bool validParts(int month, int day)
{
    // The month is checked first, so the table is only indexed with 1 to 12.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonthOfLeapYear(month);
}

QString pad2(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

namespace Dates {

QLocale locale()
{
    QMutexLocker lock(&localeLock);
    return testLocale ? *testLocale : QLocale::system();
}

void setLocale(const QLocale &locale)
{
    QMutexLocker lock(&localeLock);
    testLocale = locale;
}

void resetLocale()
{
    QMutexLocker lock(&localeLock);
    testLocale.reset();
}

QDateTime zeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

// Only that exact moment counts, date and midnight; an invalid value never does.
bool isZeroDateTime(const QDateTime &value) { return value.isValid() && value == zeroDateTime(); }

QString shortDateFormat() { return untokenize(shortDateTokens()); }

QString shortTimeFormat() { return locale().timeFormat(QLocale::ShortFormat); }

QString longTimeFormat()
{
    QList<Token> tokens = tokenize(locale().timeFormat(QLocale::LongFormat));
    // The time zone field goes, and trimmed() removes the blank that stood before it, e.g.
    // "HH:mm:ss t" becomes "HH:mm:ss".
    tokens.removeIf([](const Token &t) { return t.letter == QLatin1Char('t'); });
    return untokenize(tokens).trimmed();
}

QChar dateSeparator() { return firstSeparator(locale().dateFormat(QLocale::ShortFormat), QLatin1Char('/')); }

QChar timeSeparator() { return firstSeparator(locale().timeFormat(QLocale::ShortFormat), QLatin1Char(':')); }

// Uses the adjusted pattern, so the text reads back with readShortDate().
QString formatShortDate(const QDate &date) { return locale().toString(date, shortDateFormat()); }

QString formatShortTime(const QTime &time) { return locale().toString(time, shortTimeFormat()); }

QString formatLongTime(const QTime &time) { return locale().toString(time, longTimeFormat()); }

QString formatShortDateTime(const QDateTime &value)
{
    return formatShortDate(value.date()) + QLatin1Char(' ') + formatShortTime(value.time());
}

QString formatShortDateLongTime(const QDateTime &value)
{
    // Midnight is written as the date alone; readShortDateTime() reads a date alone back as
    // midnight.
    if (value.time() == QTime(0, 0))
        return formatShortDate(value.date());
    return formatShortDate(value.date()) + QLatin1Char(' ') + formatLongTime(value.time());
}

bool readShortDateParts(const QString &text, int *year, int *month, int *day)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return false;
    const QList<Token> tokens = shortDateTokens();

    enum Field { Day, Month, Year };
    QList<Field> order;
    bool numeric = true;
    QString separators;
    for (const Token &t : tokens) {
        if (t.letter.isNull())
            separators += t.text;
        else if (t.letter == QLatin1Char('d') && t.count <= 2)
            order << Day;
        else if (t.letter == QLatin1Char('M') && t.count <= 2)
            order << Month;
        else if (t.letter == QLatin1Char('y'))
            order << Year;
        else
            numeric = false; // month or weekday names
    }

    auto accept = [&](int y, int m, int d) {
        if (!validParts(m, d))
            return false;
        *year = y;
        *month = m;
        *day = d;
        return true;
    };

    // A pattern with a name field, or without exactly one day, month and year, is read by QLocale
    // with the adjusted pattern.
    if (!numeric || order.size() != 3) {
        const QDate date = locale().toDate(value, untokenize(tokens));
        return date.isValid() && accept(date.year(), date.month(), date.day());
    }

    // Digit groups, with nothing between or around them but the format's separators and blanks.
    QStringList groups;
    QString current;
    for (QChar c : value) {
        // Only ASCII digits build groups; digits of other scripts fall to the check below and make
        // the text unreadable.
        if (c.isDigit() && c.unicode() < 128) {
            current += c;
            continue;
        }
        if (!current.isEmpty()) {
            groups << current;
            current.clear();
        }
        // Anything but a blank or a character of the format's literals rejects the text.
        // Separators are not counted or placed, so for "M/d/yyyy" both "3 / 4 / 2024" and
        // "3//4/2024" pass, while "3-4-2024" fails.
        if (!c.isSpace() && !separators.contains(c))
            return false;
    }
    if (!current.isEmpty())
        groups << current;
    if (groups.size() != 3)
        return false;

    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 3; ++i) {
        const QString &g = groups.at(i);
        // Groups are matched to fields by position. Day and month take at most two digits; the
        // year takes four, or one or two widened by widenYear().
        switch (order.at(i)) {
        case Day:
            if (g.size() > 2)
                return false;
            d = g.toInt();
            break;
        case Month:
            if (g.size() > 2)
                return false;
            m = g.toInt();
            break;
        case Year:
            if (g.size() == 4)
                y = g.toInt();
            else if (g.size() <= 2)
                y = widenYear(g.toInt());
            else
                return false;
            break;
        }
    }
    return accept(y, m, d);
}

QDate readShortDate(const QString &text)
{
    int y = 0, m = 0, d = 0;
    if (!readShortDateParts(text, &y, &m, &d))
        return {};
    // readShortDateParts() passes 29 February for any year, and QDate gives an invalid date where
    // the year has no such day.
    return QDate(y, m, d);
}

QTime readTime(const QString &text)
{
    const QLocale loc = locale();
    QString value = text.trimmed();
    if (value.isEmpty())
        return {};
    // The locale's own short and long patterns go first; the looser reading below runs only when
    // neither fits.
    for (const QString &format : {shortTimeFormat(), longTimeFormat()}) {
        const QTime t = loc.toTime(value, format);
        if (t.isValid())
            return t;
    }

    // Numbers with the system's separator or ':', and a day-half marker in the locale's or the English form.
    int half = 0; // 1 morning, 2 afternoon
    const QList<QPair<QString, int>> markers = {
        {loc.amText(), 1}, {loc.pmText(), 2}, {QStringLiteral("AM"), 1}, {QStringLiteral("PM"), 2}};
    // The first marker found wins and is removed everywhere it appears, case ignored; the locale's
    // texts are tried before the English ones.
    for (const auto &[marker, which] : markers) {
        if (!marker.isEmpty() && value.contains(marker, Qt::CaseInsensitive)) {
            half = which;
            value.remove(marker, Qt::CaseInsensitive);
            break;
        }
    }
    static const QRegularExpression numbers(
        QStringLiteral("^\\s*(\\d{1,2})\\s*\\D\\s*(\\d{1,2})(?:\\s*\\D\\s*(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = numbers.match(value);
    if (!match.hasMatch())
        return {};
    // Only the separator after the hour is checked and must be ':' or the locale's; the one before
    // the seconds may be any non-digit.
    const QString sep = value.mid(match.capturedEnd(1)).trimmed().left(1);
    if (sep != QStringLiteral(":") && sep != QString(timeSeparator()))
        return {};
    int h = match.captured(1).toInt();
    const int n = match.captured(2).toInt();
    const int s = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    if (half != 0) {
        if (h < 1 || h > 12)
            return {};
        // 12-hour to 24-hour: 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        h = h % 12 + (half == 2 ? 12 : 0);
    }
    // An hour past 23 or minutes past 59 make QTime invalid, and the invalid time is what the
    // caller gets.
    const QTime t(h, n, s);
    return t;
}

QDateTime readShortDateTime(const QString &text)
{
    const QString value = text.trimmed();
    const QDate whole = readShortDate(value);
    if (whole.isValid())
        return QDateTime(whole, QTime(0, 0));
    // Each blank from the right splits the text into date and time. E.g. "3/4/2024 10:30 PM" is
    // first tried as "3/4/2024 10:30" plus "PM"; five digit groups fail as a date, so the next try
    // is "3/4/2024" plus "10:30 PM".
    for (qsizetype i = value.lastIndexOf(QLatin1Char(' ')); i > 0; i = value.lastIndexOf(QLatin1Char(' '), i - 1)) {
        const QDate date = readShortDate(value.left(i));
        if (!date.isValid())
            continue;
        const QTime time = readTime(value.mid(i + 1));
        if (time.isValid())
            return QDateTime(date, time);
    }
    return {};
}

QString notADateMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid date").arg(text);
}

QString formatPattern(const QDateTime &value, const QString &pattern, Separators separators)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        // Letters of its own: m month, n minute, h hour of 24. One letter gives the number
        // unpadded and longer runs pad it to two digits; y or yy gives the year's last two digits,
        // and longer runs the four-digit year.
        switch (c.unicode()) {
        case 'd':
            out += run == 1 ? QString::number(date.day()) : pad2(date.day());
            break;
        case 'm':
            out += run == 1 ? QString::number(date.month()) : pad2(date.month());
            break;
        case 'y':
            out += run <= 2 ? pad2(date.year() % 100) : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        case 'h':
            out += run == 1 ? QString::number(time.hour()) : pad2(time.hour());
            break;
        case 'n':
            out += run == 1 ? QString::number(time.minute()) : pad2(time.minute());
            break;
        case 's':
            out += run == 1 ? QString::number(time.second()) : pad2(time.second());
            break;
        case '/':
            // '/' and ':' become the locale's separators only with Separators::System, repeated as
            // often as written; every other character, letters too, is copied as it is.
            out += QString(separators == Separators::System ? dateSeparator() : QLatin1Char('/')).repeated(run);
            break;
        case ':':
            out += QString(separators == Separators::System ? timeSeparator() : QLatin1Char(':')).repeated(run);
            break;
        default:
            out += QString(c).repeated(run);
            break;
        }
        i += run;
    }
    return out;
}

QString sqlDate(const QDate &date)
{
    // Month first, with '/' whatever the locale, e.g. 3/4/2024 for the fourth of March.
    return formatPattern(QDateTime(date, QTime(0, 0)), QStringLiteral("m/d/yyyy"), Separators::Fixed);
}

QString sqlDateTimeMinutes(const QDateTime &value)
{
    return formatPattern(value, QStringLiteral("m/d/yyyy hh:nn"), Separators::Fixed);
}

QString sqlDateTimeSeconds(const QDateTime &value)
{
    return formatPattern(value, QStringLiteral("m/d/yyyy hh:nn:ss"), Separators::Fixed);
}

QDateTime readSqlDateTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    // Takes what the sql formatters write, the date alone or with hh:nn or hh:nn:ss, and also
    // accepts one-digit hours.
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    const QTime time = m.captured(4).isEmpty() ? QTime(0, 0)
                                               : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                                       m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // QDate and QTime reject out-of-range parts such as month 13 or minute 75, and then the whole
    // value is invalid.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QDate readSqlDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // Out-of-range parts give an invalid QDate; no separate error is reported.
    return QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
}

QString formatDayMonthYear(const QDate &date)
{
    return formatPattern(QDateTime(date, QTime(0, 0)), QStringLiteral("d/m/yyyy"), Separators::System);
}

QDate readDayMonthYear(const QString &text)
{
    // The backreference makes both separators the same character: "4.3.2024" is read day first,
    // while "4.3/2024" is refused.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})(\\D)(\\d{1,2})\\2(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
}

bool readDayMonthYearParts(const QString &text, int *year, int *month, int *day)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2})\\s*([^\\d\\s]|\\s)\\s*(\\d{1,2})\\s*\\2\\s*(\\d{4}|\\d{1,2})\\s*$"));
    // Unlike readDayMonthYear(), this allows blanks around the parts and a blank as the separator
    // itself, and takes a year of one or two digits, widened.
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int d = m.captured(1).toInt();
    const int mo = m.captured(3).toInt();
    // The 29th of February passes for any year here; the caller gets the parts, not a checked
    // QDate.
    if (!validParts(mo, d))
        return false;
    *year = m.captured(4).size() == 4 ? m.captured(4).toInt() : widenYear(m.captured(4).toInt());
    *month = mo;
    *day = d;
    return true;
}

} // namespace Dates
