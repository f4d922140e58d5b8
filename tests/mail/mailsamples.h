/*
 * Helpers that put folders and messages into a test database and read back where a message ended
 * up. Messages go in through MailTables::insertMessage, with flags in the text form from
 * MailTables::textFlag. failOnFolderName installs a trigger and an exception so that a later
 * update or delete of one folder row fails.
 */
#pragma once
// Folders and messages for the mail tests, stored through the mail tables' contract, and what the tests read back.

#include "data/database.h"
#include "mail/mailtables.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace MailSamples {

// Returns the key the database assigns. In a fresh database the first folder added gets 7, after
// the fixed rows.
inline qint64 addFolder(const QString &c, const QString &name, const QString &parent) {
    return Db::insertReturning(c, QStringLiteral("INSERT INTO MAILFOLDERS (FLDRNAME, PARENTFLDR) VALUES (:N, :P) "
                                                 "RETURNING AA"),
                               {{QStringLiteral("N"), name}, {QStringLiteral("P"), parent}})
        .toLongLong();
}

// The defaults describe an unread, received-style message in the Inbox with a plain-text body. A
// test changes only the fields it cares about.
struct Message {
    QString folder = QStringLiteral("Inbox");
    QString subject = QStringLiteral("s");
    QString sender = QStringLiteral("Ann <ann@example.org>");
    bool read = false;
    QString uidl;                                            // empty: a written message
    QDateTime date = QDateTime(QDate(2024, 3, 1), QTime(9, 0)); // minutes, as stored
    QByteArray html;
    QByteArray text = "body\r\n";
    QString priority = QStringLiteral("MP_normal");
    double size = 1;
    QString account;
};

// The HTML part and the UIDL are left out of the inserted columns when they are empty, so those
// columns are not written at all.
inline qint64 addMessage(const QString &c, const Message &m) {
    QVariantMap columns{{QStringLiteral("FOLDER"), m.folder},   {QStringLiteral("SUBJECT"), m.subject},
                        {QStringLiteral("SENDER"), m.sender},   {QStringLiteral("ISREAD"), MailTables::textFlag(m.read)},
                        {QStringLiteral("IMEROM"), m.date},     {QStringLiteral("MSGSIZE"), m.size},
                        {QStringLiteral("PRIORITY"), m.priority}, {QStringLiteral("MSGTEXTPART"), m.text},
                        {QStringLiteral("ACCOUNT"), m.account}};
    if (!m.html.isEmpty())
        columns.insert(QStringLiteral("MSGHTMLPART"), m.html);
    if (!m.uidl.isEmpty())
        columns.insert(QStringLiteral("UIDL"), m.uidl);
    return MailTables::insertMessage(c, columns);
}

// The key is bound as :K, so any message key can be looked up.
inline QVariant folderOf(const QString &c, qint64 msgaa) {
    return Db::scalar(c, QStringLiteral("SELECT FOLDER FROM EMAILS WHERE MSGAA = :K"), {{QStringLiteral("K"), msgaa}});
}

// A statement that fails when it meets the named folder's row, so that a command stops half-way.
inline void failOnFolderName(const QString &c, const QString &name) {
    // Firebird refuses to create an exception whose name already exists, so this can run only once
    // per database.
    Db::exec(c, QStringLiteral("CREATE EXCEPTION STOPPED 'stopped'"));
    // The trigger raises STOPPED before any update or delete of that folder's row, which makes the
    // whole statement fail. The name is pasted between quotes in the SQL text, so it must not
    // contain a single quote.
    Db::exec(c, QStringLiteral("CREATE TRIGGER STOP_AT FOR MAILFOLDERS BEFORE UPDATE OR DELETE AS BEGIN "
                               "IF (OLD.FLDRNAME = '%1') THEN EXCEPTION STOPPED; END")
                    .arg(name));
}

} // namespace MailSamples
