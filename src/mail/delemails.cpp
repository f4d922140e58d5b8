#include "mail/delemails.h"

#include "data/database.h"
#include "data/dataset.h"
#include "mail/accountstore.h"
#include "mail/pop3client.h"
#include "mail/uidlkeys.h"
#include "platform/errorlog.h"
#include "platform/queuedcall.h"
#include "platform/sharedhooks.h"

#include <QMutexLocker>
#include <QSet>

#include <algorithm>

namespace Delemails {

void WorkList::append(const QStringList &more) const {
    QMutexLocker guard(lock);
    lines() << more;
}

std::optional<QString> WorkList::takeFirst() const {
    QMutexLocker guard(lock);
    QStringList &list = lines();
    if (list.isEmpty())
        return std::nullopt;
    return list.takeFirst();
}

bool WorkList::isEmpty() const {
    QMutexLocker guard(lock);
    return lines().isEmpty();
}

QStringList groupLines(const QList<std::pair<qint64, QString>> &rows) {
    QStringList lines;
    std::optional<qint64> previous;
    for (const auto &[account, key] : rows) {
        if (previous != account)
            lines << QLatin1String(HeaderPrefix) + QString::number(account);
        lines << key;
        previous = account;
    }
    return lines;
}

LineKind kindOf(const QString &line, qint64 *account) {
    if (line.isEmpty())
        return LineKind::Empty;
    const QLatin1String prefix(HeaderPrefix);
    // The key rule never makes a key that starts so: it starts with "UID" or with the message number.
    if (line.section(QLatin1Char(':'), 0, 0) != prefix.chopped(1))
        return LineKind::Key;
    const QStringView digits = QStringView(line).mid(prefix.size());
    const bool allDigits = !digits.isEmpty() && line.startsWith(prefix) &&
                           std::all_of(digits.begin(), digits.end(),
                                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    bool ok = false;
    const qint64 number = allDigits ? digits.toLongLong(&ok) : 0;
    if (!ok)
        return LineKind::BadHeader;
    if (account)
        *account = number;
    return LineKind::Header;
}

} // namespace Delemails

namespace {

// Made at first use, once the application exists (the hooks' context defaults to it).
SharedHooks<DeletionHooks> &sharedHooks() {
    static SharedHooks<DeletionHooks> hooks;
    return hooks;
}

std::atomic<int> loginWait{TMyThread4::DefaultLoginWaitMs};
std::atomic<int> readTimeoutMs{MailSocket::DefaultTimeoutMs};

} // namespace

// One run of keys of one account on its server.
struct TMyThread4::Group {
    bool active = false; // a header started it
    qint64 account = 0;
    bool loggedIn = false; // logged in with a usable listing: its keys are looked up
    std::unique_ptr<Pop3Client> client;
    UidlKeys::Listing listing;
    QList<std::pair<int, QString>> remembered; // message number and key, in list order
    QSet<int> numbers;
};

void TMyThread4::setHooks(DeletionHooks hooks) {
    sharedHooks().set(std::move(hooks));
}

void TMyThread4::setLoginWaitMs(int ms) {
    loginWait = ms;
}
int TMyThread4::loginWaitMs() {
    return loginWait;
}
void TMyThread4::setReadTimeout(int ms) {
    readTimeoutMs = ms;
}

TMyThread4::TMyThread4(Delemails::WorkList work, QObject *parent)
    : TThreadBase(parent), m_work(std::move(work)), m_hooks(sharedHooks().current()) {}

TMyThread4::~TMyThread4() {
    stopAndWait();
}

void TMyThread4::post(std::function<void()> fn) const {
    Threads::post(m_hooks.context, std::move(fn));
}

void TMyThread4::status(const QString &text) const {
    if (m_hooks.setStatus)
        post([h = m_hooks.setStatus, text] { h(text); });
}

void TMyThread4::Execute() {
    if (!m_work.isValid())
        return;
    DbConnection connection;
    try {
        connection = DbConnection::unique(QStringLiteral("TMyThread4"));
    } catch (const DbError &e) {
        (void)ErrorLog::append(QStringLiteral("Deleting messages on the server: the database cannot be opened: ") +
                               e.message());
        return;
    }
    m_connectionName = connection.name();
    Group group;
    // Lines appended while a group is finished are taken too: the thread ends only once it finds none.
    while (!Terminated()) {
        const std::optional<QString> line = m_work.takeFirst();
        if (!line) {
            finishGroup(group);
            if (m_work.isEmpty())
                break;
            continue;
        }
        qint64 account = 0;
        switch (Delemails::kindOf(*line, &account)) {
        case Delemails::LineKind::Header:
            if (group.active && group.account == account)
                break; // a second producer's group of the same account: one group, one login
            finishGroup(group);
            startGroup(group, account);
            break;
        case Delemails::LineKind::BadHeader:
            // Whose keys follow is unknown: none of them is deleted anywhere.
            finishGroup(group);
            break;
        case Delemails::LineKind::Key:
            takeKey(group, *line);
            break;
        case Delemails::LineKind::Empty:
            break;
        }
    }
    if (group.client)
        group.client->socket().abort();
    status(QStringLiteral("Logged out"));
    if (m_hooks.refreshUnreadCounts)
        post(m_hooks.refreshUnreadCounts);
}

void TMyThread4::startGroup(Group &group, qint64 account) {
    group = Group();
    group.active = true;
    group.account = account;
    std::optional<MailAccount> details;
    try {
        details = AccountStore::read(m_connectionName, account);
    } catch (const DbError &e) {
        (void)ErrorLog::append(
            QStringLiteral("Deleting messages on the server: the account %1 cannot be read: ").arg(account) +
            e.message());
        return;
    }
    const int port = details ? details->pop3PortNumber() : 0;
    if (!details || port <= 0 || details->pop3Server.isEmpty() || details->pop3PasswordUnreadable)
        return;
    group.client = std::make_unique<Pop3Client>();
    MailSocket &socket = group.client->socket();
    socket.setTimeout(readTimeoutMs);
    // An exit under way does not stop the deletions it waits for; Terminate() does.
    socket.setStopCheck([this] { return Terminated(); });
    if (group.client->login({details->pop3Server, quint16(port), details->pop3Ssl, details->pop3User,
                             details->pop3Password}) != Pop3Client::Login::LoggedIn) {
        socket.abort();
        group.client.reset();
        return;
    }
    ++m_logins;
    status(QStringLiteral("Logged in with username: ") + details->pop3User);
    // The wait's own answer tells of the exit too, which must not cut it short: only a stop does.
    (void)sleepUnlessTerminated(loginWait);
    if (Terminated())
        return;
    QList<QByteArray> lines;
    switch (group.client->uidl(&lines)) {
    case Pop3Client::Result::Ok:
        group.listing = UidlKeys::Listing(lines);
        group.loggedIn = true;
        break;
    case Pop3Client::Result::Refused:
        break; // logged in, but nothing can be found: the group ends with QUIT alone
    default:
        socket.abort();
        group.client.reset();
        break;
    }
}

void TMyThread4::takeKey(Group &group, const QString &key) {
    if (!group.loggedIn)
        return;
    const int number = group.listing.numberOf(key);
    if (number <= 0 || group.numbers.contains(number))
        return;
    group.numbers.insert(number);
    group.remembered.append({number, key});
}

QHash<QString, TMyThread4::HeldRows> TMyThread4::rowsOf(const Group &group) {
    // One indexed read of the account's keys: cheaper than a look-up for each key.
    Dataset query(QStringLiteral("HeldKeys"), m_connectionName);
    query.setSql(QStringLiteral("SELECT UIDL, CASE WHEN MSGID IS NULL THEN 1 ELSE 0 END FROM EMAILS "
                                "WHERE ACC_AA = :ACC AND UIDL IS NOT NULL"));
    query.setParam(QStringLiteral("ACC"), group.account);
    query.open();
    QHash<QString, HeldRows> rows;
    rows.reserve(query.recordCount());
    for (int row = 0; row < query.recordCount(); ++row) {
        HeldRows &held = rows[query.valueAt(row, 0).toString()];
        (query.valueAt(row, 1).toInt() == 1 ? held.blanked : held.kept) = true;
    }
    return rows;
}

void TMyThread4::finishGroup(Group &group) {
    if (!group.client) {
        group = Group();
        return;
    }
    Pop3Client &client = *group.client;
    QStringList confirmed;
    bool broken = false;
    QHash<QString, HeldRows> rows;
    if (group.loggedIn && !group.remembered.isEmpty()) {
        try {
            rows = rowsOf(group);
        } catch (const DbError &e) {
            (void)ErrorLog::append(QStringLiteral("Deleting messages on the server: the keys cannot be read: ") +
                                   e.message());
        }
        // Only messages whose rows the account still holds are deleted.
        QList<int> numbers;
        QStringList keys;
        for (const auto &[number, key] : std::as_const(group.remembered)) {
            if (rows.contains(key)) {
                numbers << number;
                keys << key;
            }
        }
        const QList<Pop3Client::Result> results = client.dele(numbers);
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (results.at(i) == Pop3Client::Result::Ok)
                confirmed << keys.at(i);
            broken = broken || results.at(i) == Pop3Client::Result::Broken;
        }
    }
    // The server removes what DELE marked only when it accepts QUIT: only then are the rows changed.
    const bool quitAccepted = !broken && !Terminated() && client.quit();
    client.socket().abort();
    if (quitAccepted && !confirmed.isEmpty())
        storeConfirmed(group, confirmed, rows);
    group = Group();
}

void TMyThread4::storeConfirmed(const Group &group, const QStringList &keys, const QHash<QString, HeldRows> &rows) {
    // A blanked row is what is left of a message deleted from the Trash: it goes. A row that still holds its
    // message (one deleted on its server for its age) stays where it is, marked as gone from the server.
    try {
        Transaction transaction(m_connectionName);
        PreparedStatement remove(
            m_connectionName, QStringLiteral("DELETE FROM EMAILS WHERE UIDL = :K AND ACC_AA = :ACC AND MSGID IS NULL"));
        PreparedStatement flag(m_connectionName,
                               QStringLiteral("UPDATE EMAILS SET DELETED_FROM_SRVR = 1 WHERE UIDL = :K AND "
                                              "ACC_AA = :ACC AND MSGID IS NOT NULL"));
        for (const QString &key : keys) {
            const QVariantMap values{{QStringLiteral("K"), key}, {QStringLiteral("ACC"), group.account}};
            // The rows as they were read before DELE; each statement checks the row's state again.
            const HeldRows held = rows.value(key);
            if (held.blanked)
                (void)remove.exec(values);
            if (held.kept)
                (void)flag.exec(values);
        }
        transaction.commit();
        m_confirmed += int(keys.size());
    } catch (const DbError &e) {
        (void)ErrorLog::append(
            QStringLiteral("Deleting messages on the server: %1 messages deleted on the server of account %2 could "
                           "not be removed here: ")
                .arg(keys.size())
                .arg(group.account) +
            e.message());
    }
}
