// Server deletion speed and memory: 1,000 messages in the benchmark's own Dovecot (POP3S), their blanked rows
// in a fresh database, all queued for one account; the server-deletion thread (TMyThread4) runs from its login
// to the rows removed over one connection, with the wait after the login set to 0 (the program waits 5 s there).
// Target: under 2 s, and the mailbox and the rows empty afterwards. Beside it, measured in the same run on the
// same mailbox delivered again, the anchor: the bare POP3 dialogue of the same client (login, UIDL, one DELE per
// message, each waiting for its answer, QUIT) with no database at all; the thread pipelines its DELEs where the
// server offers it, as Dovecot does.
//
//     build/bin/delete_bench [messages]   (default 1000; exit status 1 when a target is missed)

#include "accountsamples.h"
#include "benchfigures.h"
#include "dovecotpeer.h"
#include "testca.h"
#include "testdb.h"

#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/delemails.h"
#include "mail/pop3client.h"
#include "mail/uidlkeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>

#include <cstdio>

namespace {

constexpr double TargetSeconds = 2.0;

QByteArray makeMessage(int i) {
    QByteArray body;
    for (int line = 0; line < 12; ++line)
        body += "Line " + QByteArray::number(line) + " of the benchmark's message " + QByteArray::number(i) + ".\r\n";
    return "From: Bench <bench@melvaro.test>\r\nTo: me@melvaro.test\r\nSubject: message " + QByteArray::number(i) +
           "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMessage-ID: <delete-" + QByteArray::number(i) +
           "@melvaro.test>\r\n\r\n" + body;
}

Pop3Client::Server server(const DovecotPeer &dovecot) {
    return {QStringLiteral("localhost"), dovecot.pop3sPort(), true, dovecot.user(), dovecot.password()};
}

// Delivers the messages and reads the listing once, so that Dovecot has indexed them before anything is timed.
bool fill(DovecotPeer &dovecot, int count, QList<QByteArray> *listing) {
    for (int i = 0; i < count; ++i)
        if (!dovecot.deliver(makeMessage(i)))
            return false;
    Pop3Client client;
    listing->clear();
    const bool ok = client.login(server(dovecot)) == Pop3Client::Login::LoggedIn &&
                    client.uidl(listing) == Pop3Client::Result::Ok && listing->size() == count;
    (void)client.quit();
    return ok;
}

// The anchor: the same dialogue by hand, nothing stored.
double bareDialogueSeconds(const DovecotPeer &dovecot, int count) {
    QElapsedTimer clock;
    clock.start();
    Pop3Client client;
    QList<QByteArray> lines;
    if (client.login(server(dovecot)) != Pop3Client::Login::LoggedIn || client.uidl(&lines) != Pop3Client::Result::Ok)
        return -1;
    for (const QByteArray &line : std::as_const(lines))
        if (client.dele(UidlKeys::messageNumber(line)) != Pop3Client::Result::Ok)
            return -1;
    if (!client.quit() || lines.size() != count)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    DovecotPeer dovecot;
    if (!dovecot.start()) {
        std::printf("delete_bench: Dovecot did not start: %s\n", qPrintable(dovecot.error()));
        return 1;
    }
    TestCa::trust(dovecot.caFile());
    TestDb db;
    db.dirs().createFolders();
    MailAccount account = peerAccount(QStringLiteral("Bench"));
    account.pop3Port = QString::number(dovecot.pop3sPort());
    account.pop3Ssl = true;
    account.delAfterTrashDel = true;
    const qint64 aa = storeAccount(db.connectionName(), account);

    QList<QByteArray> listing;
    if (!fill(dovecot, count, &listing)) {
        std::printf("delete_bench: the mailbox is not as delivered\n");
        return 1;
    }
    const double anchor = bareDialogueSeconds(dovecot, count);
    if (anchor < 0 || dovecot.messageCount() != 0) {
        std::printf("delete_bench: the bare dialogue failed\n");
        return 1;
    }

    if (!fill(dovecot, count, &listing)) {
        std::printf("delete_bench: the mailbox is not as delivered the second time\n");
        return 1;
    }
    QMutex lock;
    QStringList lines{QStringLiteral("ACCOUNT_NUMBER:") + QString::number(aa)};
    {
        Transaction transaction(db.connectionName());
        PreparedStatement insert(db.connectionName(),
                                 QStringLiteral("INSERT INTO EMAILS (ACC_AA, UIDL, FOLDER, DELETED_FROM_SRVR) "
                                                "VALUES (:A, :U, 'Trash', 0)"));
        for (const QByteArray &line : std::as_const(listing)) {
            const QString key = UidlKeys::keyOf(QString::fromLatin1(line));
            insert.exec({{QStringLiteral("A"), aa}, {QStringLiteral("U"), key}});
            lines << key;
        }
        transaction.commit();
    }

    TMyThread4::setLoginWaitMs(0);
    TMyThread4 thread({&lock, [&lines]() -> QStringList & { return lines; }});
    const qint64 rssBefore = residentKiB();
    resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    thread.start();
    thread.wait();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peak = peakResidentKiB();
    const int rowsLeft = Db::scalar(db.connectionName(), QStringLiteral("SELECT COUNT(*) FROM EMAILS")).toInt();
    const int mailboxLeft = dovecot.messageCount();

    std::printf("delete_bench: %d messages queued for one account, POP3S to the benchmark's Dovecot\n", count);
    std::printf("  the wait after the login set to 0 ms (the program waits %d ms there)\n",
                TMyThread4::DefaultLoginWaitMs);
    std::printf(
        "  Melvaro (TMyThread4: login, UIDL, %d DELE, QUIT, rows removed): %.3f s (target < %.1f s), %d logins, "
        "%d confirmed; %d rows and %d messages left; peak resident %.1f MB, %.1f MB above the start\n",
        count, seconds, TargetSeconds, thread.logins(), thread.confirmed(), rowsLeft, mailboxLeft, peak / 1024.0,
        (peak - rssBefore) / 1024.0);
    std::printf("  anchor, the same client's bare dialogue without a database, one DELE per round trip: %.3f s\n",
                anchor);
    std::printf("  ratio Melvaro / anchor: %.2f\n", seconds / anchor);
    const bool ok = seconds < TargetSeconds && thread.logins() == 1 && thread.confirmed() == count && rowsLeft == 0 &&
                    mailboxLeft == 0;
    if (!ok)
        std::printf("  TARGET MISSED\n");
    return ok ? 0 : 1;
}
