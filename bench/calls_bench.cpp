// Caller-ID latency: with 100,000 contacts in the database, the time from the last caller-data line leaving
// the simulated modem to the INCOMING row being committed by the listener. Target: median under 50 ms.
// Also the cost of listening: the polls a second the quiet modem gets. Target: at most 20.
// Then the same calls with the call notice on (DOCALLSNOTIF "1"), side by side with the notices off: sent to
// an SMTP server on loopback, to a server that never answers (every notice pending) and to a closed port.
// Target: median under 50 ms in each, the ratio to the run without notices, the maximum and the memory.
//
//     build/bin/calls_bench [calls]        (default 60 calls; exit status 1 when a target is missed)

#include "benchfigures.h"
#include "calls/callnotice.h"
#include "calls/callsfilter.h"
#include "calls/wcall.h"
#include "data/maindata.h"
#include "loopbackserver.h"
#include "modemsimulator.h"
#include "platform/appsettings.h"
#include "smtpsinkpeer.h"
#include "testca.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <cstdio>

namespace {

constexpr int ContactCount = 100000;
constexpr double TargetMedianMs = 50.0;
constexpr double TargetPollsPerSecond = 20.0;

const QStringList phoneColumns{"TIL1_WORK",    "TIL2_WORK",    "TIL1_HOME",    "TIL2_HOME", "KINITO1_WORK",
                               "KINITO2_WORK", "KINITO1_HOME", "KINITO2_HOME", "FAX_WORK",  "FAX_HOME"};

// Contact i holds "2" + i (ten digits) in phone column i % 10 and "69" + i in KINITO1_WORK.
QString landline(int i) {
    return QStringLiteral("2%1").arg(i, 9, 10, QLatin1Char('0'));
}
QString mobile(int i) {
    return QStringLiteral("69%1").arg(i, 8, 10, QLatin1Char('0'));
}

void fillContacts(const QString &connection) {
    QSqlDatabase db = Db::database(connection);
    db.transaction();
    QList<QSqlQuery> inserts;
    for (const QString &column : phoneColumns) {
        QSqlQuery q(db);
        const QString second =
            column == QLatin1String("KINITO1_WORK") ? QStringLiteral("KINITO2_WORK") : QStringLiteral("KINITO1_WORK");
        q.prepare("INSERT INTO EPAFES (ONOMA, " + column + ", " + second + ") VALUES (?, ?, ?)");
        inserts << q;
    }
    for (int i = 0; i < ContactCount; ++i) {
        QSqlQuery &q = inserts[i % 10];
        q.addBindValue(QStringLiteral("Contact %1").arg(i));
        q.addBindValue(landline(i));
        q.addBindValue(mobile(i));
        if (!q.exec())
            throw DbError(q.lastError());
    }
    inserts.clear();
    db.commit();
}

// The latencies of one series of calls played to a listener started for it.
struct Series {
    QList<double> toCommit, toShown;
    int matched = 0;
};

// Starts a listener with the settings as they are now (the notice flag is read at its start), plays the calls
// and stops it. Empty when a call was not recorded.
std::optional<Series> playCalls(MainData &data, ModemSimulator &sim, int calls, CallNoticeSender &notices,
                                const ModemStart::Timings &timings) {
    QList<qint64> stored, shown;
    CallerIdWindows windows;
    // Runs in the same synchronized call right after the insert was committed.
    windows.fillCallLabels = [&](const RecordedCall &) { stored << ModemSimulator::nowNs(); };
    windows.showCall = [&](const RecordedCall &) { shown << ModemSimulator::nowNs(); };
    windows.sendCallNotification = [&notices](const RecordedCall &call) { notices.enqueue(call); };
    TMyThread1 listener(&data, windows);
    listener.setTimings(timings, 1000);
    const int polls = int(sim.commands().count(QStringLiteral("AT")));
    listener.start();
    if (!sim.waitForCommandCount(QStringLiteral("AT"), polls + 3, 15000)) {
        std::fprintf(stderr, "the listener did not start polling\n");
        return std::nullopt;
    }
    Series series;
    for (int n = 0; n < calls; ++n) {
        const int contact = (n * 7919) % ContactCount;
        QString number = n % 3 == 0 ? QStringLiteral("30%1").arg(n, 8, 10, QLatin1Char('0')) // nobody's
                                    : (n % 3 == 1 ? landline(contact) : mobile(contact));
        series.matched += n % 3 != 0;
        const qsizetype before = stored.size();
        const qsizetype eventsBefore = sim.events().size();
        sim.play(ModemSimulator::callSteps(
            {QStringLiteral("DATE=1214"), QStringLiteral("TIME=0905"), QStringLiteral("NMBR=") + number}, 20));
        // The main thread only serves events meanwhile, as the program's event loop would.
        QElapsedTimer wait;
        wait.start();
        while (!(stored.size() > before && shown.size() > before) && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (shown.size() <= before) {
            std::fprintf(stderr, "call %d was not recorded\n", n);
            return std::nullopt;
        }
        qint64 sent = 0;
        const QList<ModemSimulator::Event> events = sim.events();
        for (qsizetype i = eventsBefore; i < events.size(); ++i)
            if (events[i].kind == QLatin1String("sent"))
                sent = events[i].monoNs;
        series.toCommit << double(stored.last() - sent) / 1e6;
        series.toShown << double(shown.last() - sent) / 1e6;
    }
    listener.Terminate();
    Threads::joinServingEvents(&listener, 5000);
    return series;
}

double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("MELVARO_PROGRAM_DIR"))
        qputenv("MELVARO_PROGRAM_DIR", MELVARO_BUILD_PROGRAM_DIR);
    if (qEnvironmentVariableIsEmpty("MELVARO_SOURCE_DIR"))
        qputenv("MELVARO_SOURCE_DIR", MELVARO_SOURCE_DIR_FALLBACK);
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

    try {
        TestDb db;
        QElapsedTimer clock;
        clock.start();
        fillContacts(db.connectionName());
        std::printf("%d contacts stored in %.1f s\n", ContactCount, double(clock.elapsed()) / 1000.0);

        MainData data;
        data.connectDatabase(db.path());
        // The calls page is open: each call refreshes its first page.
        data.INCOMING.setStatement(CallsFilter().listStatement());
        data.INCOMING.open();

        ModemSimulator sim;
        if (!sim.start()) {
            std::fprintf(stderr, "modem simulator: %s\n", qPrintable(sim.error()));
            return 2;
        }
        AppSettings settings;
        if (!settings.setValue(SettingsKeys::MODEMPORT, sim.portPath()))
            return 2;

        // The notices' peers: a real SMTP server over STARTTLS with AUTH, one that never answers, a closed port.
        QTemporaryDir caDir;
        TestCa ca(caDir.filePath(QStringLiteral("ca")));
        SmtpSinkPeer sink;
        if (!ca.ok() || !sink.start(ca.certFile(), ca.keyFile())) {
            std::fprintf(stderr, "SMTP peer: %s%s\n", qPrintable(ca.error()), qPrintable(sink.error()));
            return 2;
        }
        TestCa::trust(ca.caFile());
        LoopbackServer silent;
        if (!silent.start([](QSslSocket *) {}))
            return 2;
        int failures = 0;
        CallNoticeSender notices([&failures] { ++failures; });
        notices.start();

        // The anchor: notices off, the program's own timings.
        const std::optional<Series> anchor = playCalls(data, sim, calls, notices, {});
        if (!anchor)
            return 2;

        // A quiet line for two seconds: only the polls (the anchor's listener ended; a new one listens).
        double pollsPerSecond = 0;
        {
            TMyThread1 listener(&data, {});
            listener.start();
            if (!sim.waitForCommandCount(QStringLiteral("AT"), int(sim.commands().count(QStringLiteral("AT"))) + 3,
                                         15000))
                return 2;
            const qint64 quietFrom = ModemSimulator::nowNs();
            QElapsedTimer quiet;
            quiet.start();
            while (quiet.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const qint64 quietTo = ModemSimulator::nowNs();
            int quietPolls = 0;
            for (const ModemSimulator::Event &e : sim.events())
                quietPolls += e.kind == QLatin1String("cmd") && e.text == QLatin1String("AT") &&
                              e.monoNs >= quietFrom && e.monoNs <= quietTo;
            pollsPerSecond = double(quietPolls) * 1e9 / double(quietTo - quietFrom);
            listener.Terminate();
            Threads::joinServingEvents(&listener, 5000);
        }

        // Where the time goes: the two database steps on their own, as the listener runs them.
        QList<double> lookups, inserts;
        CallRecorder recorder(data);
        for (int n = 0; n < calls; ++n) {
            CallerId::Call call =
                CallerId::parseReply("DATE=1214\r\nTIME=0905\r\nNMBR=" + mobile(n * 31).toLatin1() + "\r\n", 2026).call;
            QElapsedTimer step;
            step.start();
            const RecordedCall found = recorder.lookUp(call);
            lookups << double(step.nsecsElapsed()) / 1e6;
            step.restart();
            recorder.insert(found);
            inserts << double(step.nsecsElapsed()) / 1e6;
        }

        const double median = percentile(anchor->toCommit, 0.5);
        std::printf("%d calls (%d of them from contacts), last caller-data line -> INCOMING row committed:\n"
                    "  median %.2f ms, 90th percentile %.2f ms, max %.2f ms\n"
                    "  (-> pop-up step, after the calls list refresh: median %.2f ms)\n",
                    calls, anchor->matched, median, percentile(anchor->toCommit, 0.9),
                    percentile(anchor->toCommit, 1.0), percentile(anchor->toShown, 0.5));
        std::printf("  caller lookup alone: median %.2f ms; insert and commit alone: median %.2f ms\n",
                    percentile(lookups, 0.5), percentile(inserts, 0.5));
        std::printf("target: median under %.0f ms: %s\n", TargetMedianMs, median < TargetMedianMs ? "met" : "MISSED");
        std::printf("quiet modem: %.1f polls a second; target: at most %.0f: %s\n", pollsPerSecond,
                    TargetPollsPerSecond, pollsPerSecond <= TargetPollsPerSecond ? "met" : "MISSED");
        bool met = median < TargetMedianMs && pollsPerSecond <= TargetPollsPerSecond;

        // The same calls with the notice on, beside the anchor (notices off) of this run.
        struct Peer {
            const char *name;
            quint16 port;
        };
        const quint16 closed = freeLoopbackPort();
        std::printf("with the call notice on (DOCALLSNOTIF 1), beside notices off (median %.2f ms):\n", median);
        // The stalled server last: its first notice holds the sender until the exit.
        for (const Peer &peer : {Peer{"loopback SMTP server (STARTTLS, AUTH)", sink.smtpPort()},
                                 Peer{"unreachable server (closed port)", closed},
                                 Peer{"stalled server (accepts, never answers)", silent.port()}}) {
            if (!settings.setValues({{SettingsKeys::DOCALLSNOTIF, QStringLiteral("1")},
                                     {SettingsKeys::EMAIL, QStringLiteral("calls@melvaro.test")},
                                     {SettingsKeys::NOTIF_TO, QStringLiteral("owner@home.test")},
                                     {SettingsKeys::SMTP_SRVR, QStringLiteral("localhost")},
                                     {SettingsKeys::SMTPPORT, QString::number(peer.port)},
                                     {SettingsKeys::SMTP_USRNAME, sink.user()},
                                     {SettingsKeys::SMTP_PASSWRD, sink.password(), true}}))
                return 2;
            const qsizetype delivered = sink.deliveries().size();
            const int failed = failures;
            const std::optional<Series> series = playCalls(data, sim, calls, notices, {});
            if (!series)
                return 2;
            const int pendingAtEnd = notices.pending();
            // The stalled server keeps its notices pending until the sender is stopped; the others drain.
            QElapsedTimer drain;
            drain.start();
            while (peer.port != silent.port() && notices.pending() > 0 && drain.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const double m = percentile(series->toCommit, 0.5);
            std::printf("  %s: median %.2f ms (%.2f x notices off), max %.2f ms; notices pending after the last "
                        "call %d, delivered %lld, failures shown %d; resident %lld KiB: %s\n",
                        peer.name, m, median > 0 ? m / median : 0.0, percentile(series->toCommit, 1.0),
                        pendingAtEnd, (long long)(sink.deliveries().size() - delivered), failures - failed,
                        (long long)residentKiB(), m < TargetMedianMs ? "met" : "MISSED");
            met = met && m < TargetMedianMs;
        }
        // As at the exit: the notice waiting for the stalled server is given up, the queued ones dropped.
        const int pending = notices.pending();
        QElapsedTimer stop;
        stop.start();
        notices.Terminate();
        Threads::joinServingEvents(&notices, 10000);
        std::printf("  sender stopped with %d notices pending in %lld ms; peak resident %lld KiB\n", pending,
                    (long long)stop.elapsed(), (long long)peakResidentKiB());
        return met ? 0 : 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 2;
    }
}
