/*
 * Runs the database and file steps of the tray Exit on a dataset the caller supplies. Each query
 * function closes the dataset, replaces its SQL and parameters, opens it, reads it and closes it
 * again, so it is always left closed with new SQL. expiredMessageLines first counts the limited
 * accounts with a separate scalar query on the same connection, and skips the join when that count
 * is zero.
 */
#include "calls/trayexit.h"

#include "data/dataset.h"

#include <QDir>
#include <QFile>

namespace TrayExit {

bool trashHasMessages(Dataset &query, const QString &trashFolder) {
    query.close();
    query.setSql(QStringLiteral("SELECT MSGAA FROM EMAILS WHERE FOLDER = :F AND MSGID IS NOT NULL"));
    query.setParam(QStringLiteral("F"), trashFolder);
    query.open();
    // Only emptiness matters here; no row is read.
    const bool any = !query.isEmpty();
    query.close();
    return any;
}

QStringList expiredMessageLines(Dataset &query, const QDateTime &now) {
    QStringList lines;
    const QVariant limited = Db::scalar(query.connectionName(),
                                        QStringLiteral("SELECT COUNT(*) FROM MAIL_ACC_DET WHERE DEL_AFTER_DAYS > 0"));
    // No account has a limit, so the longer join is never run.
    if (limited.toLongLong() == 0)
        return lines;
    // The age is the timestamp difference in days (23:59 to 00:01 is not a day); the present is taken to the minute.
    query.close();
    query.setSql(QStringLiteral(
        "SELECT EMAILS.ACC_AA, EMAILS.UIDL FROM EMAILS JOIN MAIL_ACC_DET ON MAIL_ACC_DET.AA = EMAILS.ACC_AA "
        "WHERE MAIL_ACC_DET.DEL_AFTER_DAYS > 0 AND EMAILS.DELETED_FROM_SRVR = 0 "
        "AND CAST(:NOW AS TIMESTAMP) - EMAILS.IMEROM >= MAIL_ACC_DET.DEL_AFTER_DAYS ORDER BY EMAILS.ACC_AA"));
    QDateTime minute = now;
    // Seconds and milliseconds are dropped: 14:37:52.600 becomes 14:37:00.
    minute.setTime(QTime(now.time().hour(), now.time().minute()));
    query.setParam(QStringLiteral("NOW"), minute);
    query.open();
    qint64 previous = 0;
    bool first = true;
    // The dataset's rows are numbered from 1, so the loop runs from 1 to recordCount inclusive.
    for (int row = 1; row <= query.recordCount(); ++row) {
        query.moveTo(row);
        const qint64 account = query.asInt(QStringLiteral("ACC_AA"));
        // Accounts 3, 3, 5 give "ACCOUNT_NUMBER:3", two UIDLs, "ACCOUNT_NUMBER:5", one UIDL. The
        // first flag makes the header appear even for an account key of 0, which would otherwise
        // match the starting value of previous.
        if (first || account != previous)
            lines << QStringLiteral("ACCOUNT_NUMBER:") + QString::number(account);
        lines << query.text(QStringLiteral("UIDL"));
        previous = account;
        first = false;
    }
    query.close();
    return lines;
}

int removeFiles(const QString &folder, const std::function<void(const QString &fileName)> &onFailure) {
    int failed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // A real folder is skipped, but a link is removed itself, whatever it points to.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        if (!QFile::remove(entry.absoluteFilePath())) {
            ++failed;
            // A failure is counted and reported, and the loop goes on with the remaining files.
            if (onFailure)
                onFailure(entry.fileName());
        }
    }
    return failed;
}

} // namespace TrayExit
