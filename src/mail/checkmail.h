#pragma once
// TMyThread2: the receiving thread. Each run checks one account or every account over POP3, fetches the
// messages whose keys are not stored yet, stores each in the Inbox or Spam with its files, optionally deletes
// it on the server (with those an earlier session stored but left there), and then suspends itself until it is
// resumed for the next run; what ended a connection stays in the status until then. It needs no window: what it
// shows goes through hooks the main window sets (ReceiveHooks), as queued calls that carry their values, or
// as synchronized calls where the thread must wait (the message list's reload).

#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/mimewalk.h"
#include "mail/pop3client.h"
#include "platform/checkedfile.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// The main window's side of a run. Every hook runs on the main thread; an empty hook is skipped.
struct ReceiveHooks {
    // The object the queued hooks belong to: once it is gone they are dropped.
    QPointer<QObject> context{QCoreApplication::instance()};
    // Queued: panel 0 of the status bar.
    std::function<void(const QString &text)> setStatus;
    // Queued: TForm2::ShowReceiveProgress, UpdateReceiveProgress (message i of n, percent p), HideReceiveProgress.
    std::function<void()> showProgress;
    std::function<void(int message, int count, int percent)> updateProgress;
    std::function<void()> hideProgress;
    // Synchronized, after each message: when the folder tree shows the Inbox, the message list is read again
    // (ReloadMessageList with the header's sort) and its first message selected.
    std::function<void()> messageStored;
    // Queued: TForm2::ShowMessageSaveError (a message could not be written down) and ShowAttachmentSaveError
    // (one of its files could not be stored); each at most once per message and program run. The file and the
    // system's reason come with them where they are known (a full disk), else they are null.
    std::function<void(const FileError &why)> showMessageSaveError;
    std::function<void(const FileError &why)> showAttachmentSaveError;
    // Queued: TForm2::RefreshFolderUnreadCounts.
    std::function<void()> refreshUnreadCounts;
    // Queued: the tray icon's balloon with this text, and the sound played with it.
    std::function<void(const QString &text)> showBalloon;
    std::function<void(const QString &path)> playSound;
    // Synchronized at the start of a run: LangCode, which picks the charset of text that names none.
    std::function<QString()> languageCode;
};

class TMyThread2 : public RunPerResumeThread {
    Q_OBJECT
public:
    // Reasons of SocketStatus.
    static constexpr int ReasonConnect = 5;
    static constexpr int ReasonReadCount = 10;

    // Set by the main window before the first run.
    static void setHooks(ReceiveHooks hooks);

    // The one entry of the start-up and the check commands (RunPerResumeThread::startOrResume), with the
    // one-account request.
    static Start startOrResume(QPointer<QThread> &reference, qint64 oneAccount, QObject *context);
    // How long a read waits for the server (tests shorten it); a stop still ends a wait at once.
    static void setReadTimeout(int ms);
    // Removes the files a receive fetches its messages into (receiving-XXXXXX.eml in the per-user data folder)
    // that a receive killed on its way left behind. Only where no receive can own one: at start-up, before any
    // receiving thread runs (one program at a time runs on a data folder: its start-up lock holds it).
    static void removeLeftSpoolFiles();

    // A thread whose first run checks the account with that AA alone, or every account (0). Started by the
    // caller; it frees itself when it ends if the caller sets it to.
    explicit TMyThread2(qint64 oneAccount = 0, QObject *parent = nullptr);
    ~TMyThread2() override;

    // The one-account request (the Tag of PopupMenu14): the AA of the account a run checks alone, 0 for
    // every account. It stays set, so a resume without a new request repeats the last run.
    void setOneAccount(qint64 aa) { m_oneAccount = aa; }
    qint64 oneAccount() const { return m_oneAccount; }
    // The stop request (the Tag of SpeedButton14): the run ends before the next message and the next
    // account; cleared at the end of every run.
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    // Progress of the connection under way, read by the progress display.
    int messageNumber() const { return m_messageNumber; }
    int messageCount() const { return m_messageCount; }
    int percent() const { return m_percent; }

    // One POP3 connection for the account and the storing of its new messages.
    void CheckAccount(const MailAccount &account);
    // Takes one MIME part of the message being decoded (and a multipart's sub-parts) into the message.
    void WalkMessagePart(GMimeObject *part);
    // The connection's byte counter: reason ReasonConnect starts it, ReasonReadCount adds the value (a decimal
    // number of bytes) and updates the progress; nothing while the byte total is 0.
    void SocketStatus(int reason, const QString &value);
    void setByteTotal(qint64 total) { m_byteTotal = total; }

protected:
    void Execute() override;

private:
    struct Connection;
    struct Fetched;
    void runOnce(DbConnection &connection);
    // What ended a connection (or kept it from being made): shown, kept for the status at the run's end, and
    // logged (the detail in `logged`).
    void connectionFailed(Connection &c, const QString &text, const QString &logged);
    void loginFailed(Connection &c, Pop3Client::Login login);
    void fetchMessages(Connection &c);
    // With "delete after download": DELE for the messages of the listing whose rows an earlier session stored
    // without their deletion on the server (cut before its QUIT, killed, refused); QUIT confirms them. False
    // once the connection is gone.
    bool deleteLeftOnServer(Connection &c, const QList<QByteArray> &lines);
    // False once the connection is gone; a message that could not be taken leaves out->spool null.
    bool fetchToSpool(Connection &c, int position, const QByteArray &line, Fetched *out);
    void storeGroup(Connection &c, std::vector<Fetched> &group);
    void closeConnection(Connection &c);
    void status(const Connection &c, const QString &suffix) const;
    void setStatusText(const QString &text) const;
    // A message that could not be written down: the reason in the status text and the error log, and the notice.
    void reportNotWritten(const Connection &c, const QString &key, const FileError &why);
    // The message's full text goes into the error log; its spool file goes first, giving a full disk room.
    void logStoreFailure(const Connection &c, const QString &key, const QString &error, Fetched &fetched);

    std::atomic<qint64> m_oneAccount;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_messageNumber{0};
    std::atomic<int> m_messageCount{0};
    std::atomic<int> m_percent{0};
    qint64 m_byteTotal = 0;
    qint64 m_bytesReceived = 0;
    int m_shownPercent = -1;
    int m_shownMessage = -1;
    QStringList m_failures;                  // of this run's connections, as the status showed them
    QHash<qint64, QString> m_loggedFailures; // the last failure logged for each account, until it connects
    ReceiveHooks m_hooks;                    // as they were when the connection under way began
    QString m_connectionName;
    QString m_langCode;
    std::unique_ptr<MimeWalker> m_walker;
};
