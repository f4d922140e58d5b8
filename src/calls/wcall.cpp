/*
 * Runs a caller-ID listener on its own thread. Execute reads the settings once, greets the modem,
 * switches caller identification on through ModemStart, then hands over to listen, which polls
 * with "AT" and sleeps on the port between polls. A reply that carries caller data goes to
 * takeCall, which parses it and, in one synchronized call on the main thread, has CallRecorder
 * look the number up in EPAFES, insert the INCOMING row and refresh the calls list before the
 * windows are filled. Every window callback passes through runWindowPart, and every wait checks
 * stopping. pauseListening and resumeListening share m_pauseLock with waitWhilePaused, which holds
 * the loop after the current poll.
 */
#include "calls/wcall.h"

#include "data/maindata.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/contactdirectory.h"
#include "platform/errorlog.h"

#include <algorithm>
#include <exception>

// Starts at 0; takeCall sets it to 4 inside a synchronized call, just before showCall runs.
int CallState = 0;

namespace {

// Prefixes the current time and " Caller ID: " to the message; a non-empty modem reply is appended
// on lines of its own, trimmed. The result of ErrorLog::append is ignored.
void logFailure(const QString &what, const QByteArray &reply = {}) {
    QString entry =
        Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" Caller ID: ") + what;
    if (!reply.isEmpty())
        entry += QStringLiteral("\r\nModem reply:\r\n") + QString::fromUtf8(reply).trimmed();
    (void)ErrorLog::append(entry);
}

// Runs a window's part; what it throws is logged here, since nothing may escape into the event loop.
template <typename Fn, typename... Args> void runWindowPart(const Fn &fn, const Args &...args) {
    // Calling an empty std::function would throw std::bad_function_call, so it returns before the
    // try.
    if (!fn)
        return;
    try {
        fn(args...);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("a window failed to show the call: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Each value is read afresh from AppSettings: the two switches through flag(), the rest as text.
CallerIdSettings CallerIdSettings::read() {
    const AppSettings file;
    CallerIdSettings s;
    s.port = file.value(SettingsKeys::MODEMPORT);
    s.description = file.value(SettingsKeys::MODEMDESC);
    s.initCommands = file.value(SettingsKeys::MODEM_CID_AT);
    s.openDirectoryContact = file.flag(SettingsKeys::OPEN_OUTLOOK_CONTACT);
    s.sendNotice = file.flag(SettingsKeys::DOCALLSNOTIF);
    return s;
}

// ---- CallRecorder ----

namespace {

// The number is cast to the length of INCOMING.NMBR: a number longer than a phone field then matches nobody
// instead of failing the statement.
QString lookupSql() {
    // Each phone column of EPAFES gets its own test against the one :NMBR parameter, joined with
    // OR, e.g. "TIL1_WORK = CAST(:NMBR AS VARCHAR(100)) OR TIL2_WORK = ...".
    static const QStringList phoneColumns{"TIL1_WORK",    "TIL2_WORK",    "TIL1_HOME",    "TIL2_HOME", "KINITO1_WORK",
                                          "KINITO2_WORK", "KINITO1_HOME", "KINITO2_HOME", "FAX_WORK",  "FAX_HOME"};
    QStringList tests;
    for (const QString &column : phoneColumns)
        tests << column + QStringLiteral(" = CAST(:NMBR AS VARCHAR(100))");
    return QStringLiteral("SELECT * FROM EPAFES WHERE ") + tests.join(QStringLiteral(" OR "));
}

} // namespace

// Built once at static initialisation; every lookUp reuses the same text.
const QString CallRecorder::LookupSql = lookupSql();

const QString CallRecorder::InsertSql =
    QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (:IMEROM, :NMBR, :CONTCODE)");

// Number, time and label come from the parsed call first, so a withheld or unmatched number still
// returns a usable call with contactCode 0 and an empty name.
RecordedCall CallRecorder::lookUp(const CallerId::Call &call) {
    RecordedCall recorded;
    recorded.number = call.number;
    recorded.at = call.timestamp();
    recorded.dateText = call.labelText();
    // A withheld number is nobody's, even where a contact's phone field holds that very text.
    if (call.number == QLatin1String(CallerId::NoNumber))
        return recorded;
    // The shared CALLER dataset is closed before its statement is replaced and closed again on
    // every way out, the rethrow included, so no result stays open for the next call.
    Dataset &caller = m_data.CALLER;
    caller.close();
    caller.setSql(LookupSql);
    caller.setParam(QStringLiteral("NMBR"), call.number);
    try {
        caller.open();
        // A non-empty result means at least one match; asInt and text read its current, first,
        // row.
        if (!caller.isEmpty()) {
            recorded.contactCode = caller.asInt(QStringLiteral("AA"));
            recorded.contactName = caller.text(QStringLiteral("ONOMA"));
        }
    } catch (...) {
        caller.close();
        throw;
    }
    caller.close();
    return recorded;
}

// Writes through the shared Query1: IMEROM gets the call's time, CONTCODE 0 when no contact
// matched. execSql's result is ignored; failures reach takeCall as DbError.
void CallRecorder::insert(const RecordedCall &call) {
    Dataset &query = m_data.Query1;
    query.close();
    query.setSql(InsertSql);
    query.setParam(QStringLiteral("IMEROM"), call.at);
    query.setParam(QStringLiteral("NMBR"), call.number);
    query.setParam(QStringLiteral("CONTCODE"), call.contactCode);
    (void)query.execSql();
}

// A closed INCOMING is left closed, so a call never opens a calls list that was not open.
void CallRecorder::refreshCalls() {
    if (m_data.INCOMING.isActive())
        m_data.INCOMING.refresh();
}

// ---- TMyThread1 ----

TMyThread1::TMyThread1(MainData *data, CallerIdWindows windows, QObject *parent)
    : TThreadBase(parent), m_data(data), m_windows(std::move(windows)) {}

// Waits for the thread before members such as m_windows and m_timings go away, since Execute still
// reads them.
TMyThread1::~TMyThread1() {
    stopAndWait();
}

void TMyThread1::setTimings(const ModemStart::Timings &timings, int atTimeoutMs) {
    m_timings = timings;
    m_atTimeoutMs = atTimeoutMs;
}

void TMyThread1::pauseListening() {
    QMutexLocker lock(&m_pauseLock);
    m_pauseWanted = true;
}

void TMyThread1::resumeListening() {
    QMutexLocker lock(&m_pauseLock);
    m_pauseWanted = false;
    m_pauseWake.wakeAll();
}

// True once the thread is told to terminate or AppExitState holds 2; every wait and synchronized
// step checks it.
bool TMyThread1::stopping() const {
    return Terminated() || AppExitState.load() == 2;
}

// A synchronized call counts as failed also when an exit began while it ran, so callers return at
// once instead of going on with the call.
bool TMyThread1::sync(const std::function<void()> &fn) {
    return TThreadBase::Synchronize(fn) && !stopping();
}

// fn is moved in; the callers capture what it uses by value, so nothing in it refers to takeCall's
// frame when it runs.
bool TMyThread1::showModal(std::function<void()> fn) {
    return TThreadBase::ShowModal(std::move(fn)) && !stopping();
}

// Given to ModemStart as its wait: false ends the greeting or the init commands as soon as an exit
// begins.
bool TMyThread1::pause(int ms) {
    return sleepUnlessTerminated(ms) && !stopping();
}

void TMyThread1::waitWhilePaused() {
    QMutexLocker lock(&m_pauseLock);
    while (m_pauseWanted && !stopping()) {
        // m_paused is set only while actually waiting, so isListeningPaused turns true after the
        // poll at hand has finished, not when the pause is asked for.
        m_paused = true;
        m_pauseWake.wait(&m_pauseLock, 100); // short, so that an exit is seen without a wake-up of its own
    }
    // Cleared whether the wait ended through resumeListening or through an exit.
    m_paused = false;
}

void TMyThread1::Execute() {
    AtModem modem(m_atTimeoutMs);
    try {
        const CallerIdSettings settings = CallerIdSettings::read();
        const auto pauseFor = [this](int ms) { return pause(ms); };
        // A failed greeting during an exit ends the thread silently; otherwise the port and the
        // modem's last error, or "no OK to AT" when it has none, are logged and the window shows
        // the modem disconnected.
        if (!ModemStart::greet(modem, settings.port, pauseFor, m_timings)) {
            if (stopping())
                return;
            logFailure(QStringLiteral("no modem answered on %1: %2")
                           .arg(settings.port, modem.lastErrorString().isEmpty() ? QStringLiteral("no OK to AT")
                                                                                 : modem.lastErrorString()));
            (void)sync([this] { runWindowPart(m_windows.showModemDisconnected); });
            return;
        }
        // Listening starts only when the connected part ran without an exit and enableCallerId
        // succeeded; otherwise the thread ends after closing the port.
        if (sync([&] { runWindowPart(m_windows.showModemConnected, settings.description); }) &&
            ModemStart::enableCallerId(modem, settings.initCommands, pauseFor, m_timings))
            listen(modem, settings);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("the listener stopped: ") + QString::fromUtf8(e.what()));
    }
    modem.close();
}

void TMyThread1::listen(AtModem &modem, const CallerIdSettings &settings) {
    // Reused across polls; atCommand fills it with whatever arrived, a RING or caller data
    // included.
    QByteArray reply;
    QElapsedTimer sincePoll;
    for (;;) {
        // What the modem sent since the last poll comes back with this poll's reply.
        sincePoll.start();
        (void)modem.atCommand("AT", &reply);
        if (stopping())
            return;
        if (modem.hasFailed()) {
            // Unplugged or gone: every further poll would fail at once, so the listener ends here.
            logFailure(
                QStringLiteral("the modem on %1 stopped answering: %2").arg(settings.port, modem.lastErrorString()),
                reply);
            (void)sync([this] { runWindowPart(m_windows.showModemDisconnected); });
            return;
        }
        // The pause sits between the poll and the call handling, so a reply already read is still
        // taken after the resume.
        waitWhilePaused();
        if (stopping())
            return;
        if (CallerId::hasCallerData(reply))
            takeCall(reply, settings);
        if (!sleepBeforeNextPoll(modem, sincePoll))
            return;
    }
}

bool TMyThread1::sleepBeforeNextPoll(AtModem &modem, const QElapsedTimer &sincePoll) {
    // The listener sleeps on the port: the modem's first byte (a RING, the caller data) wakes it for the next
    // poll at once, and a quiet modem is polled a few times a second instead of one poll after the other.
    // The sleep is cut in slices short enough to see an exit.
    constexpr int sliceMs = 100;
    for (;;) {
        if (stopping())
            return false;
        // Example: pollIntervalMs 300 and a poll that took 40 ms leave 260 ms, slept as 100, 100
        // and 60 unless a byte arrives first; a poll slower than the interval gives left <= 0 and
        // the next poll starts at once.
        const qint64 left = m_timings.pollIntervalMs - sincePoll.elapsed();
        // A failed port also ends the sleep, so the next poll sees it and logs it at once.
        if (left <= 0 || modem.waitForData(int(std::min<qint64>(left, sliceMs))) || modem.hasFailed())
            return !stopping();
    }
}

void TMyThread1::takeCall(const QByteArray &reply, const CallerIdSettings &settings) {
    const CallerId::Result parsed = CallerId::parseReply(reply, Clock::today().year());
    if (parsed.outcome == CallerId::Outcome::Malformed) {
        logFailure(QStringLiteral("a call was not recorded: ") + parsed.reason, reply);
        return;
    }
    // Any other outcome is dropped without a log, as is every call when there is no MainData.
    if (parsed.outcome != CallerId::Outcome::Complete || !m_data)
        return;

    RecordedCall call;
    QString failure;
    QString lookupError;
    // Lookup, insert, labels and refresh run in one synchronized call because CallRecorder uses
    // the main window's datasets; failures are only noted here and logged after it returns, on the
    // listener's thread.
    if (!sync([&] {
            CallRecorder recorder(*m_data);
            try {
                call = recorder.lookUp(parsed.call);
            } catch (const DbError &e) {
                // lookupError is set only for a failed lookup, so only that failure opens the
                // error box; a failed insert is only logged.
                lookupError = e.message();
                failure = QStringLiteral("the caller could not be looked up: ") + e.message();
                return;
            }
            try {
                recorder.insert(call);
            } catch (const DbError &e) {
                failure = QStringLiteral("the call could not be stored: ") + e.message();
                return;
            }
            // Labels are filled only after the row is stored.
            runWindowPart(m_windows.fillCallLabels, call);
            try {
                // A failed refresh is logged, and the call is still shown.
                recorder.refreshCalls();
            } catch (const DbError &e) {
                logFailure(QStringLiteral("the calls list could not be refreshed: ") + e.message());
            }
        }))
        return;
    if (!failure.isEmpty()) {
        logFailure(failure, reply);
        if (!lookupError.isEmpty())
            (void)showModal([show = m_windows.showLookupError, lookupError] { runWindowPart(show, lookupError); });
        return;
    }

    // Read atomically, as setDirectory may run on another thread; null falls back to
    // ContactDirectory::current().
    ContactDirectory *chosen = m_directory.load();
    ContactDirectory &directory = chosen ? *chosen : ContactDirectory::current();
    // The directory lookup runs only when the settings ask for it and the directory is available;
    // an exit during it ends takeCall before the call is shown.
    if (settings.openDirectoryContact && directory.isAvailable() &&
        !showModal([lookUp = m_windows.lookUpInDirectory] { runWindowPart(lookUp); }))
        return;
    if (!sync([&] {
            CallState = 4;
            runWindowPart(m_windows.showCall, call);
        }))
        return;
    // Sent on this thread, after the call was shown.
    if (settings.sendNotice)
        SendCallNotification(call);
}

void TMyThread1::SendCallNotification(const RecordedCall &call) {
    runWindowPart(m_windows.sendCallNotification, call);
}
