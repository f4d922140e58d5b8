#include "mail/messageid.h"

#include <QMutex>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <limits>

namespace MessageId {

namespace {

int digitSum(qint64 n) {
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += int(n % 10);
    return sum;
}

} // namespace

QString fold(qint64 n) {
    QString out;
    while (n >= 35) {
        n /= 9;
        int sum = digitSum(n);
        while (sum > 35)
            sum = digitSum(sum);
        out += QLatin1Char(Alphabet[sum]);
    }
    return out;
}

QString make(const QString &dateText, const QString &timeText, quint64 handle, const QString &host) {
    QString digits;
    for (const QChar c : dateText + timeText)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.prepend(c);
    QString h = QString::number(handle);
    if (h.size() >= 5)
        h.truncate(4);
    bool ok = false;
    const qint64 n = (digits + h).toLongLong(&ok);
    if (!ok)
        return {};
    return fold(n) + QLatin1Char('@') + host;
}

QString next(QDateTime now) {
    // Ids of one second differ only by the sequence number, and folding can map neighbouring numbers to one
    // id: the ids given within the current second are kept and a repeat takes the next number.
    static QMutex mutex;
    static quint64 sequence = 0;
    static QString second;
    static QSet<QString> given;
    const QString host = QSysInfo::machineHostName();
    const QMutexLocker lock(&mutex);
    for (;;) {
        const QString date = now.toString(QStringLiteral("ddMMyyyy"));
        const QString time = now.toString(QStringLiteral("hhmmss"));
        if (second != date + time) {
            second = date + time;
            given.clear();
        }
        // Four digits at most: a longer number would be cut to its first four.
        for (int tries = 0; tries < 9999; ++tries) {
            sequence = sequence % 9999 + 1;
            QString id = make(date, time, sequence, host);
            if (!given.contains(id)) {
                given.insert(id);
                return id;
            }
        }
        // Every number of this second is taken: the next second has ids of its own.
        while (QDateTime::currentDateTime().toSecsSinceEpoch() <= now.toSecsSinceEpoch())
            QThread::msleep(20);
        now = QDateTime::currentDateTime();
    }
}

} // namespace MessageId
