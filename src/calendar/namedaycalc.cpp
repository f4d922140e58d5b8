/*
 * Computes name day dates and keeps name day list files. A list is text lines of the form
 * "name=date"; names that end in '*' are movable feasts, whose dates follow from orthodoxEaster()
 * and the rules in movableFeasts(). loadList() and saveList() read and write these lines, while
 * fillInDates() and rollOverLines() rewrite dates for a given year. namesOn(), contactNameDay()
 * and the moved* helpers carry contacts' celebrations and reminders into that year. Day-of-month
 * values are clamped to the month's length with clampedDate() wherever a date is built from parts.
 */
#include "calendar/namedaycalc.h"

#include "app/localization.h"
#include "platform/atomicfile.h"
#include "platform/dates.h"
#include "platform/textdecoding.h"

#include <QFile>
#include <QRegularExpression>

namespace NameDays {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// Example: day 29 of February in 2023 becomes 28 February, because February 2023 has 28 days.
QDate clampedDate(int year, int month, int day)
{
    return QDate(year, month, qMin(day, QDate(year, month, 1).daysInMonth()));
}

// A day and month that some year has (29 February included).
bool validMonthDay(int month, int day)
{
    // 2000 is a leap year, so 29 February counts as valid here.
    return month >= 1 && month <= 12 && day >= 1 && day <= QDate(2000, month, 1).daysInMonth();
}

// Whether the list keeps the name text on the given day of February in one of its lines.
bool listHasNameOnFebruary(const QStringList &lines, const QString &name, int day)
{
    // Only lines with '=' whose name matches exactly and whose date parses are counted; the year
    // of the date is ignored.
    for (const QString &line : lines) {
        int y = 0, m = 0, d = 0;
        if (line.contains(QLatin1Char('=')) && nameText(line) == name &&
            readListDateParts(dateText(line), &y, &m, &d) && m == 2 && d == day)
            return true;
    }
    return false;
}

} // namespace

QDate orthodoxEaster(int year)
{
    // The Julian Easter in the Gregorian calendar for the years 1900 to 2099 (13 days apart) ...
    const int r = (19 * (year % 19) + 16) % 30;
    const int e = (2 * (year % 4) + 4 * (year % 7) + 6 * r) % 7;
    const int d = r + e + 3;
    const QDate easter = d <= 30 ? QDate(year, 4, d) : QDate(year, 5, d - 30);
    // ... and the calendars' distance for other centuries (14 days from March 2100 on).
    const int distance = year / 100 - year / 400 - 2;
    return easter.addDays(distance - 13);
}

const QList<MovableFeast> &movableFeasts()
{
    // Each entry lists name texts with their trailing '*'. Lookups compare the whole text, so a
    // name must be spelled here exactly as it appears in the list file.
    static const QList<MovableFeast> feasts = {
        {MovableFeast::Rule::EasterOffset, -43, {QStringLiteral("Θεόδωρος*"), QStringLiteral("Θεοδώρα*")}},
        {MovableFeast::Rule::EasterOffset,
         0,
         {QStringLiteral("Αναστάσιος*"), QStringLiteral("Αναστασία*"), QStringLiteral("Στασινός*"),
          QStringLiteral("Στασινή*"), QStringLiteral("Ανέστης*"), QStringLiteral("Λάμπρος*"),
          QStringLiteral("Λαμπρινή*"), QStringLiteral("Πασχάλης*"), QStringLiteral("Πασχαλίνα*")}},
        {MovableFeast::Rule::EasterOffset, 2, {QStringLiteral("Ραφαήλ*"), QStringLiteral("Νικόλαος*")}},
        {MovableFeast::Rule::George, 0, {QStringLiteral("Γεώργιος*"), QStringLiteral("Γεωργία*")}},
        {MovableFeast::Rule::Mark, 0, {QStringLiteral("Μάρκος*")}},
        {MovableFeast::Rule::Forefathers,
         0,
         {QStringLiteral("Ρεβέκκα*"), QStringLiteral("Αβραάμ*"), QStringLiteral("Αδάμ*"), QStringLiteral("Αδαμάντιος*"),
          QStringLiteral("Διαμαντής*"), QStringLiteral("Αδαμαντία*"), QStringLiteral("Διαμαντούλα*"),
          QStringLiteral("Δανάη*"), QStringLiteral("Δανιήλ*"), QStringLiteral("Εύα*"), QStringLiteral("Ισαάκ*")}},
        {MovableFeast::Rule::EasterOffset, -35, {QStringLiteral("Γρηγόριος*"), QStringLiteral("Γρηγορία*")}},
        {MovableFeast::Rule::EasterOffset, -8, {QStringLiteral("Λάζαρος*")}},
        {MovableFeast::Rule::EasterOffset,
         -7,
         {QStringLiteral("Βάϊος*"), QStringLiteral("Βάγια*"), QStringLiteral("Δάφνη*"), QStringLiteral("Δάφνης*")}},
        {MovableFeast::Rule::EasterOffset, 3, {QStringLiteral("Θεοχάρης*")}},
        {MovableFeast::Rule::EasterOffset,
         5,
         {QStringLiteral("Πηγή*"), QStringLiteral("Κρήνη*"), QStringLiteral("Ζήσης*"), QStringLiteral("Ζήσιμος*"),
          QStringLiteral("Ζωή*"), QStringLiteral("Παναγιώτης*"), QStringLiteral("Παναγιώτα*")}},
        {MovableFeast::Rule::EasterOffset, 7, {QStringLiteral("Θωμάς*"), QStringLiteral("Θωμαή*")}},
        {MovableFeast::Rule::EasterOffset, 14, {QStringLiteral("Μυροφόρα*")}},
        {MovableFeast::Rule::EasterOffset, 21, {QStringLiteral("Βηθεσδά*"), QStringLiteral("Βερσεβέ*")}},
        {MovableFeast::Rule::EasterOffset, 39, {QStringLiteral("Νεφέλη*")}},
        {MovableFeast::Rule::EasterOffset, 48, {QStringLiteral("Ψυχοσάββατο Β'*")}},
        {MovableFeast::Rule::EasterOffset, 49, {QStringLiteral("της Πεντηκοστής*")}},
        {MovableFeast::Rule::EasterOffset,
         50,
         {QStringLiteral("Τριάδα*"), QStringLiteral("Αγίου Πνεύματος*"), QStringLiteral("Κόρη*"),
          QStringLiteral("Κορίνα*"), QStringLiteral("Κορίνος*")}},
        {MovableFeast::Rule::EasterOffset, 56, {QStringLiteral("Αγ.Πάντων*")}},
        {MovableFeast::Rule::EasterOffset,
         -42,
         {QStringLiteral("Αξιος*"), QStringLiteral("Αξια*"), QStringLiteral("Λωξάνδρα*"), QStringLiteral("Ορθοδόξης*"),
          QStringLiteral("Ορθοδοξία*"), QStringLiteral("Ρωξάνη*")}},
        {MovableFeast::Rule::EasterOffset, -6, {QStringLiteral("Πάγκαλος*")}},
    };
    return feasts;
}

QDate feastDate(const MovableFeast &feast, int year)
{
    const QDate easter = orthodoxEaster(year);
    const QDate george(year, 4, 23);
    switch (feast.rule) {
    case MovableFeast::Rule::EasterOffset:
        return easter.addDays(feast.offset);
    case MovableFeast::Rule::George:
        // When Easter falls after 23 April, the feast moves to the day after Easter; otherwise it
        // stays on 23 April.
        return easter > george ? easter.addDays(1) : george;
    case MovableFeast::Rule::Mark:
        return easter > george ? easter.addDays(2) : QDate(year, 4, 25);
    case MovableFeast::Rule::Forefathers: {
        const QDate eleventh(year, 12, 11);
        // Qt::Sunday is 7, so 7 minus the weekday (1 to 7) gives the days up to the next Sunday.
        // Example: when 11 December is a Wednesday (3), 4 days are added, giving Sunday 15
        // December.
        return eleventh.addDays((Qt::Sunday - eleventh.dayOfWeek()) % 7);
    }
    }
    return {};
}

bool isMovableName(const QString &nameText)
{
    // The first feast that lists the name wins, so each name text should appear in only one entry.
    for (const MovableFeast &feast : movableFeasts()) {
        if (feast.names.contains(nameText))
            return true;
    }
    return false;
}

QDate movableDate(const QString &nameText, int year)
{
    for (const MovableFeast &feast : movableFeasts()) {
        if (feast.names.contains(nameText))
            return feastDate(feast, year);
    }
    // An invalid date means the name belongs to no movable feast.
    return {};
}

ListLoad loadList(const QString &path, const QByteArray &legacyCodePage, ListFile *list, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return ListLoad::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return ListLoad::Unreadable;
    }
    const TextDecoding::Text decoded = TextDecoding::decode(bytes, legacyCodePage);
    if (!decoded.ok) {
        if (error)
            *error = L10n::str(L10n::Key::namedayslistnottext)
                         .arg(path, QString::number(decoded.badLine), QString::fromLatin1(decoded.encoding));
        return ListLoad::NotText;
    }
    // A file with a byte order mark, or one in any encoding other than UTF-8, is later saved by
    // saveList() as UTF-8 with a mark.
    list->hadBom = decoded.byteOrderMark || decoded.encoding != "UTF-8";
    list->lines.clear();
    if (decoded.text.isEmpty())
        return ListLoad::Loaded;
    // A final newline would leave an empty last item, which is dropped. Lines ending in CRLF lose
    // their '\r' below, so both line endings load the same way.
    list->lines = decoded.text.split(QLatin1Char('\n'));
    if (list->lines.last().isEmpty())
        list->lines.removeLast();
    for (QString &line : list->lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return ListLoad::Loaded;
}

bool saveList(const QString &path, const ListFile &list, QString *error)
{
    QByteArray bytes;
    if (list.hadBom)
        bytes += kBom;
    for (const QString &line : list.lines)
        bytes += line.toUtf8() + "\r\n";
    FileError notWritten;
    if (AtomicFile::write(path, bytes, &notWritten))
        return true;
    if (error)
        *error = L10n::fileNotSaved(notWritten);
    return false;
}

QString nameText(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The name is everything before the first '='; a line without '=' is entirely name.
    return eq < 0 ? line : line.left(eq);
}

QString dateText(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

bool isBlank(const QString &line) { return line.trimmed().isEmpty(); }

bool readListDateParts(const QString &text, int *year, int *month, int *day)
{
    // The year must have four digits, and it is not checked further; only the month and day are
    // checked.
    static const QRegularExpression installed(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = installed.match(text);
    if (m.hasMatch()) {
        const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
        // An ISO-style text whose month or day is out of range is rejected here without trying the
        // other format.
        if (!validMonthDay(mo, d))
            return false;
        *year = y;
        *month = mo;
        *day = d;
        return true;
    }
    return Dates::readDayMonthYearParts(text, year, month, day);
}

QDate readListDate(const QString &text)
{
    int y = 0, m = 0, d = 0;
    if (!readListDateParts(text, &y, &m, &d))
        return {};
    // Example: "2023-2-29" passes validMonthDay and reads as 28 February 2023.
    return clampedDate(y, m, d);
}

QString writeListDate(int year, int month, int day)
{
    // The day and month are not padded and the year is padded to four digits: 5 May 2024 is
    // written as "5/5/2024".
    return QStringLiteral("%1/%2/%3").arg(day).arg(month).arg(year, 4, 10, QLatin1Char('0'));
}

QString writeListDate(const QDate &date) { return writeListDate(date.year(), date.month(), date.day()); }

bool fillInDates(QStringList &lines, int year)
{
    bool changed = false;
    for (QString &line : lines) {
        // Only lines without a date whose whole text is a movable name get one; lines that already
        // hold '=' stay as they are.
        if (line.contains(QLatin1Char('=')) || !isMovableName(line))
            continue;
        line = line + QLatin1Char('=') + writeListDate(movableDate(line, year));
        changed = true;
    }
    return changed;
}

RollOver rollOverLines(QStringList &lines, int year, Unreadable onUnreadable)
{
    // The work is done on a copy, so a stop at an unreadable line leaves `lines` exactly as it
    // was.
    QStringList moved = lines;
    for (int i = 0; i < moved.size(); ++i) {
        const QString &line = moved.at(i);
        if (isBlank(line))
            continue;
        int y = 0, m = 0, d = 0;
        if (!line.contains(QLatin1Char('=')) || !readListDateParts(dateText(line), &y, &m, &d)) {
            if (onUnreadable == Unreadable::Stop)
                return RollOver{false, i};
            continue;
        }
        const QString name = nameText(line);
        // A '*' name that is not a known movable feast keeps its old line unchanged.
        if (name.endsWith(QLatin1Char('*'))) {
            if (isMovableName(name))
                moved[i] = name + QLatin1Char('=') + writeListDate(movableDate(name, year));
        } else {
            // Fixed names keep their day and month. 29 February is written as is even in a year
            // without it; readListDate() clamps it when the line is read.
            moved[i] = name + QLatin1Char('=') + writeListDate(year, m, d);
        }
    }
    lines = moved;
    return {};
}

DayNames namesOn(const QStringList &lines, const QDate &day)
{
    DayNames result;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (isBlank(line))
            continue;
        // A line without '=' gives an empty date text, so it is reported as unreadable along with
        // lines whose dates do not parse.
        const QDate date = readListDate(dateText(line));
        if (!date.isValid())
            result.unreadableLines << i;
        else if (date == day)
            result.names << nameText(line);
    }
    return result;
}

QString nameDayLabel(const QString &caption, const QStringList &names)
{
    QString label = caption;
    // Example: caption "Today" with names A and B gives "Today A, B"; with no names the caption
    // alone is returned.
    for (const QString &name : names)
        label += QLatin1Char(' ') + name + QLatin1Char(',');
    if (!names.isEmpty())
        label.chop(1);
    return label;
}

RunDecision decideRun(const QString &lastDate, const QDate &today)
{
    const QDate last = Dates::readDayMonthYear(lastDate);
    if (!last.isValid())
        return RunDecision{RunKind::NoLastDate, 0};
    // The year of the last run is returned so that a new year can be compared with it.
    return RunDecision{last.year() == today.year() ? RunKind::SameYear : RunKind::NewYear, last.year()};
}

QString lastDateText(const QDate &date) { return Dates::formatDayMonthYear(date); }

std::optional<QDate> contactNameDay(const QString &nameDay, const QDate &nameDayDate, const QStringList &lines,
                                    int year)
{
    if (nameDay.isEmpty())
        return std::nullopt;
    if (nameDay.endsWith(QLatin1Char('*'))) {
        // The search runs from the last line backwards and uses a substring test, so the last line
        // holding the text decides; if that line's date cannot be read, no earlier line is tried.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (!lines.at(i).contains(nameDay))
                continue;
            const QDate date = readListDate(dateText(lines.at(i)));
            if (date.isValid())
                return date;
            return std::nullopt;
        }
        return std::nullopt;
    }
    if (!nameDayDate.isValid())
        return std::nullopt;
    int day = nameDayDate.day();
    const int month = nameDayDate.month();
    // A fixed name day stored as 28 February moves to the 29th in a leap year only when the list
    // has that name on the 29th and not on the 28th.
    if (month == 2 && day == 28 && QDate::isLeapYear(year) && listHasNameOnFebruary(lines, nameDay, 29) &&
        !listHasNameOnFebruary(lines, nameDay, 28))
        day = 29;
    return clampedDate(year, month, day);
}

CelebrationDates movedCelebration(const QDateTime &start, const QDateTime &end, const QDate &contactDate, int year)
{
    if (!start.isValid())
        return {};
    // The contact's day and month are used when known; otherwise the old start moves by whole
    // years into `year`.
    const QDate date = contactDate.isValid() ? clampedDate(year, contactDate.month(), contactDate.day())
                                             : start.date().addYears(year - start.date().year());
    const QDateTime newStart(date, start.time());
    // The new end keeps the old length in seconds; without a valid end, the celebration ends when
    // it starts.
    const QDateTime newEnd = end.isValid() ? newStart.addSecs(start.secsTo(end)) : newStart;
    return CelebrationDates{newStart, newEnd};
}

std::optional<Reminder> movedReminder(const QString &state, const QDateTime &newStart, int year)
{
    // No reminder is made for a celebration that falls outside `year`.
    if (!newStart.isValid() || newStart.date().year() != year)
        return std::nullopt;
    const bool wasOn =
        state == QLatin1String("ISSET") || state == QLatin1String("REMITTED") || state == QLatin1String("CANCELLED");
    return Reminder{wasOn ? QStringLiteral("ISSET") : state, QDateTime(newStart.date(), QTime(0, 0))};
}

QString nameDaySubject(const QString &caption, const QDate &date)
{
    return caption + QLatin1Char(' ') + Dates::formatShortDate(date);
}

} // namespace NameDays
