/*
 * Reads and writes the column layouts and the name-day window's position through IniFile. Each
 * reader opens its file anew on every call and reads each key through wholeNumberIn or truthValue,
 * so a missing or out-of-range value falls back to a default. Each writer builds its whole entry
 * list first and hands it to write in one writeMany call, which reports a failure through
 * FileError.
 */
#include "app/layoutstore.h"

#include "platform/inifile.h"
#include "platform/paths.h"

namespace {

// Key for column i: item(2, "Width") gives "Item2_Width".
QString item(int i, const char *suffix) { return QStringLiteral("Item%1_%2").arg(i).arg(QLatin1String(suffix)); }

// Missing, non-numeric or out-of-range text gives fallback: "12000" for a width with max 10000
// gives the default.
int numberOr(const IniFile &ini, const QString &section, const QString &key, int min, int max, int fallback)
{
    return LayoutStore::wholeNumberIn(ini.readString(section, key), min, max).value_or(fallback);
}

// error is filled only on failure and only when the caller passed one; on success it is left as it
// was.
bool write(const QString &file, const QList<IniFile::Entry> &entries, FileError *error)
{
    IniFile ini(file);
    if (ini.writeMany(entries))
        return true;
    if (error)
        *error = ini.lastError();
    return false;
}

} // namespace

namespace LayoutStore {

QString layoutFilePath() { return Paths::userFile(QStringLiteral("addr_form_stngs.conf")); }
QString namedaysFilePath() { return Paths::userFile(QStringLiteral("namedays_form_stngs.conf")); }

std::optional<int> wholeNumberIn(const QString &text, int min, int max)
{
    bool ok = false;
    // Trimmed first, so " 42 " reads as 42; "4.2" or empty text fails toInt and gives nothing.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<bool> truthValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Any whole number counts: "-1" and "7" are true, "0" is false, and "yes" gives nothing.
    const qlonglong n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n != 0;
}

QList<ColumnState> readGridColumns(int count)
{
    const IniFile ini(layoutFilePath());
    const QString section = QString::fromLatin1(GridSection);
    QList<ColumnState> out;
    for (int i = 0; i < count; ++i) {
        ColumnState c;
        // Only the exact text "-1" makes a grid column visible, so "1" or "true" hides it (unlike
        // the message list); a missing key reads as the default "-1".
        c.visible = ini.readString(section, item(i, "Visible"), QStringLiteral("-1")) == QLatin1String("-1");
        c.width = numberOr(ini, section, item(i, "Width"), 0, MaxColumnWidth, 379);
        // The range follows count: with count 5, a stored 7 falls back to the column's own index.
        c.position = numberOr(ini, section, item(i, "Position"), 0, count - 1, i);
        out << c;
    }
    return out;
}

bool writeGridColumns(const QList<ColumnState> &columns, FileError *error)
{
    const QString section = QString::fromLatin1(GridSection);
    QList<IniFile::Entry> entries;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnState &c = columns[i];
        entries.append({section, item(i, "Visible"), c.visible ? QStringLiteral("-1") : QStringLiteral("0")});
        // A hidden column's real width is not kept; it is always written as 100.
        entries.append({section, item(i, "Width"), QString::number(c.visible ? c.width : 100)});
        entries.append({section, item(i, "Position"), QString::number(c.position)});
    }
    return write(layoutFilePath(), entries, error);
}

QList<ColumnState> readMessageListColumns(int count)
{
    const IniFile ini(layoutFilePath());
    const QString section = QString::fromLatin1(MessageListSection);
    QList<ColumnState> out;
    for (int i = 0; i < count; ++i) {
        ColumnState c;
        // Column 0 is never read and keeps ColumnState's defaults: visible, width 0, position 0.
        if (i > 0) {
            c.width = numberOr(ini, section, item(i, "Width"), 0, MaxColumnWidth, 200);
            c.position = numberOr(ini, section, item(i, "Position"), 0, count - 1, 0);
            // A missing key gives empty text, which truthValue turns into nothing, so the column
            // stays visible.
            c.visible = truthValue(ini.readString(section, item(i, "Visible"))).value_or(true);
        }
        out << c;
    }
    return out;
}

bool writeMessageListColumns(const QList<ColumnState> &columns, FileError *error)
{
    const QString section = QString::fromLatin1(MessageListSection);
    QList<IniFile::Entry> entries;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnState &c = columns[i];
        entries.append({section, item(i, "Width"), QString::number(c.width)});
        entries.append({section, item(i, "Position"), QString::number(c.position)});
        // Written as "-1" or "0", both of which truthValue reads back.
        entries.append({section, item(i, "Visible"), c.visible ? QStringLiteral("-1") : QStringLiteral("0")});
    }
    return write(layoutFilePath(), entries, error);
}

StoredPosition readNamedaysPosition()
{
    const IniFile ini(namedaysFilePath());
    const QString section = QStringLiteral("TApplication.Form21");
    const auto read = [&ini, &section](const QString &key) {
        // Each key is checked on its own, so a valid left with a broken top still gives left.
        return wholeNumberIn(ini.readString(section, key), MinWindowCoordinate, MaxWindowCoordinate);
    };
    StoredPosition stored;
    stored.left = read(QStringLiteral("Form21.Left"));
    stored.top = read(QStringLiteral("Form21.Top"));
    return stored;
}

bool writeNamedaysPosition(const QPoint &position, FileError *error)
{
    const QString section = QStringLiteral("TApplication.Form21");
    // Written without a range check; a coordinate outside MinWindowCoordinate..MaxWindowCoordinate
    // is read back as nothing.
    return write(namedaysFilePath(),
                 {{section, QStringLiteral("Form21.Left"), QString::number(position.x())},
                  {section, QStringLiteral("Form21.Top"), QString::number(position.y())}},
                 error);
}

} // namespace LayoutStore
