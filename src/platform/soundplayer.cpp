#include "platform/soundplayer.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMutex>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int kLoadLimitMs = 3000;
} // namespace

EffectSoundPlayer::EffectSoundPlayer(QObject *parent) : QObject(parent) {}

EffectSoundPlayer::~EffectSoundPlayer() = default;

bool EffectSoundPlayer::hasAudioOutput()
{
    // The effect itself reports "ready" and "playing" even when nothing can sound; the device list is the only
    // sure sign of an output.
    return !QMediaDevices::audioOutputs().isEmpty();
}

void EffectSoundPlayer::play(const QString &path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !file.isReadable() || !hasAudioOutput()) {
        QTimer::singleShot(0, this, [this, path] { emit finished(path); });
        return;
    }
    auto *effect = new QSoundEffect(this);
    connect(effect, &QSoundEffect::statusChanged, this, [this, effect, path] {
        if (effect->status() == QSoundEffect::Ready)
            effect->play();
        else if (effect->status() == QSoundEffect::Error)
            release(effect, path);
    });
    connect(effect, &QSoundEffect::playingChanged, this, [this, effect, path] {
        if (effect->isPlaying())
            emit started(path);
        else
            release(effect, path);
    });
    effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    // Some broken files never finish loading: they are given up instead of being kept for ever.
    QTimer::singleShot(kLoadLimitMs, effect, [this, effect, path] {
        if (!effect->isPlaying() && effect->status() != QSoundEffect::Ready)
            release(effect, path);
    });
}

void EffectSoundPlayer::release(QSoundEffect *effect, const QString &path)
{
    if (effect->property("released").toBool())
        return;
    effect->setProperty("released", true);
    effect->deleteLater();
    emit finished(path);
}

namespace {

QMutex playerLock;
SoundPlayer *installed = nullptr;

} // namespace

namespace Sound {

SoundPlayer &player()
{
    QMutexLocker lock(&playerLock);
    if (installed)
        return *installed;
    static EffectSoundPlayer *effects = new EffectSoundPlayer;
    return *effects;
}

void play(const QString &path) { player().play(path); }

void setPlayer(SoundPlayer *p)
{
    QMutexLocker lock(&playerLock);
    installed = p;
}

} // namespace Sound
