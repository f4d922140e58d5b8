#pragma once
// Rows of a test's calls log, written straight into the database as the listener and the contact editor
// leave them.

#include "data/database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace CallsLog {

inline QDateTime at(int month, int day, int hour, int minute) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

inline qint64 addContact(const QString &connection, const QString &name) {
    return Db::insertReturning(connection, "INSERT INTO EPAFES (ONOMA) VALUES (:N) RETURNING AA", {{"N", name}})
        .toLongLong();
}

// A number that is a null QVariant stores a call without any number.
inline void addCall(const QString &connection, const QDateTime &when, const QVariant &number, qint64 contact = 0) {
    Db::exec(connection, "INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (:T, :N, :C)",
             {{"T", when}, {"N", number}, {"C", contact}});
}

} // namespace CallsLog
