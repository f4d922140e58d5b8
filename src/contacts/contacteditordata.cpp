/*
 * Implements the editor's helpers: the column a caller's number goes to, the name-day caption, a
 * grouped count over RANDEVU that gives the Remind states, and the save. save inserts or updates
 * the contact row, hands earlier calls of a new contact's number to it and runs the caller's
 * steps, all inside one Transaction. contactSaved is emitted only after that scope is left and the
 * commit has not thrown, so a failed save announces nothing.
 */
#include "contacts/contacteditordata.h"

#include "contacts/contactstore.h"
#include "data/dataset.h"
#include "platform/dates.h"

namespace ContactEditorData {

QString callNumberColumn(const QString &number) {
    return number.startsWith(QLatin1String("69")) ? QStringLiteral("KINITO1_WORK") : QStringLiteral("TIL1_WORK");
}

bool isCallNumber(const QString &number) {
    return !number.isEmpty() && number != QLatin1String("NO NUMBER");
}

QString nameDayCaption(const QString &name, const QDate &date) {
    return name + QStringLiteral(" - ") + Dates::locale().toString(date, QStringLiteral("d MMMM, ddd."));
}

RemindStates remindStates(const QString &connectionName, qint64 contact) {
    // A snoozed reminder ('REMITTED') is still on: shown unticked, a save without changes would switch it off.
    Dataset q(QStringLiteral("RemindStates"), connectionName);
    q.setSql(QStringLiteral("SELECT TYPE, COUNT(RMDSTATE) AS N FROM RANDEVU WHERE CONTCODE = :K "
                            "AND RMDSTATE IN ('ISSET', 'REMITTED') GROUP BY TYPE"));
    q.setParam(QStringLiteral("K"), contact);
    q.open();
    RemindStates states;
    // Rows are counted from 1. GROUP BY gives each TYPE at most one row, so no flag is set twice.
    // A type with no set or snoozed row has no row at all and keeps its false default, and any
    // type other than the three is passed over.
    for (int row = 1; row <= q.recordCount(); ++row) {
        q.moveTo(row);
        const QString type = q.text(QStringLiteral("TYPE"));
        const bool on = q.asInt(QStringLiteral("N")) > 0;
        if (type == QLatin1String("Birth."))
            states.birthday = on;
        else if (type == QLatin1String("Anniv."))
            states.anniversary = on;
        else if (type == QLatin1String("ND"))
            states.nameDay = on;
    }
    return states;
}

qint64 save(const QString &connectionName, const SaveRequest &request) {
    const ContactStore store(connectionName);
    // Starts as the request's key. For a new contact it is replaced by the inserted row's key, and
    // that is the key the steps and the caller receive.
    qint64 key = request.key;
    {
        Transaction transaction(connectionName);
        // Announced once committed (below): a list reading the row now would see it as it was before.
        if (key == 0)
            key = store.insertContact(request.columns, ContactStore::Notice::ByCaller);
        else
            store.updateContact(key, request.columns, ContactStore::Notice::ByCaller);
        // This tests request.key and not key, because key already holds the new row's key at this
        // point. Only a contact created in this save takes over the earlier calls of the number.
        if (request.key == 0 && isCallNumber(request.callNumber))
            Db::exec(connectionName, QStringLiteral("UPDATE INCOMING SET CONTCODE = :K WHERE NMBR = :N"),
                     {{QStringLiteral("K"), key}, {QStringLiteral("N"), request.callNumber}});
        for (const auto &step : request.steps)
            step(key);
        transaction.commit();
    }
    // Reached only once the transaction block has been left without an exception, so listeners
    // read the committed row.
    emit ContactChanges::instance().contactSaved(key);
    return key;
}

} // namespace ContactEditorData
