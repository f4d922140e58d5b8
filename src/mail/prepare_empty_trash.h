#pragma once
// TMyThread5: the Trash thread. Asked to wipe, it blanks every message of the Trash (the message's columns
// emptied, its files deleted, the row and its key kept) in one transaction; then it queues for deletion on
// their servers the blanked Trash messages of the accounts that ask for it (DEL_AFTER_TRASH_DEL), still on
// their server, and has the main window start the server-deletion thread. One run, then it ends.
//
// Like the deletion thread it also runs after an exit has begun: the call that starts the deletion thread is
// then refused, and the main window's end handler starts it instead.

#include "mail/delemails.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <functional>

struct TrashHooks {
    // The object the hooks belong to: once it is gone they are skipped.
    QPointer<QObject> context{QCoreApplication::instance()};
    // Synchronized, once lines were queued: the status text given, and a deletion thread started unless one runs.
    std::function<void(const QString &status)> deletionsQueued;
};

class TMyThread5 : public TThreadBase {
    Q_OBJECT
public:
    static void setHooks(TrashHooks hooks);

    // wipe: the wipe request as the starter handed it over (1 from "Empty Trash" and the tray's Exit, 0 at
    // start-up, where the run only queues).
    TMyThread5(bool wipe, Delemails::WorkList work, QObject *parent = nullptr);
    ~TMyThread5() override;

    // The keys this run queued (for the tests).
    int queued() const { return m_queued; }

    // The queue of one Trash: the (account, key) rows of the blanked messages in folder `trash` whose account
    // asks for deletion on its server and that are still there, ordered by account. Throws DbError.
    [[nodiscard]] static QList<std::pair<qint64, QString>> rowsToDelete(const QString &connectionName,
                                                                        const QString &trash);
    // Whether rowsToDelete() would give any row (one indexed look). Throws DbError.
    [[nodiscard]] static bool hasRowsToDelete(const QString &connectionName, const QString &trash);
    bool wipes() const { return m_wipe; }

protected:
    void Execute() override;

private:
    bool m_wipe;
    Delemails::WorkList m_work;
    TrashHooks m_hooks;
    std::atomic<int> m_queued{0};
};
