/*
 * Turns the appointment editor's form into the rows of an entry or series, writes them, and saves
 * contact notes. planEntry reads and checks the form and throws Unreadable at the first value it
 * cannot accept. plan() catches that into Checked, so the caller gets either a Plan or one
 * message. store() writes a Plan in one Transaction: first the update or insert of the first row,
 * then the series delete, then the further rows. The note functions go through ContactStore, and
 * the hour and message helpers serve both the planning and the header's callers.
 */
#include "calendar/entrysave.h"

#include "app/localization.h"
#include "calendar/seriesexpansion.h"
#include "contacts/contactstore.h"
#include "data/database.h"
#include "platform/dates.h"

#include <QRegularExpression>

namespace EntrySave {

namespace {

using Randevu::RecurrenceUnit;
using Randevu::ReminderUnit;
using Randevu::Row;

// A failed reading of one control: the message to show.
struct Unreadable {
    QString message;
};

// An invalid date gives the date message with an empty quoted text; an unreadable hour quotes the
// hour text as typed.
QDateTime at(const QDate &date, const QString &hour)
{
    if (!date.isValid())
        throw Unreadable{notADate(QString())};
    const QTime time = readHour(hour);
    if (!time.isValid())
        throw Unreadable{notATime(hour)};
    return QDateTime(date, time);
}

Plan planEntry(const Form &form, const std::optional<Row> &loaded, const QDateTime &now)
{
    const bool stored = form.mode == StoredEntry;
    if (stored && !loaded)
        throw Unreadable{L10n::str(L10n::Key::form11entrygone)};
    const bool whole = stored && form.wholeSeries;
    // A whole series always repeats (its box stays ticked); anything else repeats when the box is ticked.
    const bool repeat = whole || (form.repeat && !form.occurrence);

    // A whole series takes its start from the series boxes and its length from the kept duration
    // or the chosen list item. A single entry takes both ends from its own boxes.
    QDateTime start, end;
    qint64 duration = 0;
    if (whole) {
        start = at(form.seriesDate, form.seriesStartHour);
        // The start hour was already checked by at() above. The end hour is checked here even when
        // keptDuration makes it unused for the length.
        const QTime startHour = readHour(form.seriesStartHour);
        const QTime endHour = readHour(form.seriesEndHour);
        if (!endHour.isValid())
            throw Unreadable{notATime(form.seriesEndHour)};
        if (form.keptDuration)
            duration = *form.keptDuration;
        else if (form.durationItem >= 0 && form.durationItem < Series::durationItemCount)
            duration = Series::listedDuration(form.durationItem, start, startHour, endHour);
        else
            throw Unreadable{L10n::str(L10n::Key::form11durationnotchosen)};
        end = Series::plusSeconds(start, duration);
    } else {
        start = at(form.startDate, form.startHour);
        end = at(form.endDate, form.endHour);
        // A zero length is allowed; only an end before the start is refused.
        duration = Series::secondsBetween(start, end);
        if (duration < 0)
            throw Unreadable{L10n::str(L10n::Key::form11combobox1changeshowmessage)};
    }

    Row first;
    first.type = form.withContact ? Randevu::TypeAppointment : Randevu::TypeTask;
    // A stored row that is not an appointment, saved without a contact, keeps its own type instead
    // of becoming a task.
    if (stored && !loaded->isAppointment() && !form.withContact)
        first.type = loaded->type; // a celebration row stays what it is
    if (form.withContact) {
        first.contCode = form.contCode;
        first.contName = form.contName;
    }
    first.subject = form.subject;
    first.appNotes = form.notes;
    first.startDate = start;
    first.endDate = end;
    // A stored entry keeps its creation time and number; a new one gets `now` cut to the second
    // and number 1.
    first.creTime = stored ? loaded->creTime : Randevu::toSecond(now);
    first.sn = stored ? loaded->sn : std::optional<int>(1);
    first.rmdSnd = form.sound;
    first.rmdApp = form.program;

    std::optional<ReminderUnit> reminderUnit;
    switch (form.reminder) {
    case Reminder::None:
        first.rmdState = Randevu::ReminderNotSet;
        first.rmdTime = Randevu::zeroDateTime();
        break;
    case Reminder::Before:
        // The unit index must name a ReminderUnit, from 0 up to Weeks; -1 (no choice) is refused.
        if (form.reminderUnit < 0 || form.reminderUnit > int(ReminderUnit::Weeks))
            throw Unreadable{notATime(QString())};
        reminderUnit = ReminderUnit(form.reminderUnit);
        first.rmdState = Randevu::ReminderSet;
        first.rmdNmbr = form.reminderAmount;
        first.rmdType = Randevu::unitText(*reminderUnit);
        // From the start being saved, not from the boxes that showed it.
        first.rmdTime = Series::before(start, form.reminderAmount, *reminderUnit);
        break;
    case Reminder::At: {
        if (!form.reminderDate.isValid())
            throw Unreadable{notADate(QString())};
        const QTime time = Dates::readTime(form.reminderTime);
        if (!time.isValid())
            throw Unreadable{notATime(form.reminderTime)};
        first.rmdState = Randevu::ReminderSet;
        first.rmdTime = QDateTime(form.reminderDate, time);
        break;
    }
    }

    Series::Pattern pattern;
    if (repeat) {
        if (form.recurrenceUnit < 0 || form.recurrenceUnit > int(RecurrenceUnit::Year))
            throw Unreadable{L10n::str(L10n::Key::form11unitnotchosen)};
        // Step is raised to at least 1 and times to at least 0, so a step of 0 from the form means
        // every 1 unit.
        pattern = {RecurrenceUnit(form.recurrenceUnit), qMax(1, form.step), qMax(0, form.times), form.weekdays};
        // A series whose single occurrence is refused by Series::fitsOneStep for this unit and
        // step is not planned.
        if (!Series::fitsOneStep(duration, start, pattern.unit, pattern.step))
            throw Unreadable{L10n::str(L10n::Key::form11gradbutton1clickshowmessage)};
        first.recurr = Randevu::unitText(pattern.unit);
        first.recurrNmbr = pattern.step;
        first.recurrTimes = pattern.times;
    } else if (stored && form.occurrence) {
        first.recurr = loaded->recurr;
        first.recurrNmbr = loaded->recurrNmbr;
        first.recurrTimes = loaded->recurrTimes;
    }

    Plan plan;
    plan.first = first;
    if (stored)
        plan.loaded = loaded;
    plan.replaceSeries = whole;
    if (repeat) {
        // Numbering goes on from the first row: a new entry (number 1) gives 2, 3, and so on; a
        // stored first row numbered 4 gives 5, 6, and so on.
        int sn = first.sn.value_or(1);
        for (const QDateTime &s : Series::furtherStarts(start, pattern)) {
            Row next = first;
            next.sn = ++sn;
            next.startDate = s;
            next.endDate = Series::plusSeconds(s, duration);
            // Only a Before reminder is moved along with each start; for the other kinds the
            // further rows get zeroDateTime.
            next.rmdTime = reminderUnit ? Series::before(s, form.reminderAmount, *reminderUnit)
                                        : Randevu::zeroDateTime();
            plan.further << next;
        }
    }
    return plan;
}

} // namespace

QStringList quarterHours(bool endList)
{
    QStringList hours;
    // Quarter hours from 08:00 through 20:45, 52 entries; the end list adds "21:00" for 53.
    for (QTime t(8, 0); t <= QTime(20, 45); t = t.addSecs(15 * 60))
        hours << t.toString(QStringLiteral("HH:mm"));
    if (endList)
        hours << QStringLiteral("21:00");
    return hours;
}

QTime readHour(const QString &text)
{
    // Surrounding spaces are allowed, and the hour may have one digit: " 7:05 " reads as 07:05.
    // "25:00" matches the pattern, but QTime makes it invalid.
    static const QRegularExpression hour(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = hour.match(text);
    if (!m.hasMatch())
        return {};
    return QTime(m.captured(1).toInt(), m.captured(2).toInt());
}

QString notATime(const QString &text) { return QStringLiteral("'%1' is not a valid time").arg(text); }
QString notADate(const QString &text) { return QStringLiteral("'%1' is not a valid date").arg(text); }
QString notADateTime(const QString &text) { return QStringLiteral("'%1' is not a valid date and time").arg(text); }

bool endBeforeStart(const QDate &startDate, const QString &startHour, const QDate &endDate, const QString &endHour)
{
    const QTime s = readHour(startHour), e = readHour(endHour);
    // Unreadable values give false, leaving their messages to plan().
    if (!startDate.isValid() || !endDate.isValid() || !s.isValid() || !e.isValid())
        return false;
    return QDateTime(endDate, e) < QDateTime(startDate, s);
}

Checked plan(const Form &form, const std::optional<Randevu::Row> &loaded, const QDateTime &now)
{
    try {
        // The failure's message is returned as the error, and planEntry's other exceptions are not
        // caught here.
        return {planEntry(form, loaded, now), {}};
    } catch (const Unreadable &failure) {
        return {std::nullopt, failure.message};
    }
}

qint64 store(const QString &connectionName, const Plan &plan)
{
    Randevu::RandevuStore rows(connectionName);
    Transaction transaction(connectionName);
    qint64 key = 0;
    if (plan.loaded) {
        // The update must touch exactly one row; any other count means the stored entry is gone,
        // and the throw comes before commit().
        if (rows.updateEntry(plan.first, *plan.loaded) != 1)
            throw DbError(L10n::str(L10n::Key::form11entrygone));
        key = plan.loaded->appAa;
    }
    // Only a whole series opened from a stored row deletes its other rows. The loaded row stays,
    // since it was just updated.
    if (plan.replaceSeries && plan.loaded)
        rows.deleteSeriesExcept(*plan.loaded);
    Randevu::EntryInserter inserter(connectionName);
    // Only a new entry takes its key from the insert; the keys of the further rows are not used.
    if (!plan.loaded)
        key = inserter.insert(plan.first);
    for (const Row &row : plan.further)
        (void)inserter.insert(row);
    transaction.commit();
    return key;
}

qint64 insertNote(const QString &connectionName, qint64 contCode, const QString &comments,
                  const QByteArray &document, const QDateTime &now)
{
    ContactStore contacts(connectionName);
    // The contact is checked first, so a gone contact gives its own message instead of a failed
    // insert.
    if (!contacts.contactExists(contCode))
        throw DbError(L10n::str(L10n::Key::form11contactgone));
    ContactFile note;
    note.contact = contCode;
    // Notes are timed to the minute.
    note.created = Randevu::toMinute(now);
    note.comments = comments;
    note.kind = FileKind::Note;
    return contacts.addFile(note, document);
}

void updateNote(const QString &connectionName, qint64 fileAa, const QString &comments, const QByteArray &document)
{
    ContactStore contacts(connectionName);
    Transaction transaction(connectionName);
    try {
        contacts.setFileComments(fileAa, comments);
        contacts.setFileContent(fileAa, document);
    } catch (const DbError &) {
        // An entry of aa 0 means the note is gone, and that is reported in place of the database
        // error; otherwise the original error goes on.
        if (contacts.file(fileAa).aa == 0)
            throw DbError(L10n::str(L10n::Key::form11notegone));
        throw;
    }
    transaction.commit();
}

} // namespace EntrySave
