/*
 * Runs the folder commands on MAILFOLDERS and EMAILS. Each command opens a TransactionScope and
 * reads the folder rows with readFolders inside it, so its checks and its statements see the same
 * rows. The helpers in the unnamed namespace check the request and throw FolderRefused. The
 * command's bound statements run next, and commit comes only after the last of them. Names are
 * matched exactly by rowNamed, and by MailFolders::sameName where the tree's rule applies (the
 * parent lookup in subtree and the Outgoing check).
 */
#include "mail/folderops.h"

#include "app/localization.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/keyblock.h"
#include "mail/mailfolders.h"
#include "mail/mailtables.h"

#include <algorithm>

namespace FolderOps {

namespace {

using MailFolders::sameName;

// The names nameFault checks a new name against, in the rows' AA order.
QStringList namesOf(const QList<FolderRow> &rows) {
    QStringList names;
    for (const FolderRow &r : rows)
        names << r.name;
    return names;
}

// Exact, case-sensitive comparison; gives the first row of that name or null. The pointer points
// into `rows`, so it is valid only while that list lives.
const FolderRow *rowNamed(const QList<FolderRow> &rows, const QString &name) {
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](const FolderRow &r) { return r.name == name; });
    return it == rows.cend() ? nullptr : &*it;
}

// The user's own folders only: the root and the six fixed folders are neither renamed, moved nor deleted.
const FolderRow &userFolder(const QList<FolderRow> &rows, const QString &name) {
    // A missing name is refused before the fixed-folder check; the reference returned points into
    // `rows`.
    const FolderRow *row = rowNamed(rows, name);
    if (!row)
        throw FolderRefused(QStringLiteral("There is no folder \"%1\".").arg(name));
    if (row->aa < MailFolders::FixedFolderCount)
        throw FolderRefused(QStringLiteral("The folder \"%1\" is one of the fixed folders.").arg(name));
    return *row;
}

// `own` is the folder's current name on a rename and is handed to nameFault with the other names;
// it is empty for a new folder.
void refuseFaultyName(const QList<FolderRow> &rows, const QString &name, const QString &own = QString()) {
    const MailFolders::NameFault fault = MailFolders::nameFault(name, namesOf(rows), own);
    if (fault != MailFolders::NameFault::None)
        throw FolderRefused(MailFolders::faultText(fault));
}

} // namespace

FolderRefused::FolderRefused(const QString &message) : std::runtime_error(message.toStdString()) {}

QList<FolderRow> readFolders(const QString &connectionName) {
    Dataset rows(QStringLiteral("FolderRows"), connectionName);
    rows.setSql(QStringLiteral("SELECT AA, FLDRNAME, PARENTFLDR FROM MAILFOLDERS ORDER BY AA"));
    rows.open();
    QList<FolderRow> folders;
    // isEmpty guards the first() call, so an empty table gives an empty list.
    for (rows.first(); !rows.isEmpty() && !rows.eof(); rows.next())
        folders.append({rows.asInt(QStringLiteral("AA")), rows.text(QStringLiteral("FLDRNAME")),
                        rows.text(QStringLiteral("PARENTFLDR"))});
    rows.close();
    return folders;
}

QStringList subtree(const QList<FolderRow> &rows, const QString &name) {
    QStringList names;
    const FolderRow *top = rowNamed(rows, name);
    if (!top)
        return names;
    names << top->name;
    // A parent's row comes before its children's, so one pass in AA order finds every level; a child hangs under
    // the parent that the tree finds for its PARENTFLDR (the first node of that name, as sameName compares).
    const FolderRow *root = rows.isEmpty() ? nullptr : &rows.first();
    for (const FolderRow &row : rows) {
        // Rows up to the top's AA cannot be below it, because parents come first, and the root is
        // never a child. Example: A (AA 10, under the root), B (11, under A), C (12, under B); the
        // subtree of A gives A, then B because A is listed, then C because B is.
        if (row.aa <= top->aa || &row == root)
            continue;
        const auto parent = std::find_if(rows.cbegin(), rows.cend(),
                                         [&](const FolderRow &r) { return sameName(r.name, row.parent); });
        if (parent != rows.cend() && names.contains(parent->name))
            names << row.name;
    }
    return names;
}

qint64 createFolder(const QString &connectionName, const QString &name, const QString &parent) {
    TransactionScope transaction(connectionName);
    const QList<FolderRow> rows = readFolders(connectionName);
    refuseFaultyName(rows, name);
    // The parent must match a row exactly (rowNamed), not only as sameName compares.
    if (!rowNamed(rows, parent))
        throw FolderRefused(QStringLiteral("There is no folder \"%1\".").arg(parent));
    const qint64 aa = Db::insertReturning(connectionName,
                                          QStringLiteral("INSERT INTO MAILFOLDERS (FLDRNAME, PARENTFLDR) "
                                                         "VALUES (:NAME, :PARENT) RETURNING AA"),
                                          {{QStringLiteral("NAME"), name}, {QStringLiteral("PARENT"), parent}})
                          .toLongLong();
    transaction.commit();
    return aa;
}

void renameFolder(const QString &connectionName, const QString &from, const QString &to) {
    // Returns before the transaction and the checks, so the same name again changes nothing, for
    // any folder.
    if (from == to)
        return;
    TransactionScope transaction(connectionName);
    const QList<FolderRow> rows = readFolders(connectionName);
    const FolderRow &folder = userFolder(rows, from);
    refuseFaultyName(rows, to, from);
    const QVariantMap values{
        {QStringLiteral("AA"), folder.aa}, {QStringLiteral("FROM"), from}, {QStringLiteral("TO"), to}};
    // The folder's own row changes by AA; its children's PARENTFLDR and its messages' FOLDER
    // change by the old name. All three statements are committed together.
    Db::exec(connectionName, QStringLiteral("UPDATE MAILFOLDERS SET FLDRNAME = :TO WHERE AA = :AA"), values);
    Db::exec(connectionName, QStringLiteral("UPDATE MAILFOLDERS SET PARENTFLDR = :TO WHERE PARENTFLDR = :FROM"),
             values);
    Db::exec(connectionName, QStringLiteral("UPDATE EMAILS SET FOLDER = :TO WHERE FOLDER = :FROM"), values);
    transaction.commit();
}

void moveFolderToTrash(const QString &connectionName, const QString &name) {
    TransactionScope transaction(connectionName);
    const QList<FolderRow> rows = readFolders(connectionName);
    const FolderRow &folder = userFolder(rows, name);
    // Only the folder's own PARENTFLDR changes. Its sub-folders still name it as parent and its
    // messages keep their FOLDER, so both move with it.
    Db::exec(connectionName, QStringLiteral("UPDATE MAILFOLDERS SET PARENTFLDR = :TRASH WHERE AA = :AA"),
             {{QStringLiteral("TRASH"), MailFolders::fixedName(MailFolders::Trash)}, {QStringLiteral("AA"), folder.aa}});
    transaction.commit();
}

int deleteFolder(const QString &connectionName, const QString &name) {
    TransactionScope transaction(connectionName);
    const QList<FolderRow> rows = readFolders(connectionName);
    (void)userFolder(rows, name);
    int blanked = 0;
    // The folder comes first and parents come before children; each folder is blanked, then its
    // MAILFOLDERS row is deleted by name, and blankFolder's counts are summed into the return
    // value.
    for (const QString &folder : subtree(rows, name)) {
        blanked += MailTables::blankFolder(connectionName, folder, MailTables::Folder::Clear);
        Db::exec(connectionName, QStringLiteral("DELETE FROM MAILFOLDERS WHERE FLDRNAME = :NAME"),
                 {{QStringLiteral("NAME"), folder}});
    }
    transaction.commit();
    return blanked;
}

int moveMessages(const QString &connectionName, const QList<qint64> &msgaas, const QString &folder) {
    TransactionScope transaction(connectionName);
    // Outgoing is compared as the tree compares names. Any given message with a non-empty UIDL
    // refuses the whole move before a row changes.
    if (sameName(folder, MailFolders::fixedName(MailFolders::Outgoing))) {
        const int received =
            KeyBlock::reading(connectionName, {}, QStringLiteral("RECEIVED INTEGER"),
                              QStringLiteral("FOR SELECT 1 FROM EMAILS WHERE MSGAA = :K AND UIDL IS NOT NULL "
                                             "AND UIDL <> '' INTO :RECEIVED DO SUSPEND;"))
                .run(msgaas);
        if (received > 0)
            throw FolderRefused(L10n::str(L10n::Key::pagecontrol1tabsheet4movetooutgoingrefused));
    }
    // The target folder is bound once for every key; the number the block counts is returned as
    // the rows moved.
    const int moved = KeyBlock::counting(connectionName, {QStringLiteral("TO_FOLDER TYPE OF COLUMN EMAILS.FOLDER")},
                                         QStringLiteral("UPDATE EMAILS SET FOLDER = :TO_FOLDER WHERE MSGAA = :K;"))
                          .run(msgaas, {folder});
    transaction.commit();
    return moved;
}

QHash<QString, int> unreadCounts(const QString &connectionName) {
    Dataset counts(QStringLiteral("UnreadCounts"), connectionName);
    // The narrow rows the database keeps for the unread messages (EMAILS_UNREAD): the count does not visit
    // the messages' own rows, which hold their bodies.
    counts.setSql(QStringLiteral("SELECT FOLDER, COUNT(*) FROM EMAILS_UNREAD GROUP BY FOLDER"));
    counts.open();
    QHash<QString, int> result;
    // Messages without a FOLDER form a null group, which is left out of the map.
    for (int row = 0; row < counts.recordCount(); ++row)
        if (!counts.valueAt(row, 0).isNull())
            result.insert(counts.valueAt(row, 0).toString(), counts.valueAt(row, 1).toInt());
    counts.close();
    return result;
}

} // namespace FolderOps
