#include "mail/sendmailmsg.h"

#include "app/localization.h"
#include "mail/mailfolders.h"
#include "mail/mailsocket.h"
#include "mail/mailtext.h"
#include "mail/messagetext.h"
#include "mail/mimebuilder.h"
#include "mail/smtpsend.h"
#include "mail/storedmail.h"
#include "platform/errorlog.h"
#include "platform/mailpause.h"
#include "platform/queuedcall.h"
#include "platform/sharedhooks.h"
#include "platform/workpause.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Made at first use, once the application exists (the hooks' context defaults to it).
SharedHooks<SendHooks> &sharedHooks() {
    static SharedHooks<SendHooks> hooks;
    return hooks;
}

SendHooks currentHooks() {
    return sharedHooks().current();
}

std::atomic<int> readTimeoutMs{MailSocket::DefaultTimeoutMs};

const QString CrLf = QStringLiteral("\r\n");

// The rows of the Outgoing folder as its name is now, in key order.
QList<qint64> outgoingQueue(const QString &connectionName) {
    QSqlQuery query(Db::database(connectionName));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT MSGAA FROM EMAILS WHERE FOLDER = :FOLDER ORDER BY MSGAA"));
    query.bindValue(QStringLiteral(":FOLDER"), MailFolders::fixedName(MailFolders::Outgoing));
    if (!query.exec())
        throw DbError(query.lastError());
    QList<qint64> keys;
    while (query.next())
        keys << query.value(0).toLongLong();
    return keys;
}

// The row with its contents while it is still queued; none when the main window deleted or moved it since the
// run began. One read: the row's folder comes with its other columns.
std::optional<OutgoingMessage> queuedMessage(const QString &connectionName, qint64 msgaa) {
    std::optional<StoredMail> stored = StoredMail::read(connectionName, msgaa, StoredMail::Contents::With);
    if (!stored || stored->folder != MailFolders::fixedName(MailFolders::Outgoing))
        return std::nullopt;
    return MimeBuilder::fromStored(std::move(*stored));
}

// The account a run sends through: the one asked for, else the default one (the first when none is marked).
std::optional<MailAccount> runAccount(const QString &connectionName, qint64 aa) {
    if (aa != 0)
        return AccountStore::read(connectionName, aa);
    const QList<MailAccount> all = AccountStore::readAll(connectionName);
    for (const MailAccount &account : all)
        if (account.isDefault)
            return account;
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

// The sender a message goes out with: the sending account's own name and address, whoever the row names
// (a received message moved to Outgoing names its original sender). Control characters stay in, so that the
// SMTP routine refuses such an address rather than send another one.
QString accountSender(const MailAccount &account) {
    return MessageText::senderDisplay(account) + QStringLiteral(" <") + account.email.trimmed() + QLatin1Char('>');
}

} // namespace

void TMyThread3::setHooks(SendHooks hooks) {
    sharedHooks().set(std::move(hooks));
}

void TMyThread3::setReadTimeout(int ms) {
    readTimeoutMs = ms;
}

TMyThread3::Start TMyThread3::startOrResume(QPointer<QThread> &reference, qint64 accountAa, QObject *context) {
    return RunPerResumeThread::startOrResume<TMyThread3>(reference, context,
                                                         [accountAa](TMyThread3 *t) { t->setAccount(accountAa); });
}

TMyThread3::TMyThread3(qint64 accountAa, QObject *parent)
    : RunPerResumeThread(parent), m_accountAa(accountAa), m_hooks(currentHooks()) {}

TMyThread3::~TMyThread3() {
    stopAndWait();
}

void TMyThread3::Execute() {
    DbConnection connection; // the thread's own, opened at the first run (and again after a failure)
    runEachRequest([&] {
        m_hooks = currentHooks();
        m_failureShown = false;
        runOnce(connection);
        m_account = MailAccount(); // its password goes with it
        if (m_hooks.refreshUnreadCounts)
            Threads::post(m_hooks.context, m_hooks.refreshUnreadCounts);
        // Why a message could not go stays in view until the next run.
        if (!m_failureShown)
            setStatusText(QString());
    });
}

void TMyThread3::runOnce(DbConnection &connection) {
    try {
        if (!connection.isOpen())
            connection = DbConnection::unique(QStringLiteral("TMyThread3"));
        m_connectionName = connection.name();
        // Read on the thread's own connection as the run starts: the main window's cursor stays put.
        const std::optional<MailAccount> account = runAccount(m_connectionName, m_accountAa);
        if (!account)
            return;
        m_account = *account;
        m_queue = outgoingQueue(m_connectionName);
    } catch (const DbError &e) {
        (void)ErrorLog::append(QStringLiteral("Sending mail: the queue cannot be read: ") + e.message());
        connection = DbConnection();
        return;
    }
    if (m_queue.isEmpty())
        return;
    if (m_hooks.showProgress)
        Threads::post(m_hooks.context, m_hooks.showProgress);
    m_messageCount = int(m_queue.size());
    m_current = 0;
    SendOutgoing();
    if (m_hooks.hideProgress)
        Threads::post(m_hooks.context, m_hooks.hideProgress);
}

void TMyThread3::SendOutgoing() {
    for (; m_current < m_queue.size(); ++m_current) {
        if (stopNow() || !sendOne(m_queue.at(m_current)))
            return;
    }
}

bool TMyThread3::sendOne(qint64 msgaa) {
    m_messageNumber = m_current + 1;
    m_written = 0;
    m_size = 0;
    m_percent = 0;
    m_shownPercent = 0;
    if (m_hooks.updateProgress)
        Threads::post(m_hooks.context,
                      [h = m_hooks.updateProgress, i = m_current + 1, n = int(m_messageCount)] { h(i, n, 0); });
    status(QStringLiteral(": Preparing the message to send.."));
    OutgoingMessage message;
    try {
        // One transaction for the row, its bodies and its files: one snapshot, and one commit where each
        // statement would make its own.
        Transaction reading(m_connectionName);
        std::optional<OutgoingMessage> queued = queuedMessage(m_connectionName, msgaa);
        reading.commit();
        if (!queued)
            return true;
        message = std::move(*queued);
        message.sender = accountSender(m_account);
    } catch (const DbError &e) {
        (void)ErrorLog::append(QStringLiteral("Sending mail: the message %1 cannot be read: ").arg(msgaa) +
                               e.message());
        return false;
    }

    status(QStringLiteral(": Encoding message.."));
    const QByteArray encoded = MimeBuilder::build(message, QDateTime::currentDateTime());
    m_size = encoded.size();

    status(QStringLiteral(": Sending.."));
    if (m_account.email.trimmed().isEmpty()) {
        showFailure(QStringLiteral(": Sending aborted: Message can not be sent without sender email address!"));
        return false;
    }
    if (message.to.isEmpty() && message.cc.isEmpty() && message.bcc.isEmpty()) {
        showFailure(QStringLiteral(": Sending aborted: Message can not be sent without any recipient email address!"));
        return false;
    }

    SmtpReport report;
    bool sent = false;
    if (m_account.smtpPasswordUnreadable && !m_account.smtpUser.isEmpty()) {
        report.error = QStringLiteral("The stored SMTP password cannot be read; enter it again in the accounts dialog");
    } else {
        qint64 reported = 0;
        SmtpHooks hooks;
        hooks.timeoutMs = readTimeoutMs;
        hooks.stop = [this] { return stopNow(); };
        hooks.progress = [this, &reported](qint64 written) {
            if (written == 0)
                SocketStatus(ReasonConnect, QString());
            else
                SocketStatus(ReasonWriteCount, QString::number(written - reported));
            reported = written;
        };
        // One entry per stored line: a display name's comma does not split an address.
        sent = SmtpSendMessage(message.sender, message.to + message.cc + message.bcc,
                               m_account.smtpServer + QLatin1Char(':') + m_account.smtpPort, m_account.smtpSsl, encoded,
                               m_account.smtpUser, m_account.smtpPassword, hooks, &report);
    }
    if (!sent) {
        if (!stopNow())
            failed(message, report);
        return false;
    }

    status(QStringLiteral(": Message sent!"));
    status(QStringLiteral(": Saving the message to the Sent folder"));
    try {
        // A backup waits for the committed move, and no move begins while it copies the database.
        const WorkPause::Work work;
        MailPause::FolderUse pause; // from the Sent name of the moment to the committed move
        // The copy in Sent names the sender it went out with.
        Db::exec(m_connectionName,
                 QStringLiteral("UPDATE EMAILS SET FOLDER = :FOLDER, SENDER = :SENDER WHERE MSGAA = :MSGAA"),
                 {{QStringLiteral("FOLDER"), MailFolders::fixedName(MailFolders::Sent)},
                  {QStringLiteral("SENDER"), MessageText::senderText(m_account)},
                  {QStringLiteral("MSGAA"), msgaa}});
    } catch (const DbError &e) {
        // Sent, yet still queued: the run ends here rather than send more that may stay queued the same way.
        (void)ErrorLog::append(
            QStringLiteral("Sending mail: the message %1 was sent but cannot be moved to Sent: ").arg(msgaa) +
            e.message());
        return false;
    }
    status(QStringLiteral(": Completed."));
    if (m_hooks.messageSent)
        Synchronize(m_hooks.messageSent);
    return true;
}

QString TMyThread3::failureReason(const MailAccount &account, const SmtpReport &report) {
    QString reason = report.reason();
    // A server that repeats what it was given never puts the password into the log or the status.
    if (account.smtpPassword.size() >= 4)
        reason.replace(account.smtpPassword, QStringLiteral("***"));
    return reason;
}

QString TMyThread3::errorLogEntry(const MailAccount &account, const OutgoingMessage &message,
                                  const SmtpReport &report) {
    QString entry = QStringLiteral("SMTP SRVR: ") + account.smtpServer + CrLf + QStringLiteral("MAIL FROM: ") +
                    MailText::cleanHeader(message.sender) + CrLf + QStringLiteral("TO: ");
    for (const QString &line : message.to)
        entry += MailText::cleanHeader(line) + CrLf;
    return entry + (report.refusedByServer ? QStringLiteral("REPLY: ") : QStringLiteral("ERROR: ")) +
           failureReason(account, report);
}

void TMyThread3::failed(const OutgoingMessage &message, const SmtpReport &report) {
    (void)ErrorLog::append(errorLogEntry(m_account, message, report));
    // What happened to the connection or the login: the message itself was not refused.
    if (report.failure.isFailure()) {
        showFailure(QStringLiteral(": ") + report.failure.text());
        return;
    }
    if (report.refusedByServer) {
        // Which message the server would not take, and its reply on one line.
        showFailure(QStringLiteral(": ") + L10n::str(L10n::Key::sendmailrefusedstatus)
                                               .arg(MailText::cleanHeader(message.subject).trimmed(),
                                                    failureReason(m_account, report).simplified()));
        return;
    }
    showFailure(QStringLiteral(": Can not connect to the host. Check your Internet conection or authentication "
                               "parameters (host name, username, password, port...)."));
}

void TMyThread3::showFailure(const QString &suffix) {
    status(suffix);
    m_failureShown = true;
}

void TMyThread3::status(const QString &suffix) const {
    setStatusText(QStringLiteral("Sending with \"") + m_account.accountName + QLatin1Char('"') + suffix);
}

void TMyThread3::setStatusText(const QString &text) const {
    if (m_hooks.setStatus)
        Threads::post(m_hooks.context, [h = m_hooks.setStatus, text] { h(text); });
}

void TMyThread3::SocketStatus(int reason, const QString &value) {
    if (reason == ReasonConnect) {
        m_written = 0;
        return;
    }
    if (reason != ReasonWriteCount)
        return;
    bool ok = false;
    const qint64 bytes = value.toLongLong(&ok);
    m_written += ok && bytes > 0 ? bytes : 0;
    const qint64 size = m_size;
    const int percent = size > 0 ? int(std::min<qint64>(100, m_written * 100 / size)) : 0;
    m_percent = percent;
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    if (m_hooks.updateProgress)
        Threads::post(m_hooks.context, [h = m_hooks.updateProgress, i = int(m_messageNumber), n = int(m_messageCount),
                                        percent] { h(i, n, percent); });
}
