/*
 * Fills RANDEVU with generated calendar rows for the benchmarks. It first makes contacts through
 * the contacts generator and reads their keys and names back. Then, inside one transaction, it
 * inserts celebrations, recurring series and single entries through three prepared statements. One
 * QRandomGenerator, seeded by the caller, drives every choice, so the same seed, row count and
 * centre year give the same rows. The shared `created` timestamp moves forward by a fixed step
 * before each contact's celebrations, each series and each single entry, so creation times rise in
 * insertion order.
 */
#include "calendar_generator.h"

#include "contacts_generator.h"

#include "data/database.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Subjects for series and single entries; every occurrence of a series repeats the one subject it
// drew.
const QStringList subjects{"Συνάντηση με πελάτη",
                           "Meeting",
                           "Οδοντίατρος",
                           "Call back",
                           "Παράδοση έργου",
                           "Project review",
                           "Γυμναστήριο",
                           "Lunch",
                           "Τράπεζα",
                           "Car service",
                           "Σχολείο",
                           "Budget",
                           "Ιατρός",
                           "Conference call",
                           "Λογιστής",
                           "Dentist"};
// Words that notes() strings together; "σημείωση" is among them, so the calendar benchmark's
// search for it finds rows.
const QStringList words{"και",      "the",          "πελάτης", "contract", "σημείωση", "offer",    "τιμή",
                        "delivery", "προσφορά",     "invoice", "ραντεβού", "agenda",   "γραφείο",  "report",
                        "Αθήνα",    "Thessaloniki", "έγγραφα", "minutes",  "τηλέφωνο", "follow-up"};

// bounded(n) yields 0..n-1, so each entry is equally likely and the list must not be empty.
QString pick(QRandomGenerator &r, const QStringList &list) {
    return list[int(r.bounded(quint32(list.size())))];
}

// An editor document of about `bytes` bytes.
QByteArray notes(QRandomGenerator &r, int bytes) {
    // The size is counted in UTF-8 bytes, so a Greek letter counts two. The loop can overshoot
    // `bytes` by one word and its separator before the closing tags are added.
    QByteArray out = "<html><body><p>";
    while (out.size() < bytes) {
        out += pick(r, words).toUtf8();
        // On average one separator in twelve starts a new paragraph.
        out += r.bounded(12u) == 0 ? "</p><p>" : " ";
    }
    return out + "</p></body></html>";
}

// One prepared statement per row shape, prepared once and then bound positionally for every
// insert.
struct Inserter {
    QSqlQuery appointment;
    QSqlQuery task;
    QSqlQuery celebration;
};

// Throwing here leaves fill() before the commit, so a failure writes no RANDEVU rows.
void run(QSqlQuery &q) {
    if (!q.exec())
        throw DbError(q.lastError());
}

} // namespace

namespace CalendarGenerator {

Counts fill(const QString &connectionName, int rows, int centreYear, quint32 seed) {
    QRandomGenerator r(seed);
    Counts counts;
    // For 100,000 rows this makes 3,333 contacts; small row counts still get 50.
    counts.contacts = std::max(50, rows / 30);
    ContactsGenerator::fill(connectionName, counts.contacts, {}, seed);
    QList<QPair<qint64, QString>> contacts;
    {
        QSqlQuery q(Db::database(connectionName));
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT AA, ONOMA FROM EPAFES"));
        while (q.next())
            contacts << qMakePair(q.value(0).toLongLong(), q.value(1).toString());
    }

    QSqlDatabase db = Db::database(connectionName);
    // Only the RANDEVU inserts fall inside this transaction; the contacts were written before it.
    db.transaction();
    Inserter ins{QSqlQuery(db), QSqlQuery(db), QSqlQuery(db)};
    const QString columns = QStringLiteral(
        "SUBJECT, APPNOTES, STARTDATE, ENDDATE, CRETIME, SN, RECURR, RECURRNMBR, RECURRTIMES, RMDSTATE, RMDTYPE, "
        "RMDNMBR, RMDTIME, RMDSND, RMDAPP");
    // Appointments bind 17 values: the contact key and name, then the 15 shared columns. Tasks
    // bind only the 15.
    ins.appointment.prepare(QStringLiteral("INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, ") + columns +
                            QStringLiteral(") VALUES ('App.', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    ins.task.prepare(QStringLiteral("INSERT INTO RANDEVU (TYPE, ") + columns +
                     QStringLiteral(") VALUES ('Task', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Nine bound values; RMDSND is always empty for celebrations.
    ins.celebration.prepare(QStringLiteral(
        "INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, CRETIME, RMDSTATE, RMDTIME, "
        "RMDSND) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));

    // The reminder time bound when no reminder is set.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    const QDate first(centreYear - 3, 1, 1);
    // For centre year 2023 the range runs from 1 Jan 2020 to 31 Dec 2026, so days is 2556. Starts
    // fall on first plus 0..2555 days, so the last day itself is never chosen.
    const int days = int(first.daysTo(QDate(centreYear + 3, 12, 31)));
    QDateTime created(first.addDays(-30), QTime(8, 0));
    const auto entry = [&](bool appointment, const QPair<qint64, QString> &contact, const QString &subject,
                           const QByteArray &text, const QDateTime &start, int minutes, int sn, const QString &recurr,
                           int every, int times) {
        QSqlQuery &q = appointment ? ins.appointment : ins.task;
        if (appointment) {
            q.addBindValue(contact.first);
            q.addBindValue(contact.second);
        }
        // One entry in three gets a reminder, set 15 minutes (900 s) before the start.
        const bool remind = r.bounded(3u) == 0;
        // The bind order must follow the order of `columns`.
        q.addBindValue(subject);
        q.addBindValue(text);
        q.addBindValue(start);
        q.addBindValue(start.addSecs(60 * minutes));
        q.addBindValue(created);
        q.addBindValue(sn);
        q.addBindValue(recurr);
        q.addBindValue(every);
        q.addBindValue(times);
        q.addBindValue(remind ? QStringLiteral("ISSET") : QStringLiteral("ISNOTSET"));
        q.addBindValue(remind ? QStringLiteral("Minutes") : QString());
        q.addBindValue(remind ? 15 : 0);
        q.addBindValue(remind ? start.addSecs(-900) : zero);
        q.addBindValue(QStringLiteral("/usr/share/melvaro/notify.wav"));
        q.addBindValue(QString());
        run(q);
    };
    const auto quarterHour = [&](const QDate &day) {
        // Start hours run from 8 to 19, on the quarter hour.
        return QDateTime(day, QTime(8 + int(r.bounded(12u)), 15 * int(r.bounded(4u))));
    };

    // Three celebration kinds of most contacts, written in one second each.
    for (const auto &contact : std::as_const(contacts)) {
        // The cap is checked only between contacts, so it can be passed by up to two rows. With
        // 100,000 rows the cap is 10,000.
        if (counts.celebrations >= rows / 10)
            break;
        created = created.addSecs(7);
        const QList<QPair<QString, QString>> kinds{{QStringLiteral("Birth."), QStringLiteral("Birthday: ")},
                                                   {QStringLiteral("Anniv."), QStringLiteral("Anniversary: ")},
                                                   {QStringLiteral("ND"), QStringLiteral("Name-day: ")}};
        for (const auto &[type, label] : kinds) {
            // Every contact gets a birthday; the anniversary and the name-day each come half the
            // time.
            if (type != QLatin1String("Birth.") && r.bounded(2u) == 0)
                continue;
            // Days stop at 28, so every month has the date, and all celebrations fall in the
            // centre year.
            const QDate day(centreYear, 1 + int(r.bounded(12u)), 1 + int(r.bounded(28u)));
            ins.celebration.addBindValue(type);
            ins.celebration.addBindValue(contact.first);
            ins.celebration.addBindValue(contact.second);
            ins.celebration.addBindValue(label + day.toString(QStringLiteral("d/M/yyyy")));
            ins.celebration.addBindValue(day.startOfDay());
            ins.celebration.addBindValue(day.startOfDay());
            ins.celebration.addBindValue(created);
            ins.celebration.addBindValue(QStringLiteral("ISSET"));
            ins.celebration.addBindValue(day.startOfDay());
            run(ins.celebration);
            ++counts.celebrations;
        }
    }

    // Series: daily, weekly and monthly, a third of the rows.
    while (counts.seriesRows < rows / 3) {
        created = created.addSecs(61);
        const int kind = int(r.bounded(3u));
        // Daily series run 5..29 times, weekly 10..51 and monthly 6..23. Each series writes
        // times+1 occurrences, so the total can pass rows/3 by up to 52.
        const int times =
            kind == 0 ? 5 + int(r.bounded(25u)) : (kind == 1 ? 10 + int(r.bounded(42u)) : 6 + int(r.bounded(18u)));
        const bool appointment = r.bounded(3u) != 0;
        const auto &contact = contacts[int(r.bounded(quint32(contacts.size())))];
        const QString subject = pick(r, subjects);
        // All occurrences of a series share this one notes text.
        const QByteArray text = notes(r, 200 + int(r.bounded(2800u)));
        QDateTime start = quarterHour(first.addDays(int(r.bounded(quint32(days)))));
        const QString unit =
            kind == 0 ? QStringLiteral("Day(s)") : (kind == 1 ? QStringLiteral("Week(s)") : QStringLiteral("Month(s)"));
        // SN numbers the occurrences 1..times+1, and every occurrence records the series' unit and
        // length.
        for (int sn = 1; sn <= times + 1; ++sn) {
            entry(appointment, contact, subject, text, start, 60, sn, unit, 1, times);
            ++counts.seriesRows;
            start = kind == 0 ? start.addDays(1) : (kind == 1 ? start.addDays(7) : start.addMonths(1));
        }
    }

    // Single appointments and tasks for the rest.
    while (counts.total() < rows) {
        created = created.addSecs(13);
        // Seven singles in ten are appointments, lasting 15 to 120 minutes.
        const bool appointment = r.bounded(10u) < 7;
        entry(appointment, contacts[int(r.bounded(quint32(contacts.size())))], pick(r, subjects),
              notes(r, 200 + int(r.bounded(2800u))), quarterHour(first.addDays(int(r.bounded(quint32(days))))),
              15 * (1 + int(r.bounded(8u))), 1, QString(), 0, 0);
        ++counts.singles;
    }
    // The statements are released before the commit.
    for (QSqlQuery *q : {&ins.appointment, &ins.task, &ins.celebration})
        q->finish();
    if (!db.commit())
        throw DbError(db.lastError());
    return counts;
}

} // namespace CalendarGenerator
