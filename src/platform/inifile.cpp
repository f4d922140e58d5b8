/*
 * Reads INI text into an ordered list of sections, each an ordered list of key/value pairs, and
 * answers reads from that in-memory copy. Every write goes through update(), which takes a
 * process-wide lock, re-reads the file, applies the change to the fresh list, formats it and saves
 * it with AtomicFile. If the save fails, the file is re-read so the object again mirrors the disk.
 * Names compare case-insensitively, and the order and spelling of first appearance are kept.
 */
#include "platform/inifile.h"

#include "platform/atomicfile.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <functional>

namespace {

QMutex &writeLock()
{
    // A function-local static exists before its first use, whatever order the file statics are
    // initialised in.
    static QMutex lock;
    return lock;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

IniFile::Section *findSection(QList<IniFile::Section> &sections, const QString &name)
{
    for (auto &s : sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

// Overwrites the first key that matches case-insensitively, or appends the key; a missing section
// is appended at the end. The stored spelling stays: writing "Width" over "width" leaves
// "width=...".
void setValue(QList<IniFile::Section> &sections, const QString &section, const QString &key, const QString &value)
{
    IniFile::Section *s = findSection(sections, section);
    if (!s) {
        sections.append({section, {}});
        s = &sections.last();
    }
    for (auto &kv : s->values) {
        if (sameName(kv.first, key)) {
            kv.second = value;
            return;
        }
    }
    s->values.append({key, value});
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) { reload(); }

void IniFile::reload()
{
    QFile f(m_path);
    m_sections = f.open(QIODevice::ReadOnly) ? parse(f.readAll()) : QList<Section>();
}

QList<IniFile::Section> IniFile::parse(const QByteArray &text)
{
    QList<Section> out;
    QByteArray data = text;
    // Without this, a UTF-8 byte-order mark would stand before the first '[' and that header line
    // would not be recognised.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    Section *current = nullptr;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        // Blank lines and comments are dropped, so a rewrite through format() does not keep them.
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            const QString name = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2));
            // A repeated section header merges into the first section of that name instead of
            // opening a second one.
            current = findSection(out, name);
            if (!current) {
                out.append({name, {}});
                current = &out.last();
            }
            continue;
        }
        const int eq = line.indexOf('=');
        // Lines before any header or without '=' are skipped. The key is trimmed but the value is
        // not: "a = b" gives key "a" and value " b".
        if (eq < 0 || !current)
            continue;
        const QString key = QString::fromUtf8(line.left(eq).trimmed());
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        bool replaced = false;
        // A repeated key takes the last value but keeps its first position.
        for (auto &kv : current->values) {
            if (sameName(kv.first, key)) {
                kv.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            current->values.append({key, value});
    }
    return out;
}

QByteArray IniFile::format(const QList<Section> &sections)
{
    QByteArray out;
    bool first = true;
    for (const auto &s : sections) {
        // Sections are separated by one blank line, and each value line ends with '\n'. An empty
        // list gives empty bytes.
        if (!first)
            out += '\n';
        first = false;
        out += '[' + s.name.toUtf8() + "]\n";
        for (const auto &kv : s.values)
            out += kv.first.toUtf8() + '=' + kv.second.toUtf8() + '\n';
    }
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    for (const auto &s : m_sections) {
        if (!sameName(s.name, section))
            continue;
        for (const auto &kv : s.values)
            if (sameName(kv.first, key))
                return kv.second;
    }
    return defaultValue;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    static const QString missing = QStringLiteral("\x01missing\x01");
    return readString(section, key, missing) != missing;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const auto &s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    for (const auto &s : m_sections)
        if (sameName(s.name, section))
            for (const auto &kv : s.values)
                out << kv.first;
    return out;
}

bool IniFile::update(const std::function<void(QList<Section> &)> &change)
{
    QMutexLocker lock(&writeLock());
    // Re-reading under the lock applies the change to whatever other writers have saved since this
    // object last read. m_sections holds the change even if the save fails, which is why the
    // failure branch reloads.
    reload();
    change(m_sections);
    if (!AtomicFile::write(m_path, format(m_sections), &m_error)) {
        reload(); // what the file still holds
        return false;
    }
    m_error = {};
    return true;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return update([&](QList<Section> &s) { setValue(s, section, key, value); });
}

bool IniFile::writeMany(const QList<Entry> &entries)
{
    return update([&](QList<Section> &s) {
        for (const auto &e : entries)
            setValue(s, e.section, e.key, e.value);
    });
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    return update([&](QList<Section> &sections) {
        if (Section *s = findSection(sections, section))
            s->values.removeIf([&](const QPair<QString, QString> &kv) { return sameName(kv.first, key); });
    });
}
