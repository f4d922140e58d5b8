/*
 * Helpers for the EMAILS and ATTACHMENTS tables. They cover the text flags stored as '1' and '0',
 * the fixed column lists, and inserting a message row (its column names checked against
 * messageColumns(), its new key returned). They also insert an attachment and blank messages.
 * Blanking deletes a message's attachments and sets the blankedColumns() to NULL, plus FOLDER for
 * Folder::Clear, with each key bound as :K through KeyBlock. blankFolder collects a folder's keys
 * and blanks them inside one transaction scope.
 */
#include "mail/mailtables.h"

#include "data/database.h"
#include "data/dataset.h"
#include "data/keyblock.h"

namespace MailTables {

namespace {

// A non-null empty text: the driver binds a null QString as NULL.
QString emptyText() {
    // QStringLiteral("") is an empty but non-null QString, unlike QString().
    return QStringLiteral("");
}

// Folder::Clear gives "MSGID = NULL, ..., PRIORITY = NULL, FOLDER = NULL"; any other value keeps
// FOLDER as it is.
QString blankingAssignments(Folder folder) {
    QStringList sets;
    for (const QString &column : blankedColumns())
        sets << column + QStringLiteral(" = NULL");
    if (folder == Folder::Clear)
        sets << QStringLiteral("FOLDER = NULL");
    return sets.join(QStringLiteral(", "));
}

} // namespace

QString textFlag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// NULL counts as unset. Otherwise the trimmed text must be exactly "1", so " 1" is set, while "0",
// "" and anything else are not.
bool isFlagSet(const QVariant &value) {
    return !value.isNull() && value.toString().trimmed() == QLatin1String("1");
}

const QStringList &messageColumns() {
    static const QStringList columns{
        QStringLiteral("MSGAA"),       QStringLiteral("ACC_AA"),   QStringLiteral("ACCOUNT"),
        QStringLiteral("UIDL"),        QStringLiteral("MSGID"),    QStringLiteral("INREPLYTO"),
        QStringLiteral("SENDER"),      QStringLiteral("ORG"),      QStringLiteral("REPLYTO"),
        QStringLiteral("TO_RCVRS"),    QStringLiteral("CC_RCVRS"), QStringLiteral("BCC_RCVRS"),
        QStringLiteral("SUBJECT"),     QStringLiteral("IMEROM"),   QStringLiteral("MSGTEXTPART"),
        QStringLiteral("MSGHTMLPART"), QStringLiteral("MSGSIZE"),  QStringLiteral("ISREAD"),
        QStringLiteral("PRIORITY"),    QStringLiteral("FOLDER"),   QStringLiteral("DELETED_FROM_SRVR")};
    return columns;
}

const QStringList &blankedColumns() {
    static const QStringList columns{
        QStringLiteral("MSGID"),       QStringLiteral("INREPLYTO"), QStringLiteral("SENDER"),
        QStringLiteral("TO_RCVRS"),    QStringLiteral("CC_RCVRS"),  QStringLiteral("SUBJECT"),
        QStringLiteral("IMEROM"),      QStringLiteral("MSGSIZE"),   QStringLiteral("MSGTEXTPART"),
        QStringLiteral("MSGHTMLPART"), QStringLiteral("ISREAD"),    QStringLiteral("PRIORITY")};
    return columns;
}

// Names are accepted in any case and upper-cased, so names differing only in case collapse into
// one entry, the later one in the map's order winning. MSGAA or any unknown name throws DbError
// before any SQL runs; the key comes back through RETURNING.
qint64 insertMessage(const QString &connectionName, const QVariantMap &columns) {
    QVariantMap values;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        const QString column = it.key().toUpper();
        if (column == QLatin1String("MSGAA") || !messageColumns().contains(column))
            throw DbError(QStringLiteral("EMAILS has no column %1 to insert").arg(it.key()));
        values.insert(column, it.value());
    }
    // A missing or null MSGID is stored as empty text, never NULL. ISREAD defaults to '0' (unread)
    // only when absent; an explicit null is kept.
    const QVariant msgid = values.value(QStringLiteral("MSGID"));
    if (msgid.isNull() || msgid.toString().isNull())
        values.insert(QStringLiteral("MSGID"), emptyText());
    if (!values.contains(QStringLiteral("ISREAD")))
        values.insert(QStringLiteral("ISREAD"), textFlag(false));

    // Names and placeholders come from the same pass over the map, so they line up, each
    // placeholder named after its column.
    QStringList names;
    QStringList placeholders;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << it.key();
        placeholders << QLatin1Char(':') + it.key();
    }
    const QString sql = QStringLiteral("INSERT INTO EMAILS (%1) VALUES (%2) RETURNING MSGAA")
                            .arg(names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    return Db::insertReturning(connectionName, sql, values).toLongLong();
}

// ISINLINE is stored as the integer 1 or 0, unlike the '1'/'0' text flags of EMAILS; the content
// is bound as bytes.
void insertAttachment(const QString &connectionName, qint64 msgaa, const QString &fileName, const QByteArray &content,
                      bool isInline) {
    Db::exec(connectionName,
             QStringLiteral("INSERT INTO ATTACHMENTS (MSGAA, FILENAME, FILECONTENT, ISINLINE) "
                            "VALUES (:MSGAA, :FILENAME, :FILECONTENT, :ISINLINE)"),
             {{QStringLiteral("MSGAA"), msgaa},
              {QStringLiteral("FILENAME"), fileName},
              {QStringLiteral("FILECONTENT"), content},
              {QStringLiteral("ISINLINE"), isInline ? 1 : 0}});
}

// For each key, the attachments are deleted first, then the row is blanked. The count returned is
// the one KeyBlock::counting reports.
int blankMessages(const QString &connectionName, const QList<qint64> &msgaas, Folder folder) {
    return KeyBlock::counting(connectionName, {},
                              QStringLiteral("DELETE FROM ATTACHMENTS WHERE MSGAA = :K; UPDATE EMAILS SET %1 WHERE MSGAA = :K;")
                                  .arg(blankingAssignments(folder)))
        .run(msgaas);
}

int blankFolder(const QString &connectionName, const QString &folderName, Folder folder) {
    // The keys are read in the same transaction, so the attachments deleted are those of the rows blanked.
    TransactionScope transaction(connectionName);
    Dataset keys(QStringLiteral("BlankedKeys"), connectionName);
    keys.setSql(QStringLiteral("SELECT MSGAA FROM EMAILS WHERE FOLDER = :FOLDER"));
    keys.setParam(QStringLiteral("FOLDER"), folderName);
    keys.open();
    QList<qint64> msgaas;
    // Every key is copied out before the dataset is closed; blanking then runs from this list.
    for (int row = 0; row < keys.recordCount(); ++row)
        msgaas << keys.valueAt(row, 0).toLongLong();
    keys.close();
    const int rows = blankMessages(connectionName, msgaas, folder);
    transaction.commit();
    return rows;
}

} // namespace MailTables
