#include "mail/checkmail.h"

#include "data/database.h"
#include "mail/mailtext.h"
#include "mail/pop3client.h"
#include "mail/receivedstore.h"
#include "mail/uidlkeys.h"
#include "platform/atomicfile.h"
#include "platform/checkedfile.h"
#include "platform/errorlog.h"
#include "platform/paths.h"
#include "platform/queuedcall.h"
#include "platform/sharedhooks.h"
#include "platform/workpause.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSet>

namespace {

// Made at first use, once the application exists (the hooks' context defaults to it).
SharedHooks<ReceiveHooks> &sharedHooks() {
    static SharedHooks<ReceiveHooks> hooks;
    return hooks;
}

ReceiveHooks currentHooks() {
    return sharedHooks().current();
}

std::atomic<int> readTimeoutMs{MailSocket::DefaultTimeoutMs};

// The files messages are fetched into: the template, and the names it makes.
const QString spoolTemplate = QStringLiteral("receiving-XXXXXX.eml");
const QString spoolNames = QStringLiteral("receiving-??????.eml");

// A group of messages stored with one commit ends at this many messages, bytes (as the server gives their
// sizes) or milliseconds of fetching, whichever comes first.
constexpr size_t MaxGroupMessages = 50;
constexpr qint64 MaxGroupBytes = 8 * 1024 * 1024;
constexpr qint64 MaxGroupMs = 250;

// A message that cannot be stored comes back at every run: its full text goes into the error log once per
// program run, its later failures in one line each. The notices are shown once per message too.
QMutex onceLock;
bool firstTime(const QString &what) {
    static QSet<QString> seen;
    QMutexLocker lock(&onceLock);
    if (seen.contains(what))
        return false;
    seen.insert(what);
    return true;
}

void post(const ReceiveHooks &hooks, std::function<void()> fn) {
    Threads::post(hooks.context, std::move(fn));
}

// What a connection says that failed on the account's own settings (no server, no port, a refused user).
QString parametersWrong() {
    return QStringLiteral("The connection parameters are wrong!");
}

bool writeUidlList(const QList<QByteArray> &lines, FileError *error) {
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return AtomicFile::write(Paths::userFile(QStringLiteral("uidl_list.txt")), bytes, error);
}

} // namespace

// A message fetched and waiting to be stored.
struct TMyThread2::Fetched {
    int number = 0;
    QString key;
    qint64 size = 0;
    std::unique_ptr<CheckedFile> spool; // null when the message could not be taken
};

struct TMyThread2::Connection {
    Connection(const MailAccount &a, const ReceiveHooks &h) : account(a), hooks(h) {}
    const MailAccount &account;
    const ReceiveHooks &hooks;
    Pop3Client client;
    QString langCode = QStringLiteral("en");
    int processed = 0;
    QStringList deleted; // keys whose DELE the server accepted
    bool broken = false;
    bool failed = false; // what ended it was shown and logged

    QString prefix() const { return QStringLiteral("Checking the \"") + account.accountName + QLatin1Char('"'); }
    MailFailure socketFailure() { return client.socket().failureDetails(); }
    // The server's reply made fit to show; the password never shows, even where a server repeats it.
    QString reply() const {
        QString text = MailText::displayReply(client.lastReply());
        if (account.pop3Password.size() >= 4)
            text.replace(account.pop3Password, QStringLiteral("***"));
        return text;
    }
};

void TMyThread2::setHooks(ReceiveHooks hooks) {
    sharedHooks().set(std::move(hooks));
}

TMyThread2::Start TMyThread2::startOrResume(QPointer<QThread> &reference, qint64 oneAccount, QObject *context) {
    return RunPerResumeThread::startOrResume<TMyThread2>(reference, context,
                                                         [oneAccount](TMyThread2 *t) { t->setOneAccount(oneAccount); });
}

void TMyThread2::setReadTimeout(int ms) {
    readTimeoutMs = ms;
}

void TMyThread2::removeLeftSpoolFiles() {
    const QDir folder(Paths::userDataDir());
    for (const QString &name : folder.entryList({spoolNames}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

TMyThread2::TMyThread2(qint64 oneAccount, QObject *parent)
    : RunPerResumeThread(parent), m_oneAccount(oneAccount), m_hooks(currentHooks()) {}

TMyThread2::~TMyThread2() {
    stopAndWait();
}

void TMyThread2::Execute() {
    DbConnection connection; // the thread's own, opened at the first run (and again after a failure)
    runEachRequest([&] {
        m_failures.clear();
        runOnce(connection);
        m_stop = false;
        // What ended a connection stays in view until the next run; a run without failures ends in silence.
        setStatusText(m_failures.join(QStringLiteral(" | ")));
    });
}

void TMyThread2::runOnce(DbConnection &connection) {
    try {
        if (!connection.isOpen())
            connection = DbConnection::unique(QStringLiteral("TMyThread2"));
    } catch (const DbError &e) {
        (void)ErrorLog::append(QStringLiteral("Receiving mail: the database cannot be opened: ") + e.message());
        return;
    }
    m_connectionName = connection.name();
    // The accounts as they are now, read on the thread's own connection: the main window's cursor stays put.
    QList<MailAccount> accounts;
    try {
        if (const qint64 one = m_oneAccount; one != 0) {
            if (const std::optional<MailAccount> account = AccountStore::read(m_connectionName, one))
                accounts << *account;
        } else {
            accounts = AccountStore::readAll(m_connectionName);
        }
    } catch (const DbError &e) {
        (void)ErrorLog::append(QStringLiteral("Receiving mail: the accounts cannot be read: ") + e.message());
        return;
    }
    m_hooks = currentHooks();
    m_langCode = QStringLiteral("en");
    if (m_hooks.languageCode)
        Synchronize([this] { m_langCode = m_hooks.languageCode(); });
    for (const MailAccount &account : std::as_const(accounts)) {
        if (m_stop || stopNow())
            break;
        CheckAccount(account);
    }
}

void TMyThread2::status(const Connection &c, const QString &suffix) const {
    setStatusText(c.prefix() + suffix);
}

void TMyThread2::setStatusText(const QString &text) const {
    if (m_hooks.setStatus)
        post(m_hooks, [h = m_hooks.setStatus, text] { h(text); });
}

void TMyThread2::connectionFailed(Connection &c, const QString &text, const QString &logged) {
    c.failed = true;
    status(c, QStringLiteral(": ") + text);
    m_failures << c.prefix() + QStringLiteral(": ") + text;
    // The mail timer repeats a check every minute: a failure that repeats is logged once, until the account
    // connects again or fails otherwise.
    const QString entry = c.prefix() + QStringLiteral(": ") + logged;
    if (m_loggedFailures.value(c.account.aa) == entry)
        return;
    m_loggedFailures.insert(c.account.aa, entry);
    (void)ErrorLog::append(entry);
}

void TMyThread2::loginFailed(Connection &c, Pop3Client::Login login) {
    const QString parameters = parametersWrong();
    const QString password = MailFailure{MailFailure::Kind::PasswordRefused}.text();
    const QByteArray reply = c.client.lastReply();
    const QString said = QStringLiteral(" (") + c.reply() + QLatin1Char(')');
    switch (login) {
    case Pop3Client::Login::LoggedIn:
        return;
    case Pop3Client::Login::PasswordRefused:
        connectionFailed(c, password, password + said);
        return;
    case Pop3Client::Login::Refused:
        if (reply.startsWith("-ERR Password"))
            connectionFailed(c, password, password + said);
        else if (Pop3Client::namesServerCause(reply))
            connectionFailed(c, c.reply(), c.reply());
        else
            connectionFailed(c, parameters, parameters + said);
        return;
    case Pop3Client::Login::Unreachable:
    case Pop3Client::Login::TlsFailed:
        break;
    }
    if (const MailFailure failure = c.socketFailure(); failure.isFailure())
        connectionFailed(c, failure.text(), failure.logText());
    else if (failure.kind != MailFailure::Kind::Stopped)
        connectionFailed(c, parameters, parameters);
}

void TMyThread2::CheckAccount(const MailAccount &account) {
    m_hooks = currentHooks();
    Connection c(account, m_hooks);
    c.langCode = m_langCode.isEmpty() ? QStringLiteral("en") : m_langCode;
    m_byteTotal = 0;
    m_bytesReceived = 0;
    m_shownPercent = m_shownMessage = -1;
    m_messageNumber = 0;
    m_messageCount = 0;
    m_percent = 0;
    MailSocket &socket = c.client.socket();
    socket.setTimeout(readTimeoutMs);
    socket.setStopCheck([this] { return stopNow(); });
    socket.setReadObserver([this](qint64 bytes) { SocketStatus(ReasonReadCount, QString::number(bytes)); });

    status(c, QStringLiteral(": Connecting to the mail-server..."));
    SocketStatus(ReasonConnect, QString());
    const int port = account.pop3PortNumber();
    if (account.pop3PasswordUnreadable) {
        connectionFailed(c, parametersWrong(),
                         QStringLiteral("the stored password cannot be read; enter it again in the accounts dialog"));
        return;
    }
    if (port <= 0 || account.pop3Server.isEmpty()) {
        connectionFailed(c, parametersWrong(), parametersWrong());
        return;
    }
    const Pop3Client::Login login =
        c.client.login({account.pop3Server, quint16(port), account.pop3Ssl, account.pop3User, account.pop3Password});
    if (!c.client.lastReply().isEmpty())
        status(c, QStringLiteral(": ") + c.reply());
    if (login != Pop3Client::Login::LoggedIn) {
        loginFailed(c, login);
        socket.abort();
        m_byteTotal = 0;
        return;
    }
    if (c.hooks.showProgress)
        post(c.hooks, c.hooks.showProgress);
    status(c, QStringLiteral(": Get messages list"));
    switch (c.client.list(nullptr)) {
    case Pop3Client::Result::Ok:
        fetchMessages(c);
        break;
    case Pop3Client::Result::Refused:
        connectionFailed(c, c.reply(), c.reply());
        break;
    default:
        c.broken = true;
        break;
    }
    closeConnection(c);
}

void TMyThread2::fetchMessages(Connection &c) {
    QList<QByteArray> lines;
    switch (c.client.uidl(&lines)) {
    case Pop3Client::Result::Ok:
        break;
    case Pop3Client::Result::Refused:
        // Nothing can be told apart without unique ids: nothing is fetched.
        connectionFailed(c, c.reply(), c.reply());
        return;
    default:
        c.broken = true;
        return;
    }
    UidlKeys::KnownKeys known;
    try {
        known = ReceivedStore::knownKeys(m_connectionName);
    } catch (const DbError &e) {
        (void)ErrorLog::append(c.prefix() + QStringLiteral(": the stored keys cannot be read: ") + e.message());
        return;
    }
    // Lines that are no listing lines become neither keys nor anything else.
    QList<QByteArray> fresh;
    for (const QByteArray &line : std::as_const(lines))
        if (UidlKeys::isListingLine(line) && !known.isKnown(QString::fromLatin1(line), c.account.aa))
            fresh << line;
    if (FileError notWritten; !writeUidlList(fresh, &notWritten))
        (void)ErrorLog::append(c.prefix() + QStringLiteral(": ") + notWritten.text());
    if (c.account.delAfterRetrieve && !deleteLeftOnServer(c, lines))
        return;
    m_messageCount = int(fresh.size());
    for (const QByteArray &line : std::as_const(fresh)) {
        qint64 size = 0;
        if (c.client.list(UidlKeys::messageNumber(line), &size) == Pop3Client::Result::Broken) {
            c.broken = true;
            return;
        }
        m_byteTotal += size;
    }
    // Messages are fetched in groups into files of their own, then stored together: one commit for the group,
    // and no network wait while the folders' names are held.
    int position = 0;
    while (position < fresh.size() && !c.broken && !m_stop && !stopNow()) {
        std::vector<Fetched> group;
        qint64 groupBytes = 0;
        QElapsedTimer clock;
        clock.start();
        while (position < fresh.size() && !m_stop && !stopNow() && group.size() < MaxGroupMessages &&
               groupBytes < MaxGroupBytes && (group.empty() || clock.elapsed() < MaxGroupMs)) {
            Fetched fetched;
            if (!fetchToSpool(c, position, fresh.at(position), &fetched))
                break;
            ++position;
            if (fetched.spool) {
                groupBytes += fetched.size;
                group.push_back(std::move(fetched));
            }
        }
        storeGroup(c, group);
    }
    if (c.hooks.refreshUnreadCounts)
        post(c.hooks, c.hooks.refreshUnreadCounts);
}

bool TMyThread2::deleteLeftOnServer(Connection &c, const QList<QByteArray> &lines) {
    QStringList keys;
    try {
        keys = ReceivedStore::keysLeftOnServer(m_connectionName, c.account.aa);
    } catch (const DbError &e) {
        (void)ErrorLog::append(c.prefix() +
                               QStringLiteral(": the keys of the messages still on the server cannot be read: ") +
                               e.message());
        return true;
    }
    const UidlKeys::Listing listing(lines);
    QList<int> numbers;
    QStringList found;
    QSet<int> taken;
    for (const QString &key : std::as_const(keys)) {
        const int number = listing.numberOf(key);
        if (number > 0 && !taken.contains(number)) {
            taken.insert(number);
            numbers << number;
            found << key;
        }
    }
    if (numbers.isEmpty())
        return true;
    const QList<Pop3Client::Result> results = c.client.dele(numbers);
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results.at(i) == Pop3Client::Result::Ok)
            c.deleted << found.at(i);
        else if (results.at(i) == Pop3Client::Result::Broken)
            c.broken = true;
    }
    return !c.broken;
}

bool TMyThread2::fetchToSpool(Connection &c, int position, const QByteArray &line, Fetched *out) {
    m_messageNumber = position + 1;
    status(c, QStringLiteral(": Processing the message %1").arg(position + 1));
    status(c, QStringLiteral(": Receiving the message..."));
    out->number = UidlKeys::messageNumber(line);
    out->key = UidlKeys::keyOf(QString::fromLatin1(line));
    if (c.client.list(out->number, &out->size) == Pop3Client::Result::Broken) {
        c.broken = true;
        return false;
    }
    // The message goes into a private file (0600) that GMime reads from: its parts are decoded one at a time.
    // A file that cannot be made takes no writes: RETR then reads the message to its end and reports it unwritten.
    auto spool = std::make_unique<CheckedFile>(Paths::userFile(spoolTemplate));
    (void)spool->open(QIODevice::WriteOnly);
    switch (c.client.retr(out->number, spool.get())) {
    case Pop3Client::Result::Ok:
        if (spool->flush()) {
            out->spool = std::move(spool);
            return true;
        }
        [[fallthrough]];
    case Pop3Client::Result::OutputFailed: {
        const FileError notWritten = spool->failure();
        spool.reset(); // its room back first: on a full disk the error log needs it
        reportNotWritten(c, out->key, notWritten);
        return true;
    }
    case Pop3Client::Result::Refused:
        // Fetched again at the next run; the connection goes on.
        status(c, QStringLiteral(": ") + c.reply());
        return true;
    case Pop3Client::Result::Broken:
        break;
    }
    c.broken = true;
    return false;
}

void TMyThread2::storeGroup(Connection &c, std::vector<Fetched> &group) {
    if (group.empty())
        return;
    QList<const Fetched *> stored;
    {
        // A backup waits for the group's commit, and no group begins while it copies.
        const WorkPause::Work work;
        ReceivedStore::StoreBatch batch(m_connectionName);
        for (Fetched &fetched : group) {
            status(c, QStringLiteral(": Processing the message..."));
            m_walker = std::make_unique<MimeWalker>(c.langCode);
            if (GMimeObject *top = m_walker->load(fetched.spool->fileName()))
                WalkMessagePart(top);
            const ReceivedMessage message = m_walker->finish();
            m_walker.reset();

            status(c, QStringLiteral(": Saving the message..."));
            bool atFile = false;
            ++c.processed; // also when it cannot be stored
            try {
                (void)batch.add(c.account, fetched.key, message, fetched.size, &atFile);
                stored << &fetched;
                status(c, QStringLiteral(": The message received successfully"));
            } catch (const DbError &e) {
                // The failure in the database's own words stays shown (a full disk names itself and the file).
                status(c, QStringLiteral(": ") + e.message().simplified());
                logStoreFailure(c, fetched.key, e.message(), fetched);
                const FileError why{Db::databasePath(), e.message()};
                if (atFile && c.hooks.showAttachmentSaveError &&
                    firstTime(QStringLiteral("notice ") + QString::number(c.account.aa) + QLatin1Char(' ') +
                              fetched.key))
                    post(c.hooks, [h = c.hooks.showAttachmentSaveError, why] { h(why); });
            }
        }
        try {
            batch.commit();
        } catch (const DbError &e) {
            status(c, QStringLiteral(": ") + e.message().simplified());
            (void)ErrorLog::append(c.prefix() +
                                   QStringLiteral(": %1 received messages could not be stored: ").arg(stored.size()) +
                                   e.message());
            stored.clear();
        }
    }
    // The folder names are let go: the window may read the list again now.
    if (c.hooks.messageStored)
        Synchronize(c.hooks.messageStored);
    // Deleted on the server only once the row and all its files are committed.
    if (!c.account.delAfterRetrieve)
        return;
    for (const Fetched *fetched : std::as_const(stored)) {
        if (c.broken)
            return;
        switch (c.client.dele(fetched->number)) {
        case Pop3Client::Result::Ok:
            c.deleted << fetched->key;
            break;
        case Pop3Client::Result::Refused:
            break;
        default:
            c.broken = true;
            break;
        }
    }
}

void TMyThread2::WalkMessagePart(GMimeObject *part) {
    if (m_walker)
        m_walker->walkPart(part);
}

void TMyThread2::reportNotWritten(const Connection &c, const QString &key, const FileError &why) {
    status(c, QStringLiteral(": ") + why.text());
    (void)ErrorLog::append(c.prefix() +
                           QStringLiteral(": the message %1 cannot be written down: %2").arg(key, why.text()));
    if (c.hooks.showMessageSaveError &&
        firstTime(QStringLiteral("notice ") + QString::number(c.account.aa) + QLatin1Char(' ') + key))
        post(c.hooks, [h = c.hooks.showMessageSaveError, why] { h(why); });
}

void TMyThread2::logStoreFailure(const Connection &c, const QString &key, const QString &error, Fetched &fetched) {
    if (firstTime(QStringLiteral("log ") + QString::number(c.account.aa) + QLatin1Char(' ') + key)) {
        QFile raw(fetched.spool->fileName());
        const QByteArray bytes = raw.open(QIODevice::ReadOnly) ? raw.readAll() : QByteArray();
        raw.close();
        fetched.spool.reset();
        // Where the full text does not fit (the disk is full), the reason alone still does.
        if (!ErrorLog::append(error.toUtf8() + "\r\nThe full message text:\r\n" + bytes))
            (void)ErrorLog::append(error + QStringLiteral(" (the message %1 of \"%2\"; its full text cannot be logged)")
                                               .arg(key, c.account.accountName));
    } else {
        (void)ErrorLog::append(error +
                               QStringLiteral(" (the message %1 of \"%2\" again; its full text is logged above)")
                                   .arg(key, c.account.accountName));
    }
}

void TMyThread2::closeConnection(Connection &c) {
    status(c, QStringLiteral(": Disconnecting from mail-server"));
    if (c.broken) {
        if (const MailFailure failure = c.socketFailure(); failure.isFailure())
            connectionFailed(c, failure.text(), failure.logText());
    } else if (c.client.quit()) {
        setStatusText(QStringLiteral("OK"));
        // The server removes the messages marked by DELE at QUIT: only now are they gone from it.
        if (!c.deleted.isEmpty()) {
            try {
                ReceivedStore::markDeletedFromServer(m_connectionName, c.account.aa, c.deleted);
            } catch (const DbError &e) {
                (void)ErrorLog::append(c.prefix() + QStringLiteral(": DELETED_FROM_SRVR cannot be set: ") +
                                       e.message());
            }
        }
    }
    c.client.socket().abort();
    // A connection that did its work: the account's next failure is logged, even one like the last.
    if (!c.failed)
        m_loggedFailures.remove(c.account.aa);
    if (c.hooks.hideProgress)
        post(c.hooks, c.hooks.hideProgress);
    if (c.processed >= 1) {
        const QString text = QString::number(c.processed) + QStringLiteral(" new e-mail messages are received");
        if (c.hooks.showBalloon)
            post(c.hooks, [h = c.hooks.showBalloon, text] { h(text); });
        if (c.hooks.playSound)
            post(c.hooks, [h = c.hooks.playSound] { h(Paths::programFile(QStringLiteral("notify.wav"))); });
    }
    m_byteTotal = 0;
}

void TMyThread2::SocketStatus(int reason, const QString &value) {
    if (m_byteTotal == 0)
        return;
    if (reason == ReasonConnect) {
        m_bytesReceived = 0;
        return;
    }
    if (reason != ReasonReadCount)
        return;
    bool ok = false;
    const qint64 bytes = value.toLongLong(&ok);
    m_bytesReceived += ok && bytes > 0 ? bytes : 0;
    const int percent = int(std::min<qint64>(100, m_bytesReceived * 100 / m_byteTotal));
    m_percent = percent;
    const int message = m_messageNumber;
    if (percent == m_shownPercent && message == m_shownMessage)
        return;
    m_shownPercent = percent;
    m_shownMessage = message;
    if (m_hooks.updateProgress)
        post(m_hooks, [h = m_hooks.updateProgress, message, count = int(m_messageCount), percent] {
            h(message, count, percent);
        });
}
