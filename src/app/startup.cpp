/*
 * Copies the program's starting files into the user's data folder, empties the shared scratch
 * folder, and turns settings into a language code, a help page path and a mail timer tag; each
 * function stands alone and keeps no state.
 */
#include "app/startup.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Startup {

QStringList firstRunFiles()
{
    return {QStringLiteral("addr_form_stngs.conf"), QStringLiteral("app_stngs.conf"), QStringLiteral("melvarodb.iad"),
            QStringLiteral("rcntaddr.txt")};
}

void copyFirstRunFile(const QString &name)
{
    QString error;
    // The 3 is the number of attempts passed to the copy; a failed copy becomes a
    // std::runtime_error, which the database start-up step catches and reports as an unusable
    // database.
    if (!Paths::copyFileIfMissing(Paths::programFile(QStringLiteral("initial/") + name), Paths::userFile(name), 3, &error))
        throw std::runtime_error(error.toStdString());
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

QString helpPage(const QString &langCode)
{
    const auto page = [](const QString &code) {
        return Paths::programFile(QStringLiteral("Documentation/Melvaro_") + code + QStringLiteral(".htm"));
    };
    const QString own = page(langCode);
    return QFileInfo::exists(own) ? own : page(QStringLiteral("en"));
}

int mailTimerTag(bool startupCheck, bool startupSend)
{
    int tag = startupCheck ? 1 : 0;
    // Send on top of check gives 2 and send alone gives 3: (true, true) gives 2, (false, true)
    // gives 3, (true, false) gives 1.
    if (startupSend)
        tag = tag == 1 ? 2 : 3;
    return tag;
}

} // namespace Startup
