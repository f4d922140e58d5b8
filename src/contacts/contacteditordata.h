#pragma once
// What the contact editor reads and stores around the contact row: where a caller's number goes, the name-day
// caption, the Remind states and the picture of a stored contact, and the save that runs
// every step on the editor's own connection in one transaction.

#include "data/database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace ContactEditorData {

// The column of a new contact that takes the number of a call: a number beginning with "69" is a mobile
// (KINITO1_WORK), any other one the first work phone (TIL1_WORK).
QString callNumberColumn(const QString &number);

// Whether a call's number is a number a contact can take ("NO NUMBER" and an empty one are none).
bool isCallNumber(const QString &number);

// The name-day button of a stored contact: name + " - " + the date as "d MMMM, ddd." in the system's language.
QString nameDayCaption(const QString &name, const QDate &date);

// The Remind boxes of a stored contact: a celebration row of that type whose reminder is set or snoozed.
struct RemindStates {
    bool birthday = false;    // 'Birth.'
    bool anniversary = false; // 'Anniv.'
    bool nameDay = false;     // 'ND'
};
RemindStates remindStates(const QString &connectionName, qint64 contact);

// One save of the editor. Everything runs on connectionName inside one transaction and is committed at the
// end: a failure in any step rolls back every step, so nothing is half-stored.
struct SaveRequest {
    qint64 key = 0;      // the stored contact, 0 for a new one
    QVariantMap columns; // EPAFES columns to store
    QString callNumber;  // a new contact made for a call: every call of this number gets the new key
    // The editor's own steps after the row (categories, attachments, celebrations), in order, each given the
    // contact's key; they run inside the transaction and throw DbError on failure.
    QList<std::function<void(qint64 key)>> steps;
};
// Returns the contact's key; throws DbError.
[[nodiscard]] qint64 save(const QString &connectionName, const SaveRequest &request);

} // namespace ContactEditorData
