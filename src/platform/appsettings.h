#pragma once
// The settings file app_stngs.conf (section App_stngs): every key with its defaults in one table, and one
// open of the file per access, so a value written by one window is what the next reader sees.

#include "platform/inifile.h"

namespace SettingsKeys {

// A key and the default its readers use when it is missing; a few keys have a second reader that
// assumes another default (the calls options dialog fills its boxes with the second one).
struct Key {
    const char *name;
    const char *defaultValue;
    const char *otherDefault = nullptr;
};

inline constexpr Key LANG{"LANG", "default"};
inline constexpr Key STARTUP{"STARTUP", "1"};
inline constexpr Key CHK_NEW_VER{"CHK_NEW_VER", "1"};
inline constexpr Key SHOW_WIDGET{"SHOW_WIDGET", "1"};
inline constexpr Key CID_STARTUP{"CID_STARTUP", "0", "1"};       // start-up; calls options dialog
inline constexpr Key MODEMPORT{"MODEMPORT", "COM1", ""};         // listener; calls options dialog
inline constexpr Key MODEMDESC{"MODEMDESC", "Modem", ""};        // listener; calls options dialog
inline constexpr Key MODEM_CID_AT{"MODEM_CID_AT", "AT+VCID=1", ""}; // listener; calls options dialog
inline constexpr Key OPEN_OUTLOOK_CONTACT{"OPEN_OUTLOOK_CONTACT", "0"};
inline constexpr Key DOCALLSNOTIF{"DOCALLSNOTIF", "0"};
inline constexpr Key EMAIL{"EMAIL", "", "Melvaro"};              // dialog; the call notice's sender
inline constexpr Key SMTP_SRVR{"SMTP_SRVR", ""};
inline constexpr Key SMTPPORT{"SMTPPORT", ""};
inline constexpr Key SMTP_SSL{"SMTP_SSL", "0"};
inline constexpr Key SMTP_USRNAME{"SMTP_USRNAME", ""};
inline constexpr Key SMTP_PASSWRD{"SMTP_PASSWRD", ""}; // stored protected
inline constexpr Key NOTIF_TO{"NOTIF_TO", ""};
inline constexpr Key NOTIF_SUBJ{"NOTIF_SUBJ", "", "Melvaro: Incoming call"}; // dialog; the call notice
inline constexpr Key EMPTY_TRASH_ONEXIT{"EMPTY_TRASH_ONEXIT", "0"};
inline constexpr Key LASTDATE{"LASTDATE", ""};

} // namespace SettingsKeys

class AppSettings {
public:
    static constexpr const char *Section = "App_stngs";
    static QString filePath(); // <per-user data folder>/app_stngs.conf

    AppSettings();

    QString value(const SettingsKeys::Key &key) const;      // first reader's default
    QString valueOther(const SettingsKeys::Key &key) const; // second reader's default
    bool flag(const SettingsKeys::Key &key) const { return value(key) == QLatin1String("1"); }
    bool has(const SettingsKeys::Key &key) const;

    [[nodiscard]] bool setValue(const SettingsKeys::Key &key, const QString &value);
    [[nodiscard]] bool setFlag(const SettingsKeys::Key &key, bool on);

    // Passwords: written protected, read back plain (a plain value already stored still reads). False with
    // the reason (lastError()) when the value cannot be protected or read: nothing is written then.
    [[nodiscard]] bool secret(const SettingsKeys::Key &key, QString *plain) const;
    [[nodiscard]] bool setSecret(const SettingsKeys::Key &key, const QString &plain);

    // Several keys in one write of the file, a dialog's OK: all of them, or none when a password cannot be
    // protected or the file cannot be written (lastError()).
    struct Entry {
        SettingsKeys::Key key;
        QString value;
        bool secret = false; // a password: stored protected, as setSecret()
    };
    [[nodiscard]] bool setValues(const QList<Entry> &entries);

    // Why the last call failed, in English (the error log's words).
    QString lastError() const { return m_secretError.isEmpty() ? m_ini.lastError().text() : m_secretError; }
    // Why the last write failed, for the user: the settings file, and the system's reason or the password's.
    FileError writeFailure() const;

private:
    IniFile m_ini;
    mutable QString m_secretError;
};
