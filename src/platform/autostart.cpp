/*
 * Turns the session autostart entry on or off. entryPath() finds the XDG autostart location.
 * apply() either deletes the entry there, or, when none exists yet, reads the program folder's
 * desktop entry, points its Exec lines at the running executable and writes the result whole
 * through AtomicFile.
 */
#include "platform/autostart.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
        QFile entry(target);
        if (QFileInfo::exists(target) && !entry.remove()) {
            *error = QStringLiteral("Cannot delete file \"%1\"").arg(target);
            return false;
        }
        return true;
    }
    // An entry already present is left as it is, Exec line included, so turning on twice never
    // rewrites it.
    if (QFileInfo::exists(target))
        return true;
    const QString source = Paths::programFile(QStringLiteral("melvaro.desktop"));
    if (!QFileInfo::exists(source)) {
        *error = QStringLiteral("Cannot open file \"%1\"").arg(source);
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open file \"%1\"").arg(source);
        return false;
    }
    QString entry = QString::fromUtf8(in.readAll());
    // The session starts the program by its full path: it need not be on PATH (a build tree, /opt).
    if (QCoreApplication::instance()) {
        const QString exe = QCoreApplication::applicationFilePath();
        // MultilineOption makes ^ and $ match at every line, and replace() changes each match, so
        // every line starting with Exec= gets the quoted path.
        entry.replace(QRegularExpression(QStringLiteral("^Exec=.*$"), QRegularExpression::MultilineOption),
                      QStringLiteral("Exec=\"%1\"").arg(exe));
    }
    // The autostart folder may not exist yet; if it cannot be made, the failure shows up as the
    // write's error.
    QDir().mkpath(QFileInfo(target).absolutePath());
    FileError notWritten;
    if (!AtomicFile::write(target, entry.toUtf8(), &notWritten, AtomicFile::Access::Shared)) {
        *error = notWritten.text();
        return false;
    }
    return true;
}

} // namespace Autostart
