/*
 * Exercises EffectSoundPlayer, in the mode read from the environment: either with a NullSoundSink
 * started as the output, or with the sound server pointed at a path where nothing exists. Listened
 * pairs a player with spies on its started and finished signals. The tests tell a sounded file
 * (started, then finished, both carrying the path) from a silent one (finished only). Tests that
 * need the other mode skip. The last test puts a recorder behind Sound::play and checks that the
 * effect player is back afterwards.
 */
#include "nullsoundsink.h"
#include "recordingsoundplayer.h"

#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/soundplayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A player with its two signals recorded.
struct Listened {
    // Declared before the spies, so it exists when they connect to it and outlives them on
    // destruction.
    EffectSoundPlayer player;
    QSignalSpy started{&player, &EffectSoundPlayer::started};
    QSignalSpy finished{&player, &EffectSoundPlayer::finished};
};
} // namespace

// The program's player on a real sound stack. The program runs twice: once with a private server that has a
// null output (MELVARO_SOUND_OUTPUT=null), once with no server at all (=none), since Qt Multimedia looks for
// the outputs once per process.
class TestSoundPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aWavFileSounds();
    void playReturnsBeforeTheSound();
    void overlappingPlaysEachSound();
    void unplayableFilesAreSilent_data();
    void unplayableFilesAreSilent();
    void withoutAnOutputNothingSounds();
    void theInstalledPlayerTakesEveryPlay();

private:
    bool withOutput() const { return m_mode == "null"; }
    QString file(const QString &name, const QByteArray &bytes);

    QByteArray m_mode;
    NullSoundSink m_sink;
    QTemporaryDir m_dir;
    QString m_wav;
};

void TestSoundPlayer::initTestCase()
{
    m_mode = qgetenv("MELVARO_SOUND_OUTPUT");
    // With no mode set, the run uses the null output, so a plain run has a sink to play into.
    if (m_mode.isEmpty())
        m_mode = "null";
    if (withOutput()) {
        // QSKIP in initTestCase skips the whole test case with the sink's reason, instead of
        // failing each test.
        if (!m_sink.start())
            QSKIP(qPrintable(m_sink.error()));
    } else {
        // The server address names a socket inside the new temporary folder, where nothing was
        // created, so no output can be found.
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/none")));
    }
    m_wav = Paths::programFile(QStringLiteral("notify.wav"));
    QVERIFY(QFileInfo::exists(m_wav));
    // hasAudioOutput must agree with the mode, or the skips in the tests below would pick the
    // wrong cases.
    QCOMPARE(EffectSoundPlayer::hasAudioOutput(), withOutput());
}

QString TestSoundPlayer::file(const QString &name, const QByteArray &bytes)
{
    QFile f(m_dir.path() + QLatin1Char('/') + name);
    // An open failure or short write returns an empty path, the same path the "-" row passes on
    // purpose.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return f.fileName();
}

void TestSoundPlayer::aWavFileSounds()
{
    if (!withOutput())
        QSKIP("needs an output");
    Listened listened;
    auto &[player, started, finished] = listened;
    player.play(m_wav);
    QVERIFY(started.wait(10000));
    QCOMPARE(started.first().first().toString(), m_wav);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toString(), m_wav);
}

void TestSoundPlayer::playReturnsBeforeTheSound()
{
    Listened listened;
    auto &[player, started, finished] = listened;
    player.play(m_wav);
    // Nothing has been waited for inside play: the sound starts, and ends, from the event loop.
    QCOMPARE(started.count(), 0);
    QCOMPARE(finished.count(), 0);
    // finished arrives even without an output, so this test runs in both modes.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
}

void TestSoundPlayer::overlappingPlaysEachSound()
{
    if (!withOutput())
        QSKIP("needs an output");
    Listened listened;
    auto &[player, started, finished] = listened;
    player.play(m_wav);
    player.play(m_wav);
    // Two plays in a row must each end, so the second play does not cut off or replace the first.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(started.count(), 2);
}

void TestSoundPlayer::unplayableFilesAreSilent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The name picks the path. Empty means a file that was never written, "-" means an empty path,
    // and any other name is a file holding the row's bytes.
    QTest::newRow("no-file") << QString() << QByteArray();
    QTest::newRow("empty-path") << QStringLiteral("-") << QByteArray();
    QTest::newRow("text-named-wav") << QStringLiteral("notes.wav") << QByteArray("not a sound at all\n");
    QTest::newRow("truncated-riff-header") << QStringLiteral("cut.wav") << QByteArray("RIFF\x24\x08\0\0WAVEfmt ", 16);
    QTest::newRow("empty-file") << QStringLiteral("empty.wav") << QByteArray();
}

void TestSoundPlayer::unplayableFilesAreSilent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString path;
    if (name.isEmpty())
        path = m_dir.path() + QStringLiteral("/missing.wav");
    else if (name != QLatin1String("-"))
        path = file(name, bytes);
    // Created before the play so that asked() covers everything the play does; it must stay empty.
    Prompts::Script prompts;
    Listened listened;
    auto &[player, started, finished] = listened;
    player.play(path);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // An unplayable file still ends with exactly one finished signal and never emits started.
    QCOMPARE(started.count(), 0);
    QVERIFY(prompts.asked().isEmpty());
}

void TestSoundPlayer::withoutAnOutputNothingSounds()
{
    if (withOutput())
        QSKIP("needs a machine without an output");
    Prompts::Script prompts;
    Listened listened;
    auto &[player, started, finished] = listened;
    player.play(m_wav);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(started.count(), 0);
    QVERIFY(prompts.asked().isEmpty());
}

void TestSoundPlayer::theInstalledPlayerTakesEveryPlay()
{
    {
        RecordingSoundPlayer recorder;
        Sound::play(m_wav);
        QCOMPARE(recorder.played, QStringList{m_wav});
    }
    // The recorder's scope has ended, so this checks that its destruction put the effect player
    // back.
    QVERIFY(dynamic_cast<EffectSoundPlayer *>(&Sound::player()));
}

QTEST_GUILESS_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"
