#pragma once
// Handing files, links and programs to the desktop, behind a replaceable opener for tests.

#include <QString>
#include <QUrl>

#include <functional>

namespace Shell {

using Opener = std::function<bool(const QUrl &)>;

// Opens a file or link with the desktop's handler for it.
bool open(const QUrl &url);
bool openFile(const QString &path);
// Starts a program directly, never through a shell, with no arguments.
bool startProgram(const QString &path);

// Test support: every open goes to the given function instead of the desktop.
void setOpener(Opener opener);

} // namespace Shell
