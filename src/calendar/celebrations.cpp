/*
 * Turns what the contact editor holds into save plans and writes them. planDate and planNameDay
 * reduce a typed date or the name-day choice to a plan, and a Writer applies that plan on its
 * connection through RandevuStore and a direct update of the contact's EPAFES row. NameDayChoice
 * tracks the picker's state; its cleared flag is set only by clear() and is never reset.
 * readEntries, lessThan and HeaderOrder order the picker's rows, and appointmentColour colours the
 * contact's appointments.
 */
#include "calendar/celebrations.h"

#include "calendar/namedaycalc.h"
#include "calendar/randevustore.h"
#include "contacts/contacteditordata.h"
#include "data/database.h"
#include "platform/dates.h"

#include <utility>

namespace Celebrations {

QDate inYear(const QDate &date, int year) {
    if (!date.isValid())
        return {};
    // The first of the month is valid in any year, so daysInMonth is safe; for 29 Feb 2024 into
    // 2025, min(29, 28) gives 28 Feb 2025.
    const int day = qMin(date.day(), QDate(year, date.month(), 1).daysInMonth());
    return QDate(year, date.month(), day);
}

DatePlan planDate(const QString &text, bool remind, const QString &label, const QDate &today, int rowsPresent) {
    DatePlan plan;
    // Whitespace alone counts as empty and keeps the default Remove action.
    if (text.trimmed().isEmpty())
        return plan;
    const QDate typed = Dates::readShortDate(text);
    if (!typed.isValid())
        throw DbError(Dates::notADateMessage(text));
    // Any count above zero updates; zero inserts one row.
    plan.action = rowsPresent > 0 ? DatePlan::Action::Update : DatePlan::Action::Insert;
    plan.date = inYear(typed, today.year());
    plan.remind = remind;
    // The subject keeps the text exactly as typed, not the date moved into today's year.
    plan.subject = label + QLatin1Char(' ') + text;
    return plan;
}

// ---- the name day ----

void NameDayChoice::load(const QString &name, const QDate &date) {
    // An empty name drops any date given, so Stored always has a name but may lack a date.
    m_state = name.isEmpty() ? State::None : State::Stored;
    m_name = name;
    m_date = name.isEmpty() ? QDate() : date;
}

void NameDayChoice::open() {
    // Only None opens, so a chosen or loaded name day keeps its caption while the list is open.
    if (m_state == State::None)
        m_state = State::Open;
}

void NameDayChoice::close() {
    if (m_state == State::Open)
        m_state = State::None;
}

void NameDayChoice::choose(const QString &name, const QDate &date) {
    m_state = State::Chosen;
    m_name = name;
    m_date = date;
}

void NameDayChoice::clear() {
    m_state = State::None;
    // Choosing later does not reset this flag, but planNameDay checks Chosen first, so a new
    // choice is still stored.
    m_cleared = true;
    m_name.clear();
    m_date = QDate();
}

QString NameDayChoice::caption(const QString &pressToSelect, const QString &closeTheList) const {
    switch (m_state) {
    case State::None:
        return pressToSelect;
    case State::Open:
        return closeTheList;
    case State::Chosen:
        return chosenCaption(m_name, m_date);
    case State::Stored:
        // A loaded name without a valid date shows the name alone.
        return m_date.isValid() ? ContactEditorData::nameDayCaption(m_name, m_date) : m_name;
    }
    return pressToSelect;
}

QString chosenCaption(const QString &name, const QDate &date) {
    return name + QStringLiteral(" - ") + Dates::formatShortDate(date);
}

QDate lastDateOf(const QStringList &lines, const QString &name) {
    // Walking from the end makes the last line for the name win; lines without '=' are skipped.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        // The first match from the end returns whatever its date reads as, even an invalid date,
        // without looking at earlier lines.
        if (line.contains(QLatin1Char('=')) && NameDays::nameText(line) == name)
            return NameDays::readListDate(NameDays::dateText(line));
    }
    return {};
}

NameDayPlan planNameDay(const NameDayChoice &choice, const ListReader &readList) {
    NameDayPlan plan;
    switch (choice.state()) {
    case NameDayChoice::State::Chosen:
    case NameDayChoice::State::Stored:
        plan.action = NameDayPlan::Action::Store;
        plan.name = choice.name();
        plan.date = choice.date();
        // readList is called only here, so the list is read only for a loaded name without a date.
        if (!plan.date.isValid()) {
            plan.date = lastDateOf(readList(), plan.name);
            if (!plan.date.isValid())
                throw DbError(QStringLiteral("The name day \"%1\" has no date in the name-day list.").arg(plan.name));
        }
        break;
    case NameDayChoice::State::None:
    case NameDayChoice::State::Open:
        // Without a clear, None or Open gives Nothing and the stored name day is left as it is.
        if (choice.cleared())
            plan.action = NameDayPlan::Action::Remove;
        break;
    }
    return plan;
}

Writer::Writer(QString connectionName, qint64 contact, QString contactName)
    : m_connection(std::move(connectionName)), m_contact(contact), m_contactName(std::move(contactName)) {}

void Writer::apply(const QString &type, const DatePlan &plan) const {
    Randevu::RandevuStore store(m_connection);
    // The row is built even for Remove, which uses only the contact and the type.
    const Randevu::Celebration row{m_contact, m_contactName, type, plan.date, plan.remind, plan.subject};
    switch (plan.action) {
    case DatePlan::Action::Remove:
        store.deleteCelebrations(m_contact, type);
        break;
    case DatePlan::Action::Insert:
        (void)store.insertCelebration(row);
        break;
    case DatePlan::Action::Update:
        store.updateCelebrations(row);
        break;
    }
}

void Writer::apply(const NameDayPlan &plan, bool remind, const QString &label) const {
    Randevu::RandevuStore store(m_connection);
    // The contact's row itself, without a notice of its own: the save announces the contact once it has
    // committed, and a list that re-read it now would still see the row as it was before.
    const auto setNameDay = [this](const QVariant &name, const QVariant &date) {
        Db::updateByKey(m_connection, QStringLiteral("EPAFES"), {{QStringLiteral("AA"), m_contact}},
                        {{QStringLiteral("NAMEDAY"), name}, {QStringLiteral("NAMEDAYDATE"), date}});
    };
    switch (plan.action) {
    case NameDayPlan::Action::Nothing:
        return;
    case NameDayPlan::Action::Remove:
        // Typed null variants write NULL into the string and date columns.
        setNameDay(QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QDate>()));
        store.deleteCelebrations(m_contact, Randevu::TypeNameDay);
        return;
    case NameDayPlan::Action::Store: {
        const Randevu::Celebration row{m_contact, m_contactName, Randevu::TypeNameDay, plan.date, remind,
                                       NameDays::nameDaySubject(label, plan.date)};
        // No 'ND' row yet inserts one; one or more are updated; the contact's columns follow
        // either way.
        if (store.countCelebrations(m_contact, Randevu::TypeNameDay) == 0)
            (void)store.insertCelebration(row);
        else
            store.updateCelebrations(row);
        setNameDay(plan.name, plan.date);
        return;
    }
    }
}

// ---- the name-day picker ----

NameDayEntries readEntries(const QStringList &lines) {
    NameDayEntries out;
    out.entries.reserve(lines.size());
    for (const QString &line : lines) {
        if (NameDays::isBlank(line))
            continue;
        const QDate date = NameDays::readListDate(NameDays::dateText(line));
        if (!date.isValid()) {
            ++out.unreadable;
            continue;
        }
        const QString name = NameDays::nameText(line);
        // The bytes are encoded once here, so sorting does not re-encode names on every
        // comparison.
        out.entries.append({name, name.toUtf8(), date});
    }
    return out;
}

bool lessThan(const NameDayEntry &a, const NameDayEntry &b, int column) {
    // Any column other than 1 sorts by name.
    if (column == 1)
        return a.date < b.date;
    // QByteArray compares bytes as unsigned, a prefix first.
    return a.utf8 < b.utf8;
}

void HeaderOrder::reset() {
    m_column = 0;
    m_order = Qt::AscendingOrder;
}

void HeaderOrder::click(int column) {
    m_column = column;
    // The direction flips even when the column changes: after reset, a click on column 1 sorts
    // dates descending, and a click on column 0 then sorts names ascending.
    m_order = m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// ---- the contact's appointments ----

QColor appointmentColour(const QDateTime &start, const QDateTime &now) {
    // A start equal to now counts as upcoming.
    return start >= now ? QColor(187, 255, 187) : QColor(255, 255, 128);
}

} // namespace Celebrations
