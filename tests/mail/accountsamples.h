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
