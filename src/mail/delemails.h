#pragma once
// TMyThread4: the server-deletion thread. It takes the lines of the main window's work list (a header
// "ACCOUNT_NUMBER:<AA>" and then that account's message keys, group after group), logs in to each account's
// POP3 server once per run of its keys, deletes there the messages whose rows the account still holds, and once
// the server has confirmed the deletion at QUIT removes the blanked rows and flags the others as deleted on
// their server. It ends when it finds the list empty; the main window's handler takes it from there.
//
// The thread also runs after the program's exit has begun (the tray's Exit waits for it): it rests on no call
// synchronized with the main thread and on nothing that an exit refuses; only Terminate() ends it early.

#include "platform/threads.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Pop3Client;

namespace Delemails {

inline constexpr const char *HeaderPrefix = "ACCOUNT_NUMBER:";

// The work list as its producers and its consumer reach it: every reading, appending and removing of lines
// happens while `lock` is held, and `lines()` (called only then) gives the list, made when it is missing.
struct WorkList {
    QMutex *lock = nullptr;
    std::function<QStringList &()> lines;

    bool isValid() const { return lock && lines; }
    // Appends lines under the lock.
    void append(const QStringList &more) const;
    // The first line, removed under the lock; none when the list is empty.
    std::optional<QString> takeFirst() const;
    bool isEmpty() const;
};

// The lines of (account, key) rows ordered by account: a header whenever the account differs from the
// previous row's, then the row's key.
[[nodiscard]] QStringList groupLines(const QList<std::pair<qint64, QString>> &rows);

// What a work-list line is: a header "ACCOUNT_NUMBER:" + decimal digits (the account in *account), a key, an
// empty line, or a malformed header (text before the first ":" is "ACCOUNT_NUMBER", but not followed by
// digits alone).
enum class LineKind { Header, Key, Empty, BadHeader };
[[nodiscard]] LineKind kindOf(const QString &line, qint64 *account = nullptr);

} // namespace Delemails

// The main window's side of a deletion run. Each hook is queued to the main thread (dropped once an exit is
// under way or the context is gone); an empty hook is skipped.
struct DeletionHooks {
    QPointer<QObject> context{QCoreApplication::instance()};
    std::function<void(const QString &text)> setStatus; // panel 0 of the status bar
    std::function<void()> refreshUnreadCounts;          // TForm2::RefreshFolderUnreadCounts
};

class TMyThread4 : public TThreadBase {
    Q_OBJECT
public:
    static constexpr int DefaultLoginWaitMs = 5000;

    // Set by the main window; a thread takes the hooks of the moment it is made.
    static void setHooks(DeletionHooks hooks);
    // The wait after each login (tests and the benchmark set 0) and the time-out of a read from the server.
    static void setLoginWaitMs(int ms);
    static int loginWaitMs();
    static void setReadTimeout(int ms);

    explicit TMyThread4(Delemails::WorkList work, QObject *parent = nullptr);
    ~TMyThread4() override;

    // Logins made and messages removed from their servers in this run (for the tests and the benchmark).
    int logins() const { return m_logins; }
    int confirmed() const { return m_confirmed; }

protected:
    void Execute() override;

private:
    struct Group;
    void startGroup(Group &group, qint64 account);
    void takeKey(Group &group, const QString &key);
    void finishGroup(Group &group);
    // What rows of the account hold a key: blanked ones, ones that still hold their message, or both.
    struct HeldRows {
        bool blanked = false;
        bool kept = false;
    };
    QHash<QString, HeldRows> rowsOf(const Group &group);
    void storeConfirmed(const Group &group, const QStringList &keys, const QHash<QString, HeldRows> &rows);
    void post(std::function<void()> fn) const;
    void status(const QString &text) const;

    Delemails::WorkList m_work;
    DeletionHooks m_hooks;
    QString m_connectionName;
    std::atomic<int> m_logins{0};
    std::atomic<int> m_confirmed{0};
};
