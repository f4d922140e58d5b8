#pragma once
// INI files as the program keeps them: sections, key=value, values byte for byte (no quoting, no escaping).

#include "platform/checkedfile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One open of an INI file. The constructor reads the file; every write re-reads it under a process-wide
// lock, changes the one key and saves atomically (mode 0600), so writers of different keys never lose
// each other's values. Section and key names compare case-insensitively, as on the original platform.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Writes reach the disk at once; false (and lastError()) when the file cannot be written, which then keeps
    // what it held.
    [[nodiscard]] bool writeString(const QString &section, const QString &key, const QString &value);
    [[nodiscard]] bool deleteKey(const QString &section, const QString &key);
    // Several keys in one write: a layout save is one file rewrite, not one per key.
    struct Entry {
        QString section, key, value;
    };
    [[nodiscard]] bool writeMany(const QList<Entry> &entries);

    const FileError &lastError() const { return m_error; }

    // Parsing and printing, exposed for tests.
    struct Section {
        QString name;
        QList<QPair<QString, QString>> values;
    };
    static QList<Section> parse(const QByteArray &text);
    static QByteArray format(const QList<Section> &sections);

private:
    bool update(const std::function<void(QList<Section> &)> &change);
    void reload();

    QString m_path;
    QList<Section> m_sections;
    FileError m_error;
};
