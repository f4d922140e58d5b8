/*
 * Reads one EMAILS row and its ATTACHMENTS rows into a StoredMail. The short columns come through
 * a Dataset; the two bodies come through a separate forward-only query that keeps their bytes; the
 * files come through a second Dataset whose column list depends on Contents. fileContent fetches
 * one file's bytes on its own.
 */
#include "mail/storedmail.h"

#include "data/database.h"
#include "data/dataset.h"
#include "data/sqltext.h"

#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace {

// Pairs each text member with its column, so read fills all eleven members in one loop. A column
// added here must also be named in read's SELECT.
const std::pair<QString StoredMail::*, const char *> textColumns[] = {
    {&StoredMail::sender, "SENDER"},       {&StoredMail::org, "ORG"},           {&StoredMail::replyTo, "REPLYTO"},
    {&StoredMail::to, "TO_RCVRS"},         {&StoredMail::cc, "CC_RCVRS"},       {&StoredMail::bcc, "BCC_RCVRS"},
    {&StoredMail::subject, "SUBJECT"},     {&StoredMail::folder, "FOLDER"},     {&StoredMail::messageId, "MSGID"},
    {&StoredMail::inReplyTo, "INREPLYTO"}, {&StoredMail::priority, "PRIORITY"},
};

// The bodies as they are stored, byte for byte, without decoding a text BLOB of megabytes into text and back.
void readBodies(const QString &connectionName, StoredMail *m) {
    QSqlQuery q(Db::database(connectionName));
    q.setForwardOnly(true);
    SqlText::prepare(q, QStringLiteral("SELECT MSGTEXTPART, MSGHTMLPART FROM EMAILS WHERE MSGAA = ?"), {m->msgaa});
    if (!q.exec())
        throw DbError(q.lastError());
    // When no row comes back, both bodies stay empty.
    if (q.next()) {
        m->text = q.value(0).toByteArray();
        m->html = q.value(1).toByteArray();
    }
    // Checked after next, because a false next does not tell an error apart from no row.
    if (q.lastError().isValid())
        throw DbError(q.lastError());
}

} // namespace

std::optional<StoredMail> StoredMail::read(const QString &connectionName, qint64 msgaa, Contents contents) {
    const bool withContents = contents == Contents::With;
    Dataset row(QStringLiteral("StoredMail"), connectionName);
    row.setSql(QStringLiteral("SELECT MSGAA, ACC_AA, SENDER, ORG, REPLYTO, TO_RCVRS, CC_RCVRS, BCC_RCVRS, SUBJECT, "
                              "IMEROM, FOLDER, MSGID, INREPLYTO, PRIORITY FROM EMAILS WHERE MSGAA = :MSGAA"));
    row.setParam(QStringLiteral("MSGAA"), msgaa);
    row.open();
    if (row.isEmpty())
        return std::nullopt;
    StoredMail m;
    m.msgaa = msgaa;
    m.accountAa = row.asInt(QStringLiteral("ACC_AA"));
    for (const auto &[member, column] : textColumns)
        m.*member = row.text(QLatin1String(column));
    m.received = row.asDateTime(QStringLiteral("IMEROM"));
    // The row's dataset is closed before the body query runs on the same connection.
    row.close();
    if (withContents)
        readBodies(connectionName, &m);

    Dataset files(QStringLiteral("StoredMailFiles"), connectionName);
    // Without contents, FILECONTENT is not selected, so every file's content stays empty.
    files.setSql(withContents
                     ? QStringLiteral("SELECT FILENAME, FILECONTENT, ISINLINE FROM ATTACHMENTS WHERE MSGAA = :MSGAA")
                     : QStringLiteral("SELECT FILENAME, ISINLINE FROM ATTACHMENTS WHERE MSGAA = :MSGAA"));
    files.setParam(QStringLiteral("MSGAA"), msgaa);
    files.open();
    for (files.first(); !files.eof(); files.next())
        m.files.append({files.text(QStringLiteral("FILENAME")),
                        withContents ? files.bytes(QStringLiteral("FILECONTENT")) : QByteArray(),
                        files.asInt(QStringLiteral("ISINLINE")) == 1});
    return m;
}

std::optional<QByteArray> StoredMail::fileContent(const QString &connectionName, qint64 msgaa, bool isInline,
                                                  const QString &name, int occurrence) {
    Dataset rows(QStringLiteral("StoredMailFile"), connectionName);
    rows.setSql(QStringLiteral("SELECT FILECONTENT FROM ATTACHMENTS WHERE MSGAA = :MSGAA AND ISINLINE = :ISINLINE "
                               "AND FILENAME = :FILENAME"));
    rows.setParam(QStringLiteral("MSGAA"), msgaa);
    rows.setParam(QStringLiteral("ISINLINE"), isInline ? 1 : 0);
    rows.setParam(QStringLiteral("FILENAME"), name);
    rows.open();
    // Occurrence 0 asks moveTo for record 1. With fewer matching rows, or a NULL content, the
    // result is none; a non-NULL empty content comes back as empty bytes.
    if (!rows.moveTo(occurrence + 1) || rows.isNull(QStringLiteral("FILECONTENT")))
        return std::nullopt;
    return rows.bytes(QStringLiteral("FILECONTENT"));
}
