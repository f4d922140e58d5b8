#pragma once
// A sound player for tests that records each file it is asked to play, installed while it lives.

#include "platform/soundplayer.h"

#include <QStringList>

struct RecordingSoundPlayer : SoundPlayer {
    RecordingSoundPlayer() { Sound::setPlayer(this); }
    ~RecordingSoundPlayer() override { Sound::setPlayer(nullptr); }
    RecordingSoundPlayer(const RecordingSoundPlayer &) = delete;
    RecordingSoundPlayer &operator=(const RecordingSoundPlayer &) = delete;
    void play(const QString &path) override { played << path; }

    QStringList played;
};
