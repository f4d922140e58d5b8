#include "calendar/calc_namedays.h"

#include "app/localization.h"
#include "calendar/namedaycalc.h"
#include "data/database.h"
#include "data/dataset.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/textdecoding.h"

#include <QCoreApplication>
#include <QMutex>

#include <utility>

using namespace NameDays;

namespace {

QMutex hooksLock;
NameDayHooks sharedHooks;

// Guards the run under way and its end handlers: joining a run and ending it never interleave.
QMutex runLock;
TMyThread6 *runUnderWay = nullptr;

// The message of the last list that was text in no encoding read, shown once: the name-day window's clock starts
// a run every minute while the list stays so. Only the run under way uses it (runs never overlap).
QString reportedListError;

const QString kBirth = QStringLiteral("Birth.");
const QString kNameDay = QStringLiteral("ND");

// The yearly move runs in one transaction on the run's own connection, each statement prepared once. It looks
// at the stop request before every row: a stopped move returns false and its transaction rolls back, so the
// year is moved whole or not at all and the next run does it again.
using StopRequested = std::function<bool()>;

// New name days of the contacts, in ONOMA order; the list is the one just moved to the year.
bool moveContactNameDays(const QString &connection, const QStringList &lines, int year, const StopRequested &stop)
{
    Dataset contacts(QStringLiteral("NameDayContacts"), connection);
    contacts.setSql(QStringLiteral("SELECT AA, NAMEDAY, NAMEDAYDATE FROM EPAFES "
                                   "WHERE NAMEDAY IS NOT NULL AND NAMEDAY <> '' ORDER BY ONOMA"));
    contacts.open();
    PreparedStatement update(connection, QStringLiteral("UPDATE EPAFES SET NAMEDAYDATE = :D WHERE AA = :AA"));
    for (contacts.first(); !contacts.isEmpty() && !contacts.eof(); contacts.next()) {
        if (stop())
            return false;
        const std::optional<QDate> date =
            contactNameDay(contacts.text(QStringLiteral("NAMEDAY")),
                           contacts.value(QStringLiteral("NAMEDAYDATE")).toDate(), lines, year);
        if (!date)
            continue;
        update.exec({{QStringLiteral("D"), *date}, {QStringLiteral("AA"), contacts.value(QStringLiteral("AA"))}});
    }
    return true;
}

// The celebration rows of every contact, in ONOMA order, moved into the year with their reminders.
bool moveCelebrationRows(const QString &connection, int year, const StopRequested &stop)
{
    const QString nameDayCaption = L10n::str(L10n::Key::form3label19caption);
    Dataset rows(QStringLiteral("NameDayCelebrations"), connection);
    rows.setSql(QStringLiteral("SELECT R.APP_AA, R.TYPE, R.STARTDATE, R.ENDDATE, R.RMDSTATE, "
                               "E.BIRTHDAY, E.ANNIVERSARY, E.NAMEDAYDATE "
                               "FROM RANDEVU R JOIN EPAFES E ON E.AA = R.CONTCODE "
                               "WHERE R.TYPE IN ('Birth.', 'Anniv.', 'ND') ORDER BY E.ONOMA, E.AA, R.APP_AA"));
    rows.open();
    PreparedStatement moveRow(connection, QStringLiteral("UPDATE RANDEVU SET STARTDATE = :STARTDATE, "
                                                         "ENDDATE = :ENDDATE, SUBJECT = :SUBJECT WHERE APP_AA = :APP_AA"));
    PreparedStatement moveRowAndReminder(connection,
                                         QStringLiteral("UPDATE RANDEVU SET STARTDATE = :STARTDATE, ENDDATE = :ENDDATE, "
                                                        "SUBJECT = :SUBJECT, RMDSTATE = :RMDSTATE, RMDTIME = :RMDTIME "
                                                        "WHERE APP_AA = :APP_AA"));
    for (rows.first(); !rows.isEmpty() && !rows.eof(); rows.next()) {
        if (stop())
            return false;
        const QString type = rows.text(QStringLiteral("TYPE"));
        CelebrationDates moved;
        QString subject;
        if (type == kNameDay) {
            const QDate date = rows.value(QStringLiteral("NAMEDAYDATE")).toDate();
            if (!date.isValid())
                continue; // no name day to move the row to
            moved = CelebrationDates{date.startOfDay(), date.startOfDay()};
            subject = nameDaySubject(nameDayCaption, date);
        } else {
            const QDate contactDate =
                rows.value(type == kBirth ? QStringLiteral("BIRTHDAY") : QStringLiteral("ANNIVERSARY")).toDate();
            moved = movedCelebration(rows.asDateTime(QStringLiteral("STARTDATE")),
                                     rows.asDateTime(QStringLiteral("ENDDATE")), contactDate, year);
            if (!moved.start.isValid())
                continue;
            subject = type;
        }
        QVariantMap values{{QStringLiteral("STARTDATE"), moved.start},
                           {QStringLiteral("ENDDATE"), moved.end},
                           {QStringLiteral("SUBJECT"), subject},
                           {QStringLiteral("APP_AA"), rows.value(QStringLiteral("APP_AA"))}};
        PreparedStatement *statement = &moveRow;
        if (const std::optional<Reminder> r = movedReminder(rows.text(QStringLiteral("RMDSTATE")), moved.start, year)) {
            values.insert(QStringLiteral("RMDSTATE"), r->state);
            values.insert(QStringLiteral("RMDTIME"), r->time);
            statement = &moveRowAndReminder;
        }
        if (statement->exec(values) <= 0)
            throw DbError(QStringLiteral("The celebration row %1 to move was not found")
                              .arg(rows.value(QStringLiteral("APP_AA")).toString()));
    }
    return true;
}

// An error box on the main thread; the box waits for the user, so it is no synchronized call and owns its hook
// and text. True once it has been closed.
bool showErrorBox(const std::function<void(const QString &)> &hook, const QString &text)
{
    return TThreadBase::ShowModal([hook, text] {
        if (hook)
            hook(text);
        else
            Prompts::error(text);
    });
}

} // namespace

const QString TMyThread6::DateErrorText =
    QStringLiteral("Error during converting string to date.\r\nCheck date format in namedays.txt file");

TMyThread6::TMyThread6() = default;

TMyThread6::~TMyThread6()
{
    stopAndWait();
    QMutexLocker lock(&runLock);
    if (runUnderWay == this)
        runUnderWay = nullptr;
}

void TMyThread6::setHooks(NameDayHooks hooks)
{
    QMutexLocker lock(&hooksLock);
    sharedHooks = std::move(hooks);
}

TMyThread6 *TMyThread6::Start(QObject *context, std::function<void()> onEnd)
{
    QMutexLocker lock(&runLock);
    TMyThread6 *run = runUnderWay;
    if (!run) {
        if (AppExitState.load() == 2)
            return nullptr;
        run = new TMyThread6();
        run->setAutoDelete(true);
        runUnderWay = run;
        run->start();
    }
    if (onEnd)
        run->m_endHandlers.append(EndHandler{QPointer<QObject>(context), context != nullptr, std::move(onEnd)});
    return run;
}

bool TMyThread6::RunUnderWay()
{
    QMutexLocker lock(&runLock);
    return runUnderWay != nullptr;
}

QString TMyThread6::NamesOfLabel(const QString &label) { return label.mid(label.indexOf(QLatin1Char(':')) + 1); }

void TMyThread6::ShowNameDaysWindow()
{
    NameDayHooks hooks;
    {
        QMutexLocker lock(&hooksLock);
        hooks = sharedHooks;
    }
    if (hooks.showNameDaysWindow)
        hooks.showNameDaysWindow(NamesOfLabel(m_label));
}

void TMyThread6::Execute()
{
    NameDayHooks hooks;
    {
        QMutexLocker lock(&hooksLock);
        hooks = sharedHooks;
    }
    RunSteps(hooks);
    EndRun();
}

void TMyThread6::EndRun()
{
    QList<EndHandler> handlers;
    {
        QMutexLocker lock(&runLock);
        if (runUnderWay == this)
            runUnderWay = nullptr;
        handlers.swap(m_endHandlers);
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    for (EndHandler &h : handlers) {
        QMetaObject::invokeMethod(
            app,
            [h = std::move(h)] {
                if (!h.hasContext || h.context)
                    h.fn();
            },
            Qt::QueuedConnection);
    }
}

void TMyThread6::RunSteps(const NameDayHooks &hooks)
{
    const QDate today = Clock::today();
    const int year = today.year();
    const QString path = Paths::commonFile(QStringLiteral("namedays.txt"));

    // 1. Movable lines without a date get theirs; the list is saved at every run, so a list read in the legacy
    // code page is written in UTF-8 now. A list that is text in neither is left as it is, byte for byte.
    QString langCode = QStringLiteral("en");
    if (hooks.languageCode && !Synchronize([&hooks, &langCode] { langCode = hooks.languageCode(); }))
        return;
    ListFile list;
    QString error;
    switch (loadList(path, TextDecoding::legacyCodePage(langCode), &list, &error)) {
    case ListLoad::Loaded:
        reportedListError.clear();
        break;
    case ListLoad::Unreadable:
        return;
    case ListLoad::NotText:
        if (error != std::exchange(reportedListError, error))
            (void)showErrorBox(hooks.showListError, error);
        return;
    }
    fillInDates(list.lines, year);
    if (!saveList(path, list, &error)) {
        (void)showErrorBox({}, error);
        return;
    }

    // 2.-6. The year of the last completed run decides. Without a readable one the run is a same-year run
    // whose list is still brought to this year (a list as installed, or one left in another year).
    const RunDecision decision = decideRun(AppSettings().value(SettingsKeys::LASTDATE), today);
    if (decision.kind != RunKind::SameYear) {
        const bool newYear = decision.kind == RunKind::NewYear;
        if (!rollOverLines(list.lines, year, newYear ? Unreadable::Stop : Unreadable::Keep).ok)
            return; // a date that cannot be read: nothing of the yearly move is saved or shown
        if (!saveList(path, list, &error)) {
            (void)showErrorBox({}, error);
            return;
        }
        if (newYear) {
            // A failure or a stop keeps LASTDATE in the old year: the next run repeats the yearly move, which
            // is safe to repeat.
            const StopRequested stop = [this] { return Terminated() || AppExitState.load() == 2; };
            try {
                const DbConnection connection = DbConnection::unique(QStringLiteral("NameDaysThread"));
                Transaction move(connection.name());
                if (!moveContactNameDays(connection.name(), list.lines, year, stop) ||
                    !moveCelebrationRows(connection.name(), year, stop))
                    return;
                move.commit();
            } catch (const DbError &e) {
                qWarning("Name-day run: %s", qPrintable(e.message()));
                return;
            }
            if (hooks.refreshContacts && !Synchronize(hooks.refreshContacts))
                return;
        }
    }
    if (Terminated())
        return;

    // 7. The run is complete.
    AppSettings settings;
    if (!settings.setValue(SettingsKeys::LASTDATE, lastDateText(today)))
        (void)showErrorBox({}, L10n::fileNotSaved(settings.writeFailure()));

    // 8. Today's names; every line whose date cannot be read is reported once.
    const DayNames names = namesOn(list.lines, today);
    for (qsizetype i = 0; i < names.unreadableLines.size(); ++i) {
        if (!showErrorBox(hooks.showDateError, DateErrorText) || Terminated())
            return;
    }
    m_label = nameDayLabel(L10n::str(L10n::Key::form2label33caption), names.names);
    if (hooks.setLabel33 && !Synchronize([&hooks, this] { hooks.setLabel33(m_label); }))
        return;

    // 9. The name-day window.
    if (AppSettings().value(SettingsKeys::SHOW_WIDGET) == QLatin1String("1"))
        Synchronize([this] { ShowNameDaysWindow(); });
}
