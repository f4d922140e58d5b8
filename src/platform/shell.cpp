#include "platform/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

namespace {

// The replacements tests install, read and written under one lock (any thread may open a file).
QMutex replacementLock;
Shell::Opener installedOpener;
Shell::ProgramStarter installedStarter;

template <class F> void install(F &slot, F replacement)
{
    QMutexLocker lock(&replacementLock);
    slot = std::move(replacement);
}

template <class F> F installed(const F &slot)
{
    QMutexLocker lock(&replacementLock);
    return slot;
}

} // namespace

namespace Shell {

void setOpener(Opener o) { install(installedOpener, std::move(o)); }

void setProgramStarter(ProgramStarter starter) { install(installedStarter, std::move(starter)); }

bool open(const QUrl &url)
{
    const Opener o = installed(installedOpener);
    return o ? o(url) : QDesktopServices::openUrl(url);
}

bool openFile(const QString &path) { return open(QUrl::fromLocalFile(path)); }

bool startProgram(const QString &path)
{
    const ProgramStarter s = installed(installedStarter);
    return s ? s(path) : QProcess::startDetached(path, {});
}

bool startStoredFile(const QString &path)
{
    // "file:" and other URLs are no paths here; neither is a name the process would look up on PATH or
    // resolve against its working folder.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    return file.isExecutable() ? startProgram(file.absoluteFilePath()) : openFile(file.absoluteFilePath());
}

} // namespace Shell
