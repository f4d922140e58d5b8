#include "mail/prepare_empty_trash.h"

#include "data/database.h"
#include "data/dataset.h"
#include "mail/mailfolders.h"
#include "mail/mailtables.h"
#include "platform/errorlog.h"
#include "platform/mailpause.h"
#include "platform/sharedhooks.h"


namespace {

// Made at first use, once the application exists (the hooks' context defaults to it).
SharedHooks<TrashHooks> &sharedHooks() {
    static SharedHooks<TrashHooks> hooks;
    return hooks;
}

} // namespace

void TMyThread5::setHooks(TrashHooks hooks) {
    sharedHooks().set(std::move(hooks));
}

TMyThread5::TMyThread5(bool wipe, Delemails::WorkList work, QObject *parent)
    : TThreadBase(parent), m_wipe(wipe), m_work(std::move(work)), m_hooks(sharedHooks().current()) {}

TMyThread5::~TMyThread5() {
    stopAndWait();
}

namespace {

// Only blanked rows: a message merely moved to the Trash is still the user's to read. A written message has
// neither a key nor the flag, so it is never taken.
const QString queuedRows = QStringLiteral(
    "FROM EMAILS E JOIN MAIL_ACC_DET D ON D.AA = E.ACC_AA "
    "WHERE E.FOLDER = :FOLDER AND E.MSGID IS NULL AND E.DELETED_FROM_SRVR = 0 AND D.DEL_AFTER_TRASH_DEL = '1' "
    "AND E.UIDL IS NOT NULL AND E.UIDL <> ''");

} // namespace

QList<std::pair<qint64, QString>> TMyThread5::rowsToDelete(const QString &connectionName, const QString &trash) {
    Dataset query(QStringLiteral("TrashToDelete"), connectionName);
    query.setSql(QStringLiteral("SELECT E.ACC_AA, E.UIDL ") + queuedRows +
                 QStringLiteral(" ORDER BY E.ACC_AA, E.MSGAA"));
    query.setParam(QStringLiteral("FOLDER"), trash);
    query.open();
    QList<std::pair<qint64, QString>> rows;
    rows.reserve(query.recordCount());
    for (int row = 0; row < query.recordCount(); ++row)
        rows.append({query.valueAt(row, 0).toLongLong(), query.valueAt(row, 1).toString()});
    return rows;
}

bool TMyThread5::hasRowsToDelete(const QString &connectionName, const QString &trash) {
    return !Db::scalar(connectionName, QStringLiteral("SELECT FIRST 1 E.MSGAA ") + queuedRows,
                       {{QStringLiteral("FOLDER"), trash}})
                .isNull();
}

void TMyThread5::Execute() {
    if (!m_work.isValid())
        return;
    int queued = 0;
    try {
        DbConnection connection = DbConnection::unique(QStringLiteral("TMyThread5"));
        // The Trash's name of the moment stays valid until its rows are written and read.
        MailPause::FolderUse folders;
        const QString trash = MailFolders::fixedName(MailFolders::Trash);
        if (m_wipe)
            (void)MailTables::blankFolder(connection.name(), trash, MailTables::Folder::Keep);
        const auto rows = rowsToDelete(connection.name(), trash);
        if (!rows.isEmpty()) {
            m_work.append(Delemails::groupLines(rows));
            queued = int(rows.size());
        }
    } catch (const DbError &e) {
        (void)ErrorLog::append(QStringLiteral("Emptying the Trash: ") + e.message());
    }
    m_queued = queued;
    if (queued > 0 && m_hooks.deletionsQueued)
        (void)Synchronize([this] {
            if (!m_hooks.context.isNull())
                m_hooks.deletionsQueued(QStringLiteral("Processing messages deleting from the server"));
        });
}
