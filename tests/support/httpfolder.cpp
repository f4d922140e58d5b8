/*
 * Serves a temporary folder over loopback HTTP through a child Python http.server, and makes the
 * files an update test needs: an Ed25519 key pair and detached signatures from the openssl
 * command-line tool, and PAD XML text. HttpFolder owns both the folder and the server process.
 * start() must succeed before url() carries a real port. put() writes into the same folder the
 * server reads, so files can be added before or after start. TestSigningKey keeps its private key
 * only on disk in its own temporary folder, and every sign() call reuses the same two file names
 * there.
 */
#include "httpfolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Success needs all three: openssl ends within 20 s, ends normally, and exits with code 0. A
// missing program or a timeout gives false.
bool runOpenssl(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("openssl"), arguments);
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A file that cannot be opened gives empty bytes, so a failed tool step reaches the caller as an
// empty result.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

HttpFolder::HttpFolder() = default;

HttpFolder::~HttpFolder()
{
    // Asks the server to end and kills it if it is still alive after 3 s. The last wait lets the
    // child be reaped before the QProcess member is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool HttpFolder::start()
{
    // Merges the server's error output into what readAll() returns, so the start-up loop sees
    // every line the server prints.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before exec; the kernel then sends it SIGTERM when the parent dies, so a
    // killed test leaves no server behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the system pick a free port. -u keeps Python's output unbuffered, so the line
    // naming the chosen port arrives at once.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                     QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                     m_dir.path()});
    static const QRegularExpression serving(QStringLiteral("port (\\d+)"));
    QByteArray output;
    const QDeadlineTimer deadline(15000);
    // Polls in 100 ms steps for up to 15 s and stops early if the process exits. Output is
    // accumulated, so a line split across two reads still matches.
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        output += m_process.readAll();
        if (const auto match = serving.match(QString::fromUtf8(output)); match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    // The gathered output goes into the error, so a test can show what the server printed before
    // it failed.
    m_error = QStringLiteral("http.server did not start: ") + QString::fromUtf8(output);
    return false;
}

QUrl HttpFolder::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

void HttpFolder::put(const QString &relativePath, const QByteArray &bytes)
{
    // relativePath may contain subfolders, and the whole parent chain is created first. A failed
    // open or write is silently ignored.
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

TestSigningKey::TestSigningKey()
{
    // Generates the private key first, then derives the public PEM from it. m_public stays empty
    // if either step fails, and isValid() reports that.
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString pub = m_dir.filePath(QStringLiteral("pub.pem"));
    if (runOpenssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                    QStringLiteral("-out"), key}) &&
        runOpenssl({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                    QStringLiteral("-out"), pub}))
        m_public = readFile(pub);
}

QByteArray TestSigningKey::sign(const QByteArray &data) const
{
    // openssl signs a file, so the data is written out first. -rawin makes it sign the raw
    // message, as Ed25519 requires. Any failed step returns empty bytes.
    const QString in = m_dir.filePath(QStringLiteral("message"));
    const QString out = m_dir.filePath(QStringLiteral("message.sig"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(data);
    f.close();
    if (!runOpenssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                     QStringLiteral("-inkey"), m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-in"), in,
                     QStringLiteral("-out"), out}))
        return {};
    return readFile(out);
}

// Builds PAD XML with CRLF line ends. A null version or size leaves its line out, but an empty
// non-null string still writes the line with an empty value. sizeFirst puts the size line before
// the version line instead of after the release month.
QByteArray padFile(const QString &version, const QString &size, bool sizeFirst)
{
    const QByteArray versionLine = "    <Program_Version>" + version.toUtf8() + "</Program_Version>\r\n";
    const QByteArray sizeLine = "    <File_Size_Bytes>" + size.toUtf8() + "</File_Size_Bytes>\r\n";
    QByteArray pad = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<XML_DIZ_INFO>\r\n  <Program_Info>\r\n"
                     "    <Program_Name>Melvaro</Program_Name>\r\n";
    if (sizeFirst && !size.isNull())
        pad += sizeLine;
    if (!version.isNull())
        pad += versionLine;
    pad += "    <Program_Release_Month>12</Program_Release_Month>\r\n";
    if (!sizeFirst && !size.isNull())
        pad += sizeLine;
    pad += "  </Program_Info>\r\n  <Web_Info>\r\n    <Download_URLs>\r\n"
           "      <Primary_Download_URL>https://www.example.org/melvaro.deb</Primary_Download_URL>\r\n"
           "    </Download_URLs>\r\n  </Web_Info>\r\n</XML_DIZ_INFO>\r\n";
    return pad;
}
