/*
 * Does the window-free database and file work behind the mail page's commands: deleting messages
 * to or inside the Trash and collecting their server deletions, setting the read flag, reading an
 * attached file's stored content and writing it for opening or saving, and rewriting a preview
 * page's charset. It also builds the progress texts, the mail timer's tag and the account entries
 * of the check-and-send submenus. Database work uses the connection the caller names, and
 * attachedFile throws DbError on a failed query. The file helpers return an empty, false or
 * missing result on failure, with a reason in error where one is given.
 */
#include "mail/mailpagecommands.h"

#include "data/database.h"
#include "data/keyblock.h"
#include "mail/accountstore.h"
#include "mail/delemails.h"
#include "mail/folderops.h"
#include "mail/mailfolders.h"
#include "mail/mailtables.h"
#include "mail/previewfiles.h"
#include "mail/previewpage.h"
#include "platform/atomicfile.h"
#include "platform/safefilename.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace MailPageCommands {

namespace {

// Example: ("Receiving", 3, 10, 30) gives "Receiving 3 from 10: 30%".
QString progressText(const char *verb, int message, int count, int percent) {
    return QStringLiteral("%1 %2 from %3: %4%").arg(QLatin1String(verb)).arg(message).arg(count).arg(percent);
}

} // namespace

// Outside the Trash the messages are only moved into the Trash folder, found by its fixed name,
// and no server deletions arise. Inside it, one transaction reads the server copies, blanks the
// rows while keeping their folder and commits; the copies are grouped into server deletion lines
// only after the commit.
Deleted deleteMessages(const QString &connectionName, const QList<qint64> &msgaas, bool insideTrash) {
    Deleted deleted;
    if (!insideTrash) {
        deleted.rows = FolderOps::moveMessages(connectionName, msgaas, MailFolders::fixedName(MailFolders::Trash));
        return deleted;
    }

    TransactionScope transaction(connectionName);
    // The server copies are read before the rows lose their keys.
    QList<std::pair<qint64, QString>> copies; // (account, key)
    // A copy is read only when its account asks for server deletion after a Trash delete
    // (DEL_AFTER_TRASH_DEL '1'), the message has a non-empty UIDL and a MSGID, and it is not
    // marked deleted from the server; each key is bound as :K.
    KeyBlock::reading(connectionName, {},
                      QStringLiteral("ACC_AA TYPE OF COLUMN EMAILS.ACC_AA, UIDL TYPE OF COLUMN EMAILS.UIDL"),
                      QStringLiteral("FOR SELECT E.ACC_AA, E.UIDL FROM EMAILS E JOIN MAIL_ACC_DET D ON D.AA = E.ACC_AA "
                                     "WHERE D.DEL_AFTER_TRASH_DEL = '1' AND E.UIDL IS NOT NULL AND E.UIDL <> '' "
                                     "AND COALESCE(E.DELETED_FROM_SRVR, 0) = 0 AND E.MSGID IS NOT NULL "
                                     "AND E.MSGAA = :K INTO :ACC_AA, :UIDL DO SUSPEND;"))
        .run(msgaas, {}, [&copies](const QSqlQuery &row) {
            copies.append({row.value(0).toLongLong(), row.value(1).toString()});
        });
    // A stable sort groups the copies by account while keeping each account's keys in the order
    // they were read, and groupLines receives them in that order.
    std::stable_sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    deleted.rows = MailTables::blankMessages(connectionName, msgaas, MailTables::Folder::Keep);
    transaction.commit();
    deleted.serverDeletions = Delemails::groupLines(copies);
    return deleted;
}

// Writes the text flag for read or unread into ISREAD for each key and returns KeyBlock's count.
int setRead(const QString &connectionName, const QList<qint64> &msgaas, bool read) {
    return KeyBlock::counting(connectionName, {QStringLiteral("FLAG TYPE OF COLUMN EMAILS.ISREAD")},
                              QStringLiteral("UPDATE EMAILS SET ISREAD = :FLAG WHERE MSGAA = :K;"))
        .run(msgaas, {MailTables::textFlag(read)});
}

// Returns the first matching content: the attachment must not be inline, must have exactly this
// stored name, and its message must still have a MSGID. No match gives no value; a failed prepare
// or exec throws DbError.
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

// Cuts at the first " (-": "report.pdf (-1)" gives "report.pdf"; a caption without it is returned
// whole.
QString storedNameOf(const QString &caption) {
    const qsizetype end = caption.indexOf(QLatin1String(" (-"));
    return end < 0 ? caption : caption.left(end);
}

// True when any of three guesses (by extension only, by content only, or by both) is or inherits
// one of the listed types, so subtypes of a listed type count as well.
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

// The scratch name for the stored name, with the two other arguments left empty.
QString fileNameFor(const QString &storedName) {
    return PreviewFiles::scratchName(storedName, {}, {});
}

// Creates the folder and limits it to its owner, joins a file name made from the stored name, and
// writes a new file; each failure leaves a reason in error and returns an empty path. An empty
// join means the stored name gave no usable file name.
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

// Writes through AtomicFile with shared access; the failure text shows the path with native
// separators.
bool saveTo(const QString &path, const QByteArray &content, QString *error) {
    FileError notWritten;
    if (AtomicFile::write(path, content, &notWritten, AtomicFile::Access::Shared))
        return true;
    *error = QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(path), notWritten.reason);
    return false;
}

// Rewrites the page with the charset named in entry and returns that name. A page that cannot be
// opened, or that withCharset cannot change, gives no value without setting error; error is passed
// only to the write.
std::optional<QString> setPageCharset(const QString &pagePath, const QString &entry, QString *error) {
    QFile file(pagePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = PreviewPage::charsetNameOf(entry);
    const std::optional<QByteArray> page = PreviewPage::withCharset(file.readAll(), name);
    // Closed before writeNewFile writes the same path.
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

// 2 when both exist, 1 with receiving only, 3 with sending only, 0 with neither.
int mailTimerTag(bool receivingExists, bool sendingExists) {
    if (receivingExists && sendingExists)
        return 2;
    if (receivingExists)
        return 1;
    return sendingExists ? 3 : 0;
}

// Each entry gets the object name "account" + index + suffix (index 2, suffix "_send":
// "account2_send") and the account's aa. Ampersands are doubled so that "A&B" shows as written
// instead of marking B as the menu shortcut.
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
