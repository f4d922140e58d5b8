// How the real program ends, as separate processes under an X server: a session's SIGTERM at any moment of
// the start-up ends it cleanly and the next start works; a running program ends by itself with code 0;
// exit and start again, over and over, on a machine kept busy; the window titles are the program's own.
#include "testenv.h"

#include "programprocess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ProgramProcess;

namespace {

std::unique_ptr<QProcess> startProgram() { return start(QStringLiteral(MELVARO_BINARY)); }

// What the start-up lock looked like: a start ended by a signal before its own code ran leaves it untouched.
struct LockState {
    QByteArray text;
    QDateTime modified;
    explicit LockState(const TestDataDirs &dirs)
        : text(lockText(dirs)), modified(QFileInfo(dirs.userDir() + "apprunning.chk").lastModified())
    {
    }
    bool operator==(const LockState &o) const { return text == o.text && modified == o.modified; }
};

// Ends a start that was asked to end at some moment of its start-up. Before the program's first instruction
// a SIGTERM still ends it the system's way (killed, nothing written); from then on it must end by itself with
// code 0 within a few seconds.
QString endEarly(const TestDataDirs &dirs, QProcess &p, int delayMs)
{
    const LockState before(dirs);
    QTest::qWait(delayMs);
    const QString verdict = terminate(p, 10000);
    if (verdict == QLatin1String("ended by a signal") && LockState(dirs) == before)
        return {};
    return verdict.isEmpty() && lockText(dirs) != "0" ? QStringLiteral("left the lock saying ") + lockText(dirs)
                                                      : verdict;
}

// A full start up to the running state, then the session's end: "" when both went as they should. upMs is
// how long the start-up took.
QString startRunAndEnd(const TestDataDirs &dirs, int startTimeoutMs, qint64 *upMs = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    auto p = startProgram();
    QDeadlineTimer deadline(startTimeoutMs);
    bool up = false;
    while (!(up = running(dirs)) && p->state() == QProcess::Running && !deadline.hasExpired())
        QTest::qWait(20);
    if (upMs)
        *upMs = clock.elapsed();
    if (!up) {
        const QString how = terminate(*p, 2000);
        return QStringLiteral("did not come up (lock %1; %2)").arg(QString::fromLatin1(lockText(dirs)), how);
    }
    return terminate(*p);
}

// Every core busy and a disk writer, for as long as it lives: start-up then takes seconds, not a fraction.
class BusyMachine {
public:
    explicit BusyMachine(const QString &folder)
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!m_stop)
                    n = n + 1;
            });
        m_threads.emplace_back([this, path = QFile::encodeName(folder + "/disk-writer")] {
            const QByteArray block(1 << 20, 'x');
            while (!m_stop) {
                QFile f(QString::fromLocal8Bit(path));
                if (!f.open(QIODevice::WriteOnly))
                    return;
                for (int i = 0; i < 32 && !m_stop; ++i)
                    f.write(block);
                f.flush();
                ::fsync(f.handle());
            }
        });
    }
    ~BusyMachine()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

class TestProgramExit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void terminationDuringStartUp_data();
    void terminationDuringStartUp();
    void exitAndStartUnderLoad();
    void windowTitlesAreTheProgramsOwn();

private:
    std::unique_ptr<TestDataDirs> m_dirs;
};

void TestProgramExit::initTestCase()
{
    m_dirs = std::make_unique<TestDataDirs>();
}

void TestProgramExit::terminationDuringStartUp_data()
{
    QTest::addColumn<int>("delayMs");
    for (int ms : {0, 100, 200, 300, 400, 600, 1000})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
}

// A logout right after the autostart: the start-up is hit by SIGTERM wherever it is, the database client's
// own handler included. The second start of each row is the next start, which must come up and end cleanly.
void TestProgramExit::terminationDuringStartUp()
{
    QFETCH(int, delayMs);
    auto p = startProgram();
    QCOMPARE(endEarly(*m_dirs, *p, delayMs), QString());
    QCOMPARE(startRunAndEnd(*m_dirs, 30000), QString());
}

// A clean exit and the next start, again and again, with every core busy: each start comes up and ends by
// itself, and between two of them a start is hit at some point of its start-up (a share of how long the last
// one took, so that the signal falls inside the start-up however slow the machine is). MELVARO_EXIT_CYCLES
// sets how many rounds (3 here).
void TestProgramExit::exitAndStartUnderLoad()
{
    const int cycles =
        qEnvironmentVariableIsSet("MELVARO_EXIT_CYCLES") ? qEnvironmentVariableIntValue("MELVARO_EXIT_CYCLES") : 3;
    const double shares[] = {0.5, 0.3, 0.7, 0.4, 0.6};
    BusyMachine busy(m_dirs->root());
    for (int i = 0; i < cycles; ++i) {
        qint64 upMs = 0;
        const QString fullRun = startRunAndEnd(*m_dirs, 60000, &upMs);
        QVERIFY2(fullRun.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(i).arg(fullRun)));
        auto p = startProgram();
        const QString earlyEnd = endEarly(*m_dirs, *p, int(shares[i % 5] * double(upMs)));
        QVERIFY2(earlyEnd.isEmpty(), qPrintable(QStringLiteral("round %1, ended early: %2").arg(i).arg(earlyEnd)));
    }
    QCOMPARE(startRunAndEnd(*m_dirs, 60000), QString());
}

// Without a tray the main window opens at once; the window system shows its title as the program set it,
// with no application name appended.
void TestProgramExit::windowTitlesAreTheProgramsOwn()
{
    auto p = startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(running(*m_dirs), 30000);
    // The titles of the program's windows as the window system has them.
    QStringList titles;
    const auto readTitles = [&titles] {
        titles.clear();
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Melvaro")});
        search.waitForFinished(5000);
        for (const QByteArray &id : search.readAllStandardOutput().split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            QProcess name;
            name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::fromLatin1(id.trimmed())});
            name.waitForFinished(5000);
            titles << QString::fromUtf8(name.readAllStandardOutput()).trimmed();
        }
        return titles.contains(QStringLiteral("Melvaro 3.4"));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(readTitles(), qPrintable(titles.join(QStringLiteral(" | "))), 10000);
    for (const QString &title : titles)
        QVERIFY2(!title.contains(QStringLiteral(" \u2014 ")), qPrintable(title));
    QCOMPARE(terminate(*p), QString());
}

QTEST_GUILESS_MAIN(TestProgramExit)
#include "tst_programexit.moc"
