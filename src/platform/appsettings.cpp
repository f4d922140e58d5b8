/*
 * Reads and writes settings keys through one IniFile bound to the per-user settings file, always
 * in the single section named by AppSettings::Section. Secret values go through Secrets::protect
 * on write and Secrets::unprotect on read. Why a secret step failed is kept in m_secretError,
 * which lastError and writeFailure report in preference to the file's own error.
 */
#include "platform/appsettings.h"

#include "platform/paths.h"
#include "platform/secrets.h"

namespace {
QString section() { return QString::fromLatin1(AppSettings::Section); }
QString name(const SettingsKeys::Key &key) { return QString::fromLatin1(key.name); }
} // namespace

QString AppSettings::filePath() { return Paths::userFile(QStringLiteral("app_stngs.conf")); }

AppSettings::AppSettings() : m_ini(filePath()) {}

QString AppSettings::value(const SettingsKeys::Key &key) const
{
    return m_ini.readString(section(), name(key), QString::fromUtf8(key.defaultValue));
}

QString AppSettings::valueOther(const SettingsKeys::Key &key) const
{
    // Falls back to the first default when a key has no second one.
    return m_ini.readString(section(), name(key), QString::fromUtf8(key.otherDefault ? key.otherDefault : key.defaultValue));
}

FileError AppSettings::writeFailure() const
{
    return m_secretError.isEmpty() ? m_ini.lastError() : FileError{filePath(), m_secretError};
}

bool AppSettings::has(const SettingsKeys::Key &key) const { return m_ini.hasKey(section(), name(key)); }

bool AppSettings::setValue(const SettingsKeys::Key &key, const QString &value)
{
    return m_ini.writeString(section(), name(key), value);
}

bool AppSettings::setFlag(const SettingsKeys::Key &key, bool on)
{
    return setValue(key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool AppSettings::secret(const SettingsKeys::Key &key, QString *plain) const
{
    // Cleared first so an old secret failure cannot hide the file's own error.
    m_secretError.clear();
    return Secrets::unprotect(value(key), plain, &m_secretError);
}

bool AppSettings::setSecret(const SettingsKeys::Key &key, const QString &plain)
{
    m_secretError.clear();
    QString stored;
    // Short-circuits: nothing is written when protection fails.
    return Secrets::protect(plain, &stored, &m_secretError) && setValue(key, stored);
}

bool AppSettings::setValues(const QList<Entry> &entries)
{
    m_secretError.clear();
    QList<IniFile::Entry> lines;
    for (const Entry &entry : entries) {
        QString stored = entry.value;
        // One failure returns before writeMany, so no entry is written.
        if (entry.secret && !Secrets::protect(entry.value, &stored, &m_secretError))
            return false;
        lines.append({section(), name(entry.key), stored});
    }
    return m_ini.writeMany(lines);
}
