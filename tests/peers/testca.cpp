/*
 * Builds the test CA by running testca.sh on a folder and points this process's mail connections
 * at a CA file through an environment variable.
 */
#include "testca.h"

#include "mail/mailsocket.h"

#include <QProcess>

TestCa::TestCa(const QString &folder) : m_folder(folder) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("/bin/bash"), {peersDir() + QStringLiteral("/testca.sh"), folder});
    // A timeout after 120 s, a crash, or a non-zero exit code all count as failure; the merged
    // output becomes the error.
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        m_error = QStringLiteral("testca.sh failed: ") + QString::fromLocal8Bit(script.readAll());
        return;
    }
    m_ok = true;
}

void TestCa::trust(const QString &caFile) {
    // The variable's name comes from MailSocket, so the mail code reads the same one.
    qputenv(MailSocket::CaFileVariable, caFile.toLocal8Bit());
}

QString TestCa::peersDir() {
    QString source = qEnvironmentVariable("MELVARO_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(MELVARO_SOURCE_DIR_FALLBACK);
    return source + QStringLiteral("/tests/peers");
}
