#pragma once
// Playing a reminder's or a notice's WAV file, behind one replaceable player: the program plays through
// Qt Multimedia, tests install their own. Playing never blocks and never fails loudly: without an audio
// output, or with a file that cannot be played, nothing is heard and nothing is reported.

#include <QObject>
#include <QString>

class QSoundEffect;

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing the file and returns at once.
    virtual void play(const QString &path) = 0;
};

// The player through QSoundEffect. Each play gets an effect of its own, freed when it has ended, so that two
// reminders in a row may overlap.
class EffectSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit EffectSoundPlayer(QObject *parent = nullptr);
    ~EffectSoundPlayer() override;
    void play(const QString &path) override;

    // Whether the system offers an audio output at all.
    static bool hasAudioOutput();

signals:
    // The file began to sound on an audio output.
    void started(const QString &path);
    // The play of the file is over: played to its end, or given up (no output, unreadable file).
    void finished(const QString &path);

private:
    void release(QSoundEffect *effect, const QString &path);
};

namespace Sound {

// The program's player: the one installed with setPlayer, else an EffectSoundPlayer made on first use.
SoundPlayer &player();
void play(const QString &path);

// Test support: every play goes to the given player (not owned) until it is reset with nullptr.
void setPlayer(SoundPlayer *player);

} // namespace Sound
