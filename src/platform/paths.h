#pragma once
// The program's folders: per-user data, all-users data and the program folder, read once per process.

#include <QString>

#include <functional>

class QIODevice;

namespace Paths {

// Roots as the environment gives them (no "Melvaro/" appended); empty when none can be found.
QString LocalAppDataDir();
QString CommonAppDataDir();

// "<LocalAppDataDir>/Melvaro/": database, settings, layouts, lists, error log, backups.
QString userDataDir();
// "<CommonAppDataDir>/Melvaro/": temp/, editor/, namedays.txt, a downloaded installer.
QString commonDataDir();
// The program folder with a trailing "/": initial/, langs/, Documentation/, firebird/, editor/, ...
QString programDir();

QString userFile(const QString &name);    // userDataDir() + name
QString commonFile(const QString &name);  // commonDataDir() + name
QString programFile(const QString &name); // programDir() + name

// Creates the data folders (mode 0700) and what an installation would have put into them, copying
// from the program folder; never overwrites an existing file.
bool ensureDataFolders(QString *error = nullptr);

// Makes the file `to` (mode 0600) with what write() puts into it, unless `to` exists; never replaces a file.
// The bytes are written beside the target and synced to the disk, the file is renamed into place without
// replacing, then its folder is synced: after a crash the file is whole or missing, never empty or cut
// short (AtomicFile, keeping an existing target). A file another process made at the same moment counts as
// made; *madeHere tells whose it is. False with the reason ("Cannot write file "<to>": <the system's reason>").
[[nodiscard]] bool createFileIfMissing(const QString &to, const std::function<bool(QIODevice &)> &write,
                                       QString *error, bool *madeHere = nullptr);
// Syncs a folder's entries (a file just renamed into it) to the disk.
[[nodiscard]] bool syncFolder(const QString &folder);

// Copies `from` to `to` as createFileIfMissing() makes a file. The source is opened up to openAttempts
// times, 10 ms apart. False with the reason ("Cannot open file ...", or as above).
[[nodiscard]] bool copyFileIfMissing(const QString &from, const QString &to, int openAttempts, QString *error);

// Forgets the cached values so that a test can point the process at new folders.
void resetForTests();

} // namespace Paths
