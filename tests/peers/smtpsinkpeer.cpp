/*
 * Runs the Python SMTP sink as a child process on two loopback ports and reads back what it
 * accepted from files in a temporary folder. start launches it and waits for "READY" in its merged
 * output. deliveries reads one JSON object per line of envelopes.jsonl, plus the message file each
 * one names.
 */
#include "smtpsinkpeer.h"

#include "loopbackserver.h"
#include "testca.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/prctl.h>

SmtpSinkPeer::SmtpSinkPeer() = default;

SmtpSinkPeer::~SmtpSinkPeer() {
    stop();
}

bool SmtpSinkPeer::start(const QString &certFile, const QString &keyFile) {
    stop();
    // Two free ports, taken by the server a moment later; another program may win one in between: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_smtpPort = freeLoopbackPort();
        m_smtpsPort = freeLoopbackPort();
        // A zero port, or both probes returning the same port, means this attempt is skipped.
        if (!m_smtpPort || !m_smtpsPort || m_smtpPort == m_smtpsPort)
            continue;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // The child asks the Linux kernel to send it SIGTERM when the test process dies.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {TestCa::peersDir() + QStringLiteral("/smtpsink.py"), m_dir.path(), certFile, keyFile,
                         QString::number(m_smtpPort), QString::number(m_smtpsPort), user(), password()});
        QByteArray output;
        // Python, aiosmtpd and the two listeners come up in well under a second on an idle machine, in many on
        // a busy one: READY ends the wait.
        const QDeadlineTimer deadline(120000);
        // Reads until READY appears, the process exits, or 120 s pass, polling every 100 ms.
        while (!deadline.hasExpired() && !output.contains("READY") && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            output += m_process.readAll();
        }
        if (output.contains("READY"))
            return true;
        // Each failed attempt overwrites m_error, so it holds the output of the last one.
        m_error = QStringLiteral("smtpsink.py did not come up: ") + QString::fromLocal8Bit(output);
        stop();
    }
    return false;
}

void SmtpSinkPeer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, so the script can end on its own; it is killed only after 30 s.
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QList<SmtpSinkPeer::Delivery> SmtpSinkPeer::deliveries() const {
    QList<Delivery> out;
    QFile log(m_dir.filePath(QStringLiteral("envelopes.jsonl")));
    if (!log.open(QIODevice::ReadOnly))
        return out;
    // The whole log is read on every call. Empty or non-object lines give an empty object and are
    // skipped.
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        Delivery d;
        d.from = o.value(QStringLiteral("from")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("to")).toArray())
            d.to << v.toString();
        d.authenticated = o.value(QStringLiteral("auth")).toBool();
        d.tls = o.value(QStringLiteral("tls")).toBool();
        QFile message(o.value(QStringLiteral("file")).toString());
        // An unreadable message file leaves message empty, but the delivery is still listed.
        if (message.open(QIODevice::ReadOnly))
            d.message = message.readAll();
        out << d;
    }
    return out;
}
