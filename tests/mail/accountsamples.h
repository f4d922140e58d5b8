#pragma once
// Accounts for the mail tests: every field the accounts dialog requires, filled in.

#include "mail/accountstore.h"

inline MailAccount completeAccount(const QString &name, qint64 aa = 0) {
    MailAccount a;
    a.aa = aa;
    a.accountName = name;
    a.email = name + QStringLiteral("@example.org");
    a.senderField = QStringLiteral("ACCOUNT_NAME");
    a.pop3Server = QStringLiteral("pop.example.org");
    a.pop3Port = QStringLiteral("110");
    a.pop3User = name + QStringLiteral("-pop");
    a.pop3Password = QStringLiteral("pop-secret");
    a.smtpServer = QStringLiteral("smtp.example.org");
    a.smtpPort = QStringLiteral("25");
    a.smtpUser = name + QStringLiteral("-smtp");
    a.smtpPassword = QStringLiteral("smtp-secret");
    return a;
}

// A complete account for the mail peers of the tests: both servers on loopback (a thread that connects never
// leaves the machine), the peers' user and password on both; the ports are the test's to set.
inline MailAccount peerAccount(const QString &name) {
    MailAccount a = completeAccount(name);
    a.pop3Server = a.smtpServer = QStringLiteral("localhost");
    a.pop3User = a.smtpUser = QStringLiteral("alice");
    a.pop3Password = a.smtpPassword = QStringLiteral("secret");
    return a;
}

// Stores the account as a new one (TYPE "POP3", not the default) with every field as given; returns its AA.
inline qint64 storeAccount(const QString &connectionName, MailAccount account) {
    account.aa = AccountStore::create(connectionName, account.accountName);
    AccountStore::save(connectionName, account);
    return account.aa;
}
