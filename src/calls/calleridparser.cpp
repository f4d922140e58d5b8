/*
 * Turns one modem reply into a CallerId::Result. parseReply first drops replies with no "NMBR",
 * and replies with fewer than two 'T's. It then reads the NMBR, DATE and TIME values line by line
 * through fieldValue and valueOfLine. DATE and TIME must be four digits each; they are split into
 * MMDD and HHMM texts, and the caller's year completes the date. From the field checks onward,
 * every early return leaves the outcome Malformed with a reason.
 */
#include "calls/calleridparser.h"

#include <QList>

namespace CallerId {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are removed; fieldValue has already cut CR and LF out of each line.
QByteArray trimBlanks(QByteArray text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// The value after "name =" when the line is that field's line; null otherwise.
QByteArray valueOfLine(const QByteArray &line, const QByteArray &name) {
    // Example: for "  DATE = 1214", the blanks are skipped to "DATE", then to "=", and the value
    // is "1214". Because the name must come first on the line, "DDN_NMBR=5" never matches "NMBR".
    qsizetype i = 0;
    while (i < line.size() && isBlank(line.at(i)))
        ++i;
    if (!line.mid(i).startsWith(name))
        return {};
    i += name.size();
    while (i < line.size() && isBlank(line.at(i)))
        ++i;
    if (i >= line.size() || line.at(i) != '=')
        return {};
    const QByteArray value = trimBlanks(line.mid(i + 1));
    // A line such as "NMBR=" gives an empty but non-null value, so fieldValue stops at that line
    // and does not search further.
    return value.isNull() ? QByteArray("") : value; // present but empty is not "missing"
}

bool isFourDigits(const QString &text) {
    return text.size() == 4 && isDecimal(text);
}

QString whyNotFourDigits(const char *field, const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("no %1= value").arg(QLatin1String(field));
    return QStringLiteral("%1=%2 is not four digits").arg(QLatin1String(field), value);
}

} // namespace

QString Call::labelText() const {
    return day + '/' + month + '/' + QString::number(year) + QStringLiteral(", ") + hour + ':' + minute;
}

bool hasCallerData(const QByteArray &reply) {
    return reply.contains("NMBR");
}

QString fieldValue(const QByteArray &reply, const QByteArray &name) {
    // A modem ends its lines with CR LF; either character alone ends a line as well.
    qsizetype start = 0;
    // The bound includes reply.size(), so a last line with no line break is still read. The empty
    // line between CR and LF fails valueOfLine and is passed over.
    while (start <= reply.size()) {
        qsizetype end = start;
        while (end < reply.size() && reply.at(end) != '\r' && reply.at(end) != '\n')
            ++end;
        const QByteArray value = valueOfLine(reply.mid(start, end - start), name);
        if (!value.isNull())
            return QString::fromLatin1(value);
        start = end + 1;
    }
    return {};
}

bool isDecimal(const QString &text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

Result parseReply(const QByteArray &reply, int year) {
    Result result;
    if (!hasCallerData(reply))
        return result;
    // A block with both "DATE" and "TIME" has at least two capital T's; a number line alone has none.
    if (reply.count('T') < 2) {
        result.outcome = Outcome::Ignored;
        return result;
    }
    result.outcome = Outcome::Malformed;

    const QString number = fieldValue(reply, "NMBR");
    const QString date = fieldValue(reply, "DATE");
    const QString time = fieldValue(reply, "TIME");
    // Example: DATE=121 gives "DATE=121 is not four digits"; a missing or empty DATE gives "no
    // DATE= value".
    if (!isFourDigits(date)) {
        result.reason = whyNotFourDigits("DATE", date);
        return result;
    }
    if (!isFourDigits(time)) {
        result.reason = whyNotFourDigits("TIME", time);
        return result;
    }

    Call &call = result.call;
    // A withheld number such as "P", or an empty one, fails isDecimal and is stored as NoNumber.
    call.number = isDecimal(number) ? number : QString::fromLatin1(NoNumber);
    // Example: DATE=1214 gives month "12" and day "14"; TIME=0905 gives hour "09" and minute "05".
    call.month = date.left(2);
    call.day = date.right(2);
    call.hour = time.left(2);
    call.minute = time.right(2);
    call.year = year;
    call.date = QDate(year, call.month.toInt(), call.day.toInt());
    call.time = QTime(call.hour.toInt(), call.minute.toInt(), 0);
    // The call's fields stay filled even when the block is Malformed. Example: DATE=0229 in a year
    // that is not a leap year, or TIME=2460, fails here.
    if (!call.date.isValid()) {
        result.reason = QStringLiteral("DATE=%1 is not a day of %2").arg(date).arg(year);
        return result;
    }
    if (!call.time.isValid()) {
        result.reason = QStringLiteral("TIME=%1 is not a time of day").arg(time);
        return result;
    }
    result.outcome = Outcome::Complete;
    return result;
}

} // namespace CallerId
