#include "platform/shell.h"

#include <QDesktopServices>
#include <QMutex>
#include <QProcess>

namespace {

QMutex openerLock;
Shell::Opener &opener()
{
    static Shell::Opener o;
    return o;
}

} // namespace

namespace Shell {

void setOpener(Opener o)
{
    QMutexLocker lock(&openerLock);
    opener() = std::move(o);
}

bool open(const QUrl &url)
{
    Opener o;
    {
        QMutexLocker lock(&openerLock);
        o = opener();
    }
    return o ? o(url) : QDesktopServices::openUrl(url);
}

bool openFile(const QString &path) { return open(QUrl::fromLocalFile(path)); }

bool startProgram(const QString &path) { return QProcess::startDetached(path, {}); }

} // namespace Shell
