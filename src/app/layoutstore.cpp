#include "app/layoutstore.h"

#include "platform/inifile.h"
#include "platform/paths.h"

namespace {

QString item(int i, const char *suffix) { return QStringLiteral("Item%1_%2").arg(i).arg(QLatin1String(suffix)); }

} // namespace

namespace LayoutStore {

QString layoutFilePath() { return Paths::userFile(QStringLiteral("addr_form_stngs.conf")); }
QString namedaysFilePath() { return Paths::userFile(QStringLiteral("namedays_form_stngs.conf")); }

int readWholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("\"%1\" is an invalid integer").arg(text).toStdString());
    return value;
}

bool readTruth(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("\"%1\" is not a valid boolean value").arg(text).toStdString());
    return n != 0;
}

QList<ColumnState> readGridColumns(int count)
{
    const IniFile ini(layoutFilePath());
    const QString section = QString::fromLatin1(GridSection);
    QList<ColumnState> out;
    for (int i = 0; i < count; ++i) {
        ColumnState c;
        c.visible = ini.readString(section, item(i, "Visible"), QStringLiteral("-1")) == QLatin1String("-1");
        c.width = readWholeNumber(ini.readString(section, item(i, "Width"), QStringLiteral("379")));
        c.position = readWholeNumber(ini.readString(section, item(i, "Position"), QString::number(i)));
        out << c;
    }
    return out;
}

bool writeGridColumns(const QList<ColumnState> &columns)
{
    const QString section = QString::fromLatin1(GridSection);
    QList<IniFile::Entry> entries;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnState &c = columns[i];
        entries.append({section, item(i, "Visible"), c.visible ? QStringLiteral("-1") : QStringLiteral("0")});
        entries.append({section, item(i, "Width"), QString::number(c.visible ? c.width : 100)});
        entries.append({section, item(i, "Position"), QString::number(c.position)});
    }
    IniFile ini(layoutFilePath());
    return ini.writeMany(entries);
}

QList<ColumnState> readMessageListColumns(int count)
{
    const IniFile ini(layoutFilePath());
    const QString section = QString::fromLatin1(MessageListSection);
    QList<ColumnState> out;
    for (int i = 0; i < count; ++i) {
        ColumnState c;
        if (i > 0) {
            c.width = readWholeNumber(ini.readString(section, item(i, "Width"), QStringLiteral("200")));
            c.position = readWholeNumber(ini.readString(section, item(i, "Position"), QStringLiteral("0")));
            c.visible = readTruth(ini.readString(section, item(i, "Visible"), QStringLiteral("-1")));
        }
        out << c;
    }
    return out;
}

bool writeMessageListColumns(const QList<ColumnState> &columns)
{
    const QString section = QString::fromLatin1(MessageListSection);
    QList<IniFile::Entry> entries;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnState &c = columns[i];
        entries.append({section, item(i, "Width"), QString::number(c.width)});
        entries.append({section, item(i, "Position"), QString::number(c.position)});
        entries.append({section, item(i, "Visible"), c.visible ? QStringLiteral("-1") : QStringLiteral("0")});
    }
    IniFile ini(layoutFilePath());
    return ini.writeMany(entries);
}

StoredPosition readNamedaysPosition()
{
    const IniFile ini(namedaysFilePath());
    const QString section = QStringLiteral("TApplication.Form21");
    const auto read = [&ini, &section](const QString &key) -> std::optional<int> {
        if (!ini.hasKey(section, key))
            return std::nullopt;
        try {
            return readWholeNumber(ini.readString(section, key));
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(QStringLiteral("%1: %2").arg(key, QString::fromUtf8(e.what())).toStdString());
        }
    };
    StoredPosition stored;
    stored.left = read(QStringLiteral("Form21.Left"));
    stored.top = read(QStringLiteral("Form21.Top"));
    return stored;
}

bool writeNamedaysPosition(const QPoint &position)
{
    const QString section = QStringLiteral("TApplication.Form21");
    IniFile ini(namedaysFilePath());
    return ini.writeMany({{section, QStringLiteral("Form21.Left"), QString::number(position.x())},
                          {section, QStringLiteral("Form21.Top"), QString::number(position.y())}});
}

} // namespace LayoutStore
