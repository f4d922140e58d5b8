#include "mail/mailpagecommands.h"

#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/delemails.h"
#include "mail/mailfolders.h"
#include "mail/mailtables.h"
#include "mail/previewfiles.h"
#include "mail/previewpage.h"
#include "platform/safefilename.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace MailPageCommands {

namespace {

// One statement prepared once and run per key inside the caller's transaction: a long list of keys costs the
// database far more in an IN list than in as many runs of a prepared statement.
class PerKey {
public:
    PerKey(const QString &connectionName, const QString &sql) : m_query(Db::database(connectionName)) {
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            throw DbError(m_query.lastError());
    }
    // Binds the values in order, the key last; returns the rows changed.
    int run(const QVariantList &values, qint64 key) {
        int position = 0;
        for (const QVariant &value : values)
            m_query.bindValue(position++, value);
        m_query.bindValue(position, key);
        if (!m_query.exec())
            throw DbError(m_query.lastError());
        return m_query.numRowsAffected();
    }
    QSqlQuery &query() { return m_query; }

private:
    QSqlQuery m_query;
};

QString progressText(const char *verb, int message, int count, int percent) {
    return QStringLiteral("%1 %2 from %3: %4%").arg(QLatin1String(verb)).arg(message).arg(count).arg(percent);
}

} // namespace

Deleted deleteMessages(const QString &connectionName, const QList<qint64> &msgaas, bool insideTrash) {
    Deleted deleted;
    TransactionScope transaction(connectionName);
    if (!insideTrash) {
        PerKey move(connectionName, QStringLiteral("UPDATE EMAILS SET FOLDER = ? WHERE MSGAA = ?"));
        const QVariantList trash{MailFolders::fixedName(MailFolders::Trash)};
        for (qint64 key : msgaas)
            deleted.rows += move.run(trash, key);
        transaction.commit();
        return deleted;
    }

    // The server copies are read before the rows lose their keys.
    QList<std::pair<qint64, QString>> copies; // (account, key)
    PerKey onServer(connectionName,
                    QStringLiteral("SELECT E.ACC_AA, E.UIDL FROM EMAILS E JOIN MAIL_ACC_DET D ON D.AA = E.ACC_AA "
                                   "WHERE D.DEL_AFTER_TRASH_DEL = '1' AND E.UIDL IS NOT NULL AND E.UIDL <> '' "
                                   "AND COALESCE(E.DELETED_FROM_SRVR, 0) = 0 AND E.MSGID IS NOT NULL AND E.MSGAA = ?"));
    for (qint64 key : msgaas) {
        onServer.run({}, key);
        while (onServer.query().next())
            copies.append({onServer.query().value(0).toLongLong(), onServer.query().value(1).toString()});
        onServer.query().finish();
    }
    std::stable_sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QStringList blanked;
    for (const QString &column : MailTables::blankedColumns())
        blanked << column + QStringLiteral(" = NULL");
    PerKey files(connectionName, QStringLiteral("DELETE FROM ATTACHMENTS WHERE MSGAA = ?"));
    PerKey blank(connectionName,
                 QStringLiteral("UPDATE EMAILS SET %1 WHERE MSGAA = ?").arg(blanked.join(QStringLiteral(", "))));
    for (qint64 key : msgaas) {
        files.run({}, key);
        deleted.rows += blank.run({}, key);
    }
    transaction.commit();
    deleted.serverDeletions = Delemails::groupLines(copies);
    return deleted;
}

int setRead(const QString &connectionName, const QList<qint64> &msgaas, bool read) {
    TransactionScope transaction(connectionName);
    PerKey update(connectionName, QStringLiteral("UPDATE EMAILS SET ISREAD = ? WHERE MSGAA = ?"));
    const QVariantList flag{MailTables::textFlag(read)};
    int rows = 0;
    for (qint64 key : msgaas)
        rows += update.run(flag, key);
    transaction.commit();
    return rows;
}

std::optional<QByteArray> attachedFile(const QString &connectionName, qint64 msgaa, const QString &storedName) {
    QSqlQuery q(Db::database(connectionName));
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT FILECONTENT FROM ATTACHMENTS A JOIN EMAILS E ON E.MSGAA = A.MSGAA "
                                  "WHERE A.MSGAA = ? AND A.ISINLINE = 0 AND A.FILENAME = ? AND E.MSGID IS NOT NULL")))
        throw DbError(q.lastError());
    q.bindValue(0, msgaa);
    q.bindValue(1, storedName);
    if (!q.exec())
        throw DbError(q.lastError());
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

QString storedNameOf(const QString &caption) {
    const qsizetype end = caption.indexOf(QLatin1String(" (-"));
    return end < 0 ? caption : caption.left(end);
}

bool runsAsProgram(const QString &fileName, const QByteArray &content) {
    static const QStringList programTypes{QStringLiteral("application/x-desktop"),
                                          QStringLiteral("application/x-executable"),
                                          QStringLiteral("application/x-sharedlib"),
                                          QStringLiteral("application/x-pie-executable"),
                                          QStringLiteral("application/x-shellscript"),
                                          QStringLiteral("application/x-appimage"),
                                          QStringLiteral("application/vnd.appimage"),
                                          QStringLiteral("application/x-java-archive"),
                                          QStringLiteral("application/java-archive"),
                                          QStringLiteral("application/x-ms-dos-executable"),
                                          QStringLiteral("application/x-msdownload"),
                                          QStringLiteral("application/x-perl"),
                                          QStringLiteral("text/x-python"),
                                          QStringLiteral("text/x-python3"),
                                          QStringLiteral("application/x-executable-script")};
    const QMimeDatabase types;
    // Both what the name says and what the bytes say: either is what some desktop goes by.
    for (const QMimeType &type :
         {types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension), types.mimeTypeForData(content),
          types.mimeTypeForFileNameAndData(fileName, content)}) {
        for (const QString &program : programTypes)
            if (type.inherits(program))
                return true;
    }
    return false;
}

QString fileNameFor(const QString &storedName) {
    return PreviewFiles::scratchName(storedName, {}, {});
}

QString writeForOpening(const QString &folder, const QString &storedName, const QByteArray &content, QString *error) {
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return QString();
    }
    const QString path = SafeFileName::join(folder, fileNameFor(storedName));
    if (path.isEmpty()) {
        *error = QStringLiteral("Cannot write the file %1: not a file name").arg(storedName);
        return QString();
    }
    if (!PreviewFiles::writeNewFile(path, content, error))
        return QString();
    return path;
}

bool saveTo(const QString &path, const QByteArray &content, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

std::optional<QString> setPageCharset(const QString &pagePath, const QString &entry, QString *error) {
    QFile file(pagePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = PreviewPage::charsetNameOf(entry);
    const std::optional<QByteArray> page = PreviewPage::withCharset(file.readAll(), name);
    file.close();
    if (!page || !PreviewFiles::writeNewFile(pagePath, *page, error))
        return std::nullopt;
    return name;
}

QString receiveProgressText(int message, int count, int percent) {
    return progressText("Receiving", message, count, percent);
}

QString sendProgressText(int message, int count, int percent) {
    return progressText("Sending", message, count, percent);
}

int mailTimerTag(bool receivingExists, bool sendingExists) {
    if (receivingExists && sendingExists)
        return 2;
    if (receivingExists)
        return 1;
    return sendingExists ? 3 : 0;
}

QList<AccountEntry> accountEntries(const QList<MailAccount> &accounts, const QString &suffix) {
    QList<AccountEntry> entries;
    for (int i = 0; i < int(accounts.size()); ++i) {
        QString caption = accounts.at(i).accountName;
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        entries.append({QStringLiteral("account") + QString::number(i) + suffix, caption, accounts.at(i).aa});
    }
    return entries;
}

} // namespace MailPageCommands
