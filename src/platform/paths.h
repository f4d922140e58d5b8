#pragma once
// The program's folders: per-user data, all-users data and the program folder, read once per process.

#include <QString>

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

// Copies `from` to `to` (mode 0600) unless `to` exists; never overwrites. The copy is written beside the
// target and renamed into place, so a copy cut short never looks finished, and a copy another process made
// at the same moment counts as made. The source is opened up to openAttempts times, 10 ms apart.
// False with the reason ("Cannot open file ...", "Cannot write file ...", "Cannot create file ...").
[[nodiscard]] bool copyFileIfMissing(const QString &from, const QString &to, int openAttempts, QString *error);

// Forgets the cached values so that a test can point the process at new folders.
void resetForTests();

} // namespace Paths
