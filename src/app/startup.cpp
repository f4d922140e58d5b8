#include "app/startup.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace Startup {

QStringList firstRunFiles()
{
    return {QStringLiteral("addr_form_stngs.conf"), QStringLiteral("app_stngs.conf"), QStringLiteral("melvarodb.iad"),
            QStringLiteral("rcntaddr.txt")};
}

void copyFirstRunFile(const QString &name)
{
    const QString to = Paths::userFile(name);
    if (QFileInfo::exists(to))
        return;
    const QString from = Paths::programFile(QStringLiteral("initial/") + name);
    QFile source(from);
    for (int attempt = 0; attempt < 3 && !source.isOpen(); ++attempt) {
        if (!source.open(QIODevice::ReadOnly) && attempt < 2)
            QThread::msleep(10);
    }
    if (!source.isOpen())
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\"").arg(from).toStdString());
    QFile target(to + QStringLiteral(".part"));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\"").arg(to).toStdString());
    target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (target.write(chunk) != chunk.size()) {
            target.remove();
            throw std::runtime_error(QStringLiteral("Cannot write file \"%1\"").arg(to).toStdString());
        }
    }
    target.close();
    // A copy cut short must not look like a finished first run at the next start.
    if (!target.rename(to)) {
        target.remove();
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\"").arg(to).toStdString());
    }
}

void clearScratchFolder()
{
    QDir temp(Paths::commonFile(QStringLiteral("temp")));
    if (!temp.exists())
        return;
    const auto files = temp.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : files)
        QFile::remove(f.absoluteFilePath());
}

QString langCodeFrom(const QString &langSetting, const QString &systemLocaleName)
{
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    QString value = langSetting;
    if (value.isEmpty() || value == QLatin1String("default"))
        value = systemLocaleName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return code.match(value).hasMatch() ? value : QStringLiteral("en");
}

int mailTimerTag(bool startupCheck, bool startupSend)
{
    int tag = startupCheck ? 1 : 0;
    if (startupSend)
        tag = tag == 1 ? 2 : 3;
    return tag;
}

} // namespace Startup
