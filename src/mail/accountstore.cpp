/*
 * Reads and writes mail accounts kept in MAILACCOUNTS and a MAIL_ACC_DET details row joined on AA.
 * Reads fetch the joined rows into column maps first, then turn each into a MailAccount through
 * fromColumns, which unprotects protected passwords and writes plain ones back protected. Each
 * write command runs in one transaction, stores empty text as '' rather than NULL and protects
 * passwords before they reach the table; remove also moves the default mark to the lowest
 * remaining AA.
 */
#include "mail/accountstore.h"

#include "data/database.h"
#include "data/dataset.h"
#include "mail/mailtables.h"
#include "platform/secrets.h"

namespace {

const QString pop3PasswordColumn = QStringLiteral("POP3_PASSWRD");
const QString smtpPasswordColumn = QStringLiteral("SMTP_PASSWRD");

// A non-null text: the driver binds a null QString as NULL, and the dialog's empty fields store ''.
QString stored(const QString &text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// A missing column and an SQL NULL both give a null QString, which stored later turns into ''.
QString textOf(const QVariantMap &columns, const char *name) {
    const QVariant v = columns.value(QString::fromLatin1(name));
    return v.isNull() ? QString() : v.toString();
}

// A protected value with the protection prefix; a plain one as it stands, written back protected (only
// while it is still the stored value, so a save made meanwhile is not overwritten). A failed write-back
// leaves the plain value for the next read to try again.
QString reveal(const QString &connectionName, qint64 aa, const QString &column, const QString &value,
               bool &unreadable) {
    unreadable = false;
    // An empty stored value reads as no password and is never written back.
    if (value.isEmpty())
        return QString();
    if (Secrets::isProtected(value)) {
        QString plain;
        // unreadable tells callers that a stored password could not be unprotected, as opposed to
        // an empty one.
        unreadable = !Secrets::unprotect(value, &plain);
        return plain;
    }
    QString protectedValue;
    if (Secrets::protect(value, &protectedValue)) {
        try {
            // The column name is put into the text because a placeholder can only stand for a
            // value; it is always one of the two constants above.
            Db::exec(
                connectionName,
                QStringLiteral("UPDATE MAIL_ACC_DET SET %1 = :NEW WHERE AA = :AA AND %1 = :OLD").arg(column),
                {{QStringLiteral("NEW"), protectedValue}, {QStringLiteral("AA"), aa}, {QStringLiteral("OLD"), value}});
        } catch (const DbError &) {
        }
    }
    // The plain value is returned whether or not the write-back succeeded.
    return value;
}

QString protectedPassword(const QString &plain) {
    // An empty password is stored as '' without protection, so reading it back gives an empty
    // password again.
    if (plain.isEmpty())
        return stored(plain);
    QString value;
    QString why;
    if (!Secrets::protect(plain, &value, &why))
        throw DbError(QStringLiteral("The password could not be protected, so it was not stored: ") + why);
    return value;
}

const QString selectAccounts = QStringLiteral(
    "SELECT A.AA, A.ACCOUNT_NAME, A.TYPE, A.DEFLT, D.FULLNAME, D.ORG, D.EMAIL, D.REPLYTO, D.SENDER_FIELD, "
    "D.POP3_SRVR, D.POP3PORT, D.POP3_USRNAME, D.POP3_PASSWRD, D.POP3_SSL, D.SMTP_SRVR, D.SMTPPORT, "
    "D.SMTP_USRNAME, D.SMTP_PASSWRD, D.SMTP_SSL, D.STARTUP_CHECK, D.STARTUP_SEND, D.DEL_AFTER_RETRIEVE, "
    "D.DEL_AFTER_TRASH_DEL, D.DEL_AFTER_DAYS FROM MAILACCOUNTS A LEFT JOIN MAIL_ACC_DET D ON D.AA = A.AA");

QList<MailAccount> readAccounts(const QString &connectionName, const QString &condition, const QVariantMap &values) {
    Dataset rows(QStringLiteral("MailAccountRows"), connectionName);
    // The condition goes between the join and the ORDER BY, so it must begin with a space, as
    // read's " WHERE" does.
    rows.setSql(selectAccounts + condition + QStringLiteral(" ORDER BY A.AA"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        rows.setParam(it.key(), it.value());
    rows.open();
    QList<QVariantMap> found;
    const QStringList fields = rows.fieldNames();
    for (int r = 0; r < rows.recordCount(); ++r) {
        QVariantMap columns;
        for (int f = 0; f < fields.size(); ++f)
            columns.insert(fields.at(f), rows.valueAt(r, f));
        found << columns;
    }
    rows.close();
    // Revealed after the read, so that a write-back does not run while the rows are being fetched.
    QList<MailAccount> accounts;
    for (const QVariantMap &columns : std::as_const(found))
        accounts << AccountStore::fromColumns(connectionName, columns);
    return accounts;
}

} // namespace

QString MailAccount::accountText() const {
    return accountName + QStringLiteral(" <") + email + QLatin1Char('>');
}

int MailAccount::pop3PortNumber() const {
    return AccountStore::portNumber(pop3Port);
}

int MailAccount::smtpPortNumber() const {
    return AccountStore::portNumber(smtpPort);
}

namespace AccountStore {

int portNumber(const QString &text) {
    // Example traces: "110" gives 110; "", "123456", "+80", "0" and "70000" all give 0, which
    // callers treat as no valid port.
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? port : 0;
}

MailAccount fromColumns(const QString &connectionName, const QVariantMap &columns) {
    MailAccount a;
    // A missing or NULL AA gives 0.
    a.aa = columns.value(QStringLiteral("AA")).toLongLong();
    a.accountName = textOf(columns, "ACCOUNT_NAME");
    a.type = textOf(columns, "TYPE");
    a.isDefault = MailTables::isFlagSet(columns.value(QStringLiteral("DEFLT")));
    a.fullName = textOf(columns, "FULLNAME");
    a.org = textOf(columns, "ORG");
    a.email = textOf(columns, "EMAIL");
    a.replyTo = textOf(columns, "REPLYTO");
    a.senderField = textOf(columns, "SENDER_FIELD");
    a.pop3Server = textOf(columns, "POP3_SRVR");
    a.pop3Port = textOf(columns, "POP3PORT");
    a.pop3User = textOf(columns, "POP3_USRNAME");
    // Revealing may update MAIL_ACC_DET, so reading an account can write to its details row.
    a.pop3Password =
        reveal(connectionName, a.aa, pop3PasswordColumn, textOf(columns, "POP3_PASSWRD"), a.pop3PasswordUnreadable);
    a.pop3Ssl = MailTables::isFlagSet(columns.value(QStringLiteral("POP3_SSL")));
    a.smtpServer = textOf(columns, "SMTP_SRVR");
    a.smtpPort = textOf(columns, "SMTPPORT");
    a.smtpUser = textOf(columns, "SMTP_USRNAME");
    a.smtpPassword =
        reveal(connectionName, a.aa, smtpPasswordColumn, textOf(columns, "SMTP_PASSWRD"), a.smtpPasswordUnreadable);
    a.smtpSsl = MailTables::isFlagSet(columns.value(QStringLiteral("SMTP_SSL")));
    a.startupCheck = MailTables::isFlagSet(columns.value(QStringLiteral("STARTUP_CHECK")));
    a.startupSend = MailTables::isFlagSet(columns.value(QStringLiteral("STARTUP_SEND")));
    a.delAfterRetrieve = MailTables::isFlagSet(columns.value(QStringLiteral("DEL_AFTER_RETRIEVE")));
    a.delAfterTrashDel = MailTables::isFlagSet(columns.value(QStringLiteral("DEL_AFTER_TRASH_DEL")));
    // A missing or NULL DEL_AFTER_DAYS gives 0, read as never deleting.
    a.delAfterDays = columns.value(QStringLiteral("DEL_AFTER_DAYS")).toInt();
    return a;
}

QList<MailAccount> readAll(const QString &connectionName) {
    return readAccounts(connectionName, QString(), {});
}

std::optional<MailAccount> read(const QString &connectionName, qint64 aa) {
    const QList<MailAccount> found =
        readAccounts(connectionName, QStringLiteral(" WHERE A.AA = :AA"), {{QStringLiteral("AA"), aa}});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

qint64 create(const QString &connectionName, const QString &name) {
    // commit is reached only when both inserts succeed, so the account and its details row are
    // stored together.
    Transaction transaction(connectionName);
    const qint64 aa =
        Db::insertReturning(connectionName,
                            QStringLiteral("INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE) VALUES (:NAME, 'POP3') "
                                           "RETURNING AA"),
                            {{QStringLiteral("NAME"), stored(name)}})
            .toLongLong();
    // The ports are written empty, so that the columns' defaults do not fill them in.
    Db::exec(connectionName,
             QStringLiteral("INSERT INTO MAIL_ACC_DET (AA, SENDER_FIELD, POP3PORT, SMTPPORT) "
                            "VALUES (:AA, 'ACCOUNT_NAME', '', '')"),
             {{QStringLiteral("AA"), aa}});
    transaction.commit();
    return aa;
}

void save(const QString &connectionName, const MailAccount &account) {
    const QVariantMap key{{QStringLiteral("AA"), account.aa}};
    // Built before the transaction opens, so a password that cannot be protected throws before
    // anything is written.
    const QVariantMap details{
        {QStringLiteral("FULLNAME"), stored(account.fullName)},
        {QStringLiteral("ORG"), stored(account.org)},
        {QStringLiteral("EMAIL"), stored(account.email)},
        {QStringLiteral("REPLYTO"), stored(account.replyTo)},
        {QStringLiteral("SENDER_FIELD"), stored(account.senderField)},
        {QStringLiteral("POP3_SRVR"), stored(account.pop3Server)},
        {QStringLiteral("POP3PORT"), stored(account.pop3Port)},
        {QStringLiteral("POP3_USRNAME"), stored(account.pop3User)},
        {pop3PasswordColumn, protectedPassword(account.pop3Password)},
        {QStringLiteral("POP3_SSL"), MailTables::textFlag(account.pop3Ssl)},
        {QStringLiteral("SMTP_SRVR"), stored(account.smtpServer)},
        {QStringLiteral("SMTPPORT"), stored(account.smtpPort)},
        {QStringLiteral("SMTP_USRNAME"), stored(account.smtpUser)},
        {smtpPasswordColumn, protectedPassword(account.smtpPassword)},
        {QStringLiteral("SMTP_SSL"), MailTables::textFlag(account.smtpSsl)},
        {QStringLiteral("STARTUP_CHECK"), MailTables::textFlag(account.startupCheck)},
        {QStringLiteral("STARTUP_SEND"), MailTables::textFlag(account.startupSend)},
        {QStringLiteral("DEL_AFTER_RETRIEVE"), MailTables::textFlag(account.delAfterRetrieve)},
        {QStringLiteral("DEL_AFTER_TRASH_DEL"), MailTables::textFlag(account.delAfterTrashDel)},
        {QStringLiteral("DEL_AFTER_DAYS"), account.delAfterDays},
    };
    Transaction transaction(connectionName);
    Db::updateByKey(connectionName, QStringLiteral("MAILACCOUNTS"), key,
                    {{QStringLiteral("ACCOUNT_NAME"), stored(account.accountName)}});
    const bool hasDetails =
        !Db::scalar(connectionName, QStringLiteral("SELECT AA FROM MAIL_ACC_DET WHERE AA = :AA"), key).isNull();
    if (!hasDetails)
        // An account that lost its details row gets it back with this save.
        Db::exec(connectionName, QStringLiteral("INSERT INTO MAIL_ACC_DET (AA) VALUES (:AA)"), key);
    Db::updateByKey(connectionName, QStringLiteral("MAIL_ACC_DET"), key, details);
    transaction.commit();
}

int remove(const QString &connectionName, qint64 aa) {
    const QVariantMap key{{QStringLiteral("AA"), aa}};
    Transaction transaction(connectionName);
    // DEFLT is read before the delete, since the row is gone afterwards.
    const bool wasDefault = MailTables::isFlagSet(
        Db::scalar(connectionName, QStringLiteral("SELECT DEFLT FROM MAILACCOUNTS WHERE AA = :AA"), key));
    Db::deleteByKey(connectionName, QStringLiteral("MAIL_ACC_DET"), key);
    Db::deleteByKey(connectionName, QStringLiteral("MAILACCOUNTS"), key);
    // Counted inside the same transaction, so the deleted account is already left out.
    const int left = count(connectionName);
    // Example: accounts 3, 5 and 8 with 5 the default; removing 5 leaves 2 and marks 3 default.
    // Removing the last account leaves nothing to mark.
    if (wasDefault && left > 0)
        Db::exec(connectionName, QStringLiteral("UPDATE MAILACCOUNTS SET DEFLT = '1' WHERE AA = "
                                                "(SELECT MIN(AA) FROM MAILACCOUNTS)"));
    transaction.commit();
    return left;
}

void makeDefault(const QString &connectionName, qint64 aa) {
    // One statement sets '1' on the chosen row and '0' on every other; the EXISTS guard leaves all
    // rows unchanged for an unknown AA, so the current default is not cleared.
    const int rows = Db::exec(connectionName,
                              QStringLiteral("UPDATE MAILACCOUNTS SET DEFLT = CASE WHEN AA = :AA THEN '1' ELSE '0' "
                                             "END WHERE EXISTS (SELECT 1 FROM MAILACCOUNTS WHERE AA = :AA)"),
                              {{QStringLiteral("AA"), aa}});
    // Zero rows means the AA matched no account, since a match updates every row in the table.
    if (rows == 0)
        throw DbError(QStringLiteral("The account to make default was not found (AA=%1)").arg(aa));
}

int count(const QString &connectionName) {
    return Db::scalar(connectionName, QStringLiteral("SELECT COUNT(*) FROM MAILACCOUNTS")).toInt();
}

} // namespace AccountStore
