#pragma once
// The e-mail accounts: one MAILACCOUNTS row and its MAIL_ACC_DET row read as one record, and the accounts
// dialog's writes, each one transaction.
//
// What it offers:
//   - MailAccount: every column of an account and its details, the passwords plain. A password that is
//     stored but cannot be unprotected (damaged, another user's key) reads empty and is marked unreadable:
//     never log in with it, ask for it again;
//   - readAll() (ascending AA, as the receiving thread walks them) and read() (one account by AA), on any
//     open connection, so a thread reads them on its own. A password still stored in the clear is read and
//     written back protected (one update by AA);
//   - portNumber(): a port field as a number, 0 when it is none (not digits, outside 1 to 65535);
//   - create(), save(), remove(), makeDefault(): the dialog's commands, each all or nothing.
// Failures throw DbError (a password is never stored in the clear: one that cannot be protected fails the
// save). Every value is a bound parameter.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

struct MailAccount {
    qint64 aa = 0;
    // MAILACCOUNTS
    QString accountName;
    QString type; // "POP3"
    bool isDefault = false;
    // MAIL_ACC_DET (a record without its details row reads them empty)
    QString fullName;
    QString org;
    QString email;
    QString replyTo;
    QString senderField; // "ACCOUNT_NAME", "FULLNAME" or "ORG"
    QString pop3Server;
    QString pop3Port;
    QString pop3User;
    QString pop3Password; // plain
    bool pop3Ssl = false;
    QString smtpServer;
    QString smtpPort;
    QString smtpUser;     // empty: the server needs no authentication
    QString smtpPassword; // plain
    bool smtpSsl = false;
    bool startupCheck = false;
    bool startupSend = false;
    bool delAfterRetrieve = false;
    bool delAfterTrashDel = false;
    int delAfterDays = 0; // 0: never
    // A stored password that did not unprotect: the plain field above is empty.
    bool pop3PasswordUnreadable = false;
    bool smtpPasswordUnreadable = false;

    // The ACCOUNT column of a received message: the name, " <", the address, ">".
    QString accountText() const;
    int pop3PortNumber() const;
    int smtpPortNumber() const;
};

namespace AccountStore {

inline constexpr const char *DefaultPop3Port = "110";
inline constexpr const char *DefaultSmtpPort = "25";

// "110" -> 110; 0 for an empty text, a text that is not digits only, or a number outside 1 to 65535.
[[nodiscard]] int portNumber(const QString &text);

[[nodiscard]] QList<MailAccount> readAll(const QString &connectionName);
[[nodiscard]] std::optional<MailAccount> read(const QString &connectionName, qint64 aa);
// The record of one account's columns (MAILACCOUNTS and MAIL_ACC_DET by name, as a SELECT gives them), the
// passwords unprotected as readAll() does (plain ones written back protected on connectionName).
[[nodiscard]] MailAccount fromColumns(const QString &connectionName, const QVariantMap &columns);

// A new account named `name`, TYPE "POP3", no default mark, with its details row: SENDER_FIELD
// "ACCOUNT_NAME" and the ports empty. Returns its AA.
[[nodiscard]] qint64 create(const QString &connectionName, const QString &name);
// Writes the account's name and every details column by its AA, the passwords protected.
void save(const QString &connectionName, const MailAccount &account);
// Deletes the account and its details (its messages stay); when it was the default, the remaining account
// with the smallest AA becomes default. Returns the number of accounts left.
int remove(const QString &connectionName, qint64 aa);
// '1' for this account, '0' for every other one, in one statement; an unknown AA changes nothing and fails.
void makeDefault(const QString &connectionName, qint64 aa);
[[nodiscard]] int count(const QString &connectionName);

} // namespace AccountStore
