#pragma once
// TMyThread3: the sending thread. Each run sends the messages of the Outgoing folder, in key order, through one
// account over SMTP, each with that account's own name and address as its sender: every row is read again just
// before it goes, built into its MIME text in memory, handed to SmtpSendMessage and, once the server took it,
// moved to Sent. The first row that cannot go ends the run (it and the rows after it stay queued for the next
// one, and the status says why until then); then the thread suspends itself until it is resumed. It needs no
// window: what it shows goes through hooks the main window sets (SendHooks).

#include "data/database.h"
#include "mail/accountstore.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

struct SmtpReport;
struct OutgoingMessage;

// The main window's side of a run. Every hook runs on the main thread; an empty hook is skipped.
struct SendHooks {
    // The object the queued hooks belong to: once it is gone they are dropped.
    QPointer<QObject> context{QCoreApplication::instance()};
    // Queued: panel 0 of the status bar.
    std::function<void(const QString &text)> setStatus;
    // Queued: TForm2::ShowSendProgress, UpdateSendProgress (message i of n, percent p), HideSendProgress.
    std::function<void()> showProgress;
    std::function<void(int message, int count, int percent)> updateProgress;
    std::function<void()> hideProgress;
    // Synchronized, after each message moved to Sent: when the folder tree shows Outgoing, the message list is
    // read again and its first message selected and focused.
    std::function<void()> messageSent;
    // Queued, at the end of every run: TForm2::RefreshFolderUnreadCounts.
    std::function<void()> refreshUnreadCounts;
};

class TMyThread3 : public RunPerResumeThread {
    Q_OBJECT
public:
    // Reasons of SocketStatus.
    static constexpr int ReasonConnect = 5;
    static constexpr int ReasonWriteCount = 11;

    // Set by the main window before the first run.
    static void setHooks(SendHooks hooks);
    // How long a read waits for the server (tests shorten it); a stop still ends a wait at once.
    static void setReadTimeout(int ms);

    // The one entry of the start-up, the send commands and the editor's Send (RunPerResumeThread::startOrResume):
    // accountAa names the account the run sends through, 0 the default account.
    static Start startOrResume(QPointer<QThread> &reference, qint64 accountAa, QObject *context);

    explicit TMyThread3(qint64 accountAa = 0, QObject *parent = nullptr);
    ~TMyThread3() override;

    // The account of the next run (the AA; 0 the default account). A resume without a new request sends
    // through the last one asked for.
    void setAccount(qint64 aa) { m_accountAa = aa; }
    qint64 account() const { return m_accountAa; }
    // Progress of the run, read by the progress display: the message at hand (from 1) among the queued ones,
    // the percentage of it written, its encoded size and the bytes written of it.
    int messageNumber() const { return m_messageNumber; }
    int messageCount() const { return m_messageCount; }
    int percent() const { return m_percent; }
    qint64 messageSize() const { return m_size; }
    qint64 bytesWritten() const { return m_written; }

    // Sends the queued rows from the current one to the last, stopping at the first that cannot go.
    void SendOutgoing();
    // The connection's byte counter: ReasonConnect starts it, ReasonWriteCount adds the value (a decimal number
    // of bytes, 0 when unreadable) and updates the progress.
    void SocketStatus(int reason, const QString &value);

    // The error-log entry of a message that could not be sent: the server, the sender and the To lines as
    // the row holds them, then why it failed (the server's last reply or the connection's error).
    [[nodiscard]] static QString errorLogEntry(const MailAccount &account, const OutgoingMessage &message,
                                               const SmtpReport &report);
    // Why a call failed as the log and the status tell it: the server's refusing reply or the error, never
    // with the account's password in it.
    [[nodiscard]] static QString failureReason(const MailAccount &account, const SmtpReport &report);

protected:
    void Execute() override;

private:
    void runOnce(DbConnection &connection);
    // False when the run must end at this row.
    bool sendOne(qint64 msgaa);
    void status(const QString &suffix) const;
    void setStatusText(const QString &text) const;
    // The error-log entry and the status of a message that did not go: what became of the connection or the
    // login, else which message the server refused and its reply.
    void failed(const OutgoingMessage &message, const SmtpReport &report);
    // A status that ends the run; it stays shown until the next run.
    void showFailure(const QString &suffix);

    std::atomic<qint64> m_accountAa;
    std::atomic<int> m_messageNumber{0};
    std::atomic<int> m_messageCount{0};
    std::atomic<int> m_percent{0};
    std::atomic<qint64> m_size{0};
    std::atomic<qint64> m_written{0};
    int m_shownPercent = -1;
    SendHooks m_hooks; // as they were when the run began
    QString m_connectionName;
    MailAccount m_account;
    QList<qint64> m_queue;
    int m_current = 0;
    bool m_failureShown = false; // the run ended at a message that could not go, and the status says why
};
