#pragma once
// Handing files, links and programs to the desktop, behind a replaceable opener for tests.

#include <QString>
#include <QUrl>

#include <functional>

namespace Shell {

using Opener = std::function<bool(const QUrl &)>;
using ProgramStarter = std::function<bool(const QString &)>;

// Opens a file or link with the desktop's handler for it.
bool open(const QUrl &url);
bool openFile(const QString &path);
// Starts a program directly, never through a shell, with no arguments.
bool startProgram(const QString &path);
// Starts or opens a path that comes from stored data (a reminder's program or document), which may hold
// anything: only an existing local regular file given by its absolute path is taken, an executable one started
// as a program (startProgram), any other opened with the desktop's handler (openFile). URLs, relative paths,
// folders and missing files start nothing. False when nothing was started.
bool startStoredFile(const QString &path);

// Test support: every open goes to the given function instead of the desktop, every program start to the
// given starter instead of a new process.
void setOpener(Opener opener);
void setProgramStarter(ProgramStarter starter);

} // namespace Shell
