#pragma once
// A private sound server with one null output, for tests that must hear a sound play: started on a socket
// in a temporary folder, pointed at through PULSE_SERVER, stopped by its own process id.
//
//     NullSoundSink sink;                  // before anything touches Qt Multimedia
//     if (!sink.start()) QSKIP(...);       // no server program on this machine

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class NullSoundSink {
public:
    NullSoundSink() = default;
    ~NullSoundSink();
    NullSoundSink(const NullSoundSink &) = delete;
    NullSoundSink &operator=(const NullSoundSink &) = delete;

    // Starts the server and sets PULSE_SERVER; false when the server program is missing or does not come up.
    bool start();
    void stop();
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_error;
};
