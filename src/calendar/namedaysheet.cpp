/*
 * Window-free helpers of the name-day sheet: the clock and month texts, the screen placement, and
 * RunGate, which decides when a clock tick starts a run. RunGate compares LASTDATE with
 * NameDays::lastDateText of today; a run that ends without reaching today stamps m_failedAt, and
 * ticks then wait RetrySeconds.
 */
#include "calendar/namedaysheet.h"

#include "app/localization.h"
#include "calendar/namedaycalc.h"

namespace NameDaySheet {

QString clockText(const QTime &time) {
    // For 09:05:07 this gives six blanks, "09:05", two blanks and "07".
    return QStringLiteral("      ") + time.toString(QStringLiteral("hh:mm")) + QStringLiteral("  ") +
           time.toString(QStringLiteral("ss"));
}

QString monthLabel(const QDate &date) {
    // The year is padded to four digits, so 987 shows as 0987.
    return L10n::str(L10n::monthKey(date.month())) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QPoint defaultPosition(const QRect &workArea, int width) {
    // For a work area at x 0 and 1920 wide and a sheet 200 wide, x is 1690, and y is the area's
    // top plus 30.
    return QPoint(workArea.x() + workArea.width() - width - 30, workArea.y() + 30);
}

QPoint placement(std::optional<int> left, std::optional<int> top, const QSize &size, const QRect &primaryWorkArea,
                 const QList<QRect> &workAreas) {
    const QPoint fallback = defaultPosition(primaryWorkArea, size.width());
    const QPoint stored(left.value_or(fallback.x()), top.value_or(fallback.y()));
    const QRect sheet(stored, size);
    // A partial overlap with any area is enough to keep the stored position.
    for (const QRect &area : workAreas)
        if (area.intersects(sheet))
            return stored;
    return fallback;
}

bool RunGate::shouldStart(const QString &lastDate, const QDateTime &now) const {
    if (lastDate == NameDays::lastDateText(now.date()))
        return false;
    // With a failure at 10:00:00, a tick at 10:00:59 waits and one at 10:01:00 starts; a clock set
    // back before the failure starts at once.
    return !m_failedAt.isValid() || m_failedAt.secsTo(now) >= RetrySeconds || now < m_failedAt;
}

void RunGate::runEnded(const QString &lastDate, const QDateTime &now) {
    m_failedAt = lastDate == NameDays::lastDateText(now.date()) ? QDateTime() : now;
}

} // namespace NameDaySheet
