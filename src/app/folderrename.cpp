/*
 * Renames the fixed mail folders in one transaction. Rows are read in AA order. User folders that
 * hold the new name of a fixed folder whose name changes move first, to free numbered names, and
 * then the fixed rows move. A move sets the row's name by its AA, then re-points its children and
 * messages by the old name.
 */
#include "app/folderrename.h"

#include "app/localization.h"
#include "data/database.h"
#include "data/dataset.h"
#include "mail/mailfolders.h"
#include "platform/mailpause.h"

#include <algorithm>

namespace FolderRename {

namespace {

struct Folder {
    int aa;
    QString name;
};

// AA 0 to 6 are the fixed folders; a negative AA counts as a user folder too.
bool isFixed(int aa) {
    return aa >= 0 && aa < FixedFolderCount;
}

QList<Folder> readFolders(const QString &connectionName) {
    Dataset rows(QStringLiteral("FolderRenameRows"), connectionName);
    rows.setSql(QStringLiteral("SELECT AA, FLDRNAME FROM MAILFOLDERS ORDER BY AA"));
    rows.open();
    QList<Folder> folders;
    // The isEmpty test skips reading an empty result.
    for (rows.first(); !rows.isEmpty() && !rows.eof(); rows.next())
        folders.append({int(rows.asInt(QStringLiteral("AA"))), rows.text(QStringLiteral("FLDRNAME"))});
    rows.close();
    return folders;
}

// The folder's row takes the new name; its sub-folders and messages follow by the old one.
void moveFolder(const QString &connectionName, const Renamed &r) {
    const QVariantMap values{
        {QStringLiteral("AA"), r.aa}, {QStringLiteral("FROM"), r.from}, {QStringLiteral("TO"), r.to}};
    Db::exec(connectionName, QStringLiteral("UPDATE MAILFOLDERS SET FLDRNAME = :TO WHERE AA = :AA"), values);
    Db::exec(connectionName, QStringLiteral("UPDATE MAILFOLDERS SET PARENTFLDR = :TO WHERE PARENTFLDR = :FROM"),
             values);
    Db::exec(connectionName, QStringLiteral("UPDATE EMAILS SET FOLDER = :TO WHERE FOLDER = :FROM"), values);
}

} // namespace

Names currentNames() {
    Names names;
    for (int i = 0; i < FixedFolderCount; ++i)
        names[i] = L10n::str(L10n::FixedFolderKeys[i]);
    return names;
}

bool sameFolderName(const QString &a, const QString &b) {
    return MailFolders::sameName(a, b);
}

QString freeName(const QString &name, const QList<QString> &taken) {
    // Counts up from 2 without a bound: with "Notes" and "notes 2" taken, "Notes" gets "Notes 3",
    // because the comparison ignores the case of a to z.
    for (int n = 2;; ++n) {
        const QString candidate = name + QLatin1Char(' ') + QString::number(n);
        if (std::none_of(taken.cbegin(), taken.cend(), [&](const QString &t) { return sameFolderName(t, candidate); }))
            return candidate;
    }
}

Result renameFixedFolders(const QString &connectionName, const Names &newNames) {
    // The transaction is declared after the pause, so on return or on a throw it ends before the
    // pause is let go.
    MailPause::FolderRename pause;
    Transaction transaction(connectionName);
    QList<Folder> folders = readFolders(connectionName);

    QList<Renamed> fixed;
    for (const Folder &f : folders)
        if (isFixed(f.aa) && f.name != newNames[f.aa])
            fixed.append({f.aa, f.name, newNames[f.aa]});

    // Every user folder in the way steps aside before any fixed folder moves: afterwards the new names are
    // in use and a user folder's sub-folders could no longer be told from a fixed folder's.
    QList<QString> taken;
    // Taken holds today's names and the new fixed names, so a free name clashes with no folder now
    // and none after the fixed moves.
    for (const Folder &f : folders)
        taken.append(f.name);
    for (const QString &name : newNames)
        taken.append(name);
    Result result;
    for (Folder &f : folders) {
        if (isFixed(f.aa))
            continue;
        const bool inTheWay =
            std::any_of(fixed.cbegin(), fixed.cend(), [&](const Renamed &r) { return sameFolderName(f.name, r.to); });
        if (!inTheWay)
            continue;
        const Renamed r{f.aa, f.name, freeName(f.name, taken)};
        moveFolder(connectionName, r);
        taken.append(r.to);
        f.name = r.to;
        result.userFolders.append(r);
    }

    for (const Renamed &r : fixed)
        moveFolder(connectionName, r);
    // The result is filled only after the commit, so a DbError from any update gives the caller no
    // lists.
    transaction.commit();
    result.fixedFolders = fixed;
    return result;
}

} // namespace FolderRename
