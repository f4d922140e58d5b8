#include "platform/autostart.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Autostart {

QString entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/melvaro.desktop");
}

bool apply(bool on, QString *error)
{
    const QString target = entryPath();
    if (!on) {
        if (QFileInfo::exists(target))
            QFile::remove(target);
        return true;
    }
    if (QFileInfo::exists(target))
        return true;
    const QString source = Paths::programFile(QStringLiteral("melvaro.desktop"));
    if (!QFileInfo::exists(source)) {
        *error = QStringLiteral("Cannot open file \"%1\"").arg(source);
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(source, target)) {
        *error = QStringLiteral("Cannot create file \"%1\"").arg(target);
        return false;
    }
    return true;
}

} // namespace Autostart
