#pragma once
// The name-day sheet's window-free side: its texts, where it goes on the screen, and when its clock starts a
// name-day run.

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace NameDaySheet {

// The clock's caption: "      hh:nn  ss".
QString clockText(const QTime &time);
// The month name of the current language, a blank and the four-digit year.
QString monthLabel(const QDate &date);

// 30 pixels in from the right and top edges of the work area.
QPoint defaultPosition(const QRect &workArea, int width);

// The stored position, a key at a time; a missing key takes its part of the default position. A window that
// would lie outside every work area (a screen taken away) takes the default position instead.
QPoint placement(std::optional<int> left, std::optional<int> top, const QSize &size, const QRect &primaryWorkArea,
                 const QList<QRect> &workAreas);

// When the clock starts a run: whenever LASTDATE differs from today, except within a minute of the end of a
// run that did not bring it to today (the list missing, a database or settings failure): a run a second would
// otherwise follow such a run for ever.
class RunGate {
public:
    static constexpr qint64 RetrySeconds = 60;

    bool shouldStart(const QString &lastDate, const QDateTime &now) const;
    // The run has ended; lastDate is what it left in the settings.
    void runEnded(const QString &lastDate, const QDateTime &now);

private:
    QDateTime m_failedAt;
};

} // namespace NameDaySheet
