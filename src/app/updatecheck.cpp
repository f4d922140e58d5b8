/*
 * Builds the update server's addresses from a base address that the environment can replace. It
 * scans a PAD answer line by line and, from what it finds, decides whether the offered version is
 * newer than the running one. It then fetches the PAD and the installer. Both transfers go through
 * get(), which runs one request in a local event loop and hands each arriving chunk to a callback
 * that may refuse it. fetchPad() keeps the body in memory up to MaxPadBytes, download() writes it
 * to a file up to maxBytes, and verifyInstaller() then checks the file's size and detached
 * signature.
 */
#include "app/updatecheck.h"

#include "platform/paths.h"
#include "platform/signature.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>

namespace UpdateCheck {

namespace {

const QString DefaultServer = QStringLiteral("https://www.example.org");

// Example: "<Program_Version>3.5</Program_Version>" gives "3.5". A line without both markers, or
// with "</" before the first ">", gives an empty text.
QString tagValue(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('>'));
    const qsizetype close = line.indexOf(QLatin1String("</"));
    if (open < 0 || close < 0 || close <= open)
        return {};
    return line.mid(open + 1, close - open - 1);
}

QUrl withPath(const QString &path)
{
    QUrl url = serverUrl();
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

// One GET in a local event loop: the caller's window and the listener's synchronized calls are served
// meanwhile. `take` receives the body as it arrives and may refuse it (the transfer then stops).
bool get(const QUrl &url, int timeoutMs, const std::function<bool(QNetworkReply &)> &take, QString *error)
{
    // The manager is declared before the reply, so the reply is destroyed first when the function
    // returns.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Redirects are followed, except one that would go from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    bool refused = false;
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!refused && !take(*reply)) {
            refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit finished again, so the loop is only entered
    // while it is still running.
    if (!reply->isFinished())
        loop.exec();
    // Bytes still buffered when the reply finished also go through `take`, so the size limit
    // covers the whole body.
    if (!refused && reply->bytesAvailable() > 0 && !take(*reply))
        refused = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A refusal is reported before the network error, because the abort it caused sets an error of
    // its own.
    if (refused) {
        *error = QStringLiteral("The answer from %1 is larger than announced").arg(url.toString());
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        *error = reply->errorString();
        return false;
    }
    // Only 200 counts as success; any other code, even another 2xx, fails with the status.
    if (status != 200) {
        *error = QStringLiteral("The server answered %1").arg(status);
        return false;
    }
    return true;
}

} // namespace

QUrl serverUrl()
{
    const QString configured = qEnvironmentVariable("MELVARO_UPDATE_URL");
    return QUrl(configured.isEmpty() ? DefaultServer : configured);
}

QUrl padUrl() { return withPath(QStringLiteral("/products_padfiles/melvaro/pad_file.xml")); }

QUrl installerUrl(const QString &version)
{
    return withPath(QStringLiteral("/phocadownload/melvaro_") + version + QStringLiteral(".deb"));
}

QString installerPath() { return Paths::commonFile(QStringLiteral("Melvaro_Setup.deb")); }

QString publicKeyPath() { return Paths::programFile(QStringLiteral("update-key.pem")); }

Pad scanPad(const QByteArray &answer)
{
    Pad pad;
    int found = 0;
    // Example: a version line and then a size line give the version and the size and end the scan,
    // so a download-URL line further down is not read.
    for (const QString &line : QString::fromUtf8(answer).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("<Program_Version>"))) {
            pad.version = tagValue(line).trimmed();
            if (++found == 3)
                break;
        }
        if (line.contains(QLatin1String("<File_Size_Bytes>"))) {
            pad.size = tagValue(line).trimmed();
            ++found;
            break;
        }
        if (line.contains(QLatin1String("<Primary_Download_URL>"))) {
            pad.downloadUrl = tagValue(line).trimmed();
            ++found;
            break;
        }
    }
    return pad;
}

std::optional<double> readVersion(const QString &text)
{
    bool ok = false;
    // The C locale reads "3.5" as 3.5 even where the system writes decimals with a comma.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString versionOfCaption(const QString &caption)
{
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    // Example: "Title 3.4" gives "3.4". A caption without a blank gives an empty text, which
    // readVersion() then rejects.
    return blank < 0 ? QString() : caption.mid(blank + 1);
}

std::optional<Offer> offerOf(const Pad &pad, const QString &currentVersion)
{
    // The version must be digits, one dot, digits, because it becomes part of the installer's
    // download path.
    static const QRegularExpression plainVersion(QStringLiteral("^[0-9]+\\.[0-9]+$"));
    if (!plainVersion.match(pad.version).hasMatch())
        return std::nullopt;
    const std::optional<double> offered = readVersion(pad.version);
    const std::optional<double> current = readVersion(currentVersion);
    // Example: "3.5" offered against a current "3.4" passes; an equal version, or a current one
    // that cannot be read, gives no offer.
    if (!offered || !current || !(*offered > *current))
        return std::nullopt;
    // At most 18 digits always fits in qint64, whose largest value has 19 digits, so toLongLong()
    // cannot overflow here.
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,18}$"));
    if (!wholeNumber.match(pad.size).hasMatch())
        return std::nullopt;
    const qint64 size = pad.size.toLongLong();
    // All-zero sizes such as "0" pass the pattern and are rejected here.
    if (size <= 0)
        return std::nullopt;
    return Offer{pad.version, size};
}

int progressPercent(qint64 received, qint64 size)
{
    // Example: 50 of 200 bytes gives 25. A zero or negative size gives 0 instead of dividing by
    // it.
    if (size <= 0)
        return 0;
    // In floating point: a byte count times 100 would overflow for the largest sizes a PAD file may announce.
    return int(std::clamp(double(received) * 100.0 / double(size), 0.0, 100.0));
}

QString progressCaption(const QString &caption, int percent)
{
    // Example: "Downloading...12%" with 34 gives "Downloading...34%". A caption without "..."
    // keeps all of its text before the new suffix.
    const qsizetype dots = caption.indexOf(QLatin1String("..."));
    const QString head = dots < 0 ? caption : caption.left(dots);
    return head + QStringLiteral("...") + QString::number(percent) + QLatin1Char('%');
}

std::optional<QByteArray> fetchPad(const QUrl &url, int timeoutMs)
{
    QByteArray body;
    QString error;
    const bool ok = get(
        url, timeoutMs,
        [&body](QNetworkReply &reply) {
            // Reading at most one byte past the limit is enough to catch an oversized answer: at
            // 65537 bytes the body exceeds MaxPadBytes, the callback refuses, and get() aborts.
            body += reply.read(MaxPadBytes + 1 - body.size());
            return body.size() <= MaxPadBytes;
        },
        &error);
    return ok ? std::optional<QByteArray>(body) : std::nullopt;
}

bool download(const QUrl &url, const QString &path, qint64 maxBytes, const Progress &progress, QString *error,
              int timeoutMs)
{
    // Truncate empties any file left at `path` before anything is written.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    (void)file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qint64 written = 0;
    bool writeFailed = false;
    const bool ok = get(
        url, timeoutMs,
        [&](QNetworkReply &reply) {
            // As in fetchPad(), at most one byte past maxBytes is read. A body over the limit is
            // caught on the chunk that crosses it, and nothing past the limit is written.
            const QByteArray chunk = reply.read(maxBytes + 1 - written);
            if (written + chunk.size() > maxBytes)
                return false;
            if (file.write(chunk) != chunk.size()) {
                writeFailed = true;
                return false;
            }
            written += chunk.size();
            // The reply's own progress signal is held back for 100 ms after each one: bytes that arrive in a
            // burst and then a pause would stay unshown. What was written is shown as it is written.
            if (progress)
                progress(written);
            return true;
        },
        error);
    // A write failure also refuses the body, and get() has then set its size message; that message
    // is replaced here by the file's own error.
    if (writeFailed)
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    const bool flushed = file.flush();
    file.close();
    // A failed transfer, write or flush removes the partial file at `path`.
    if (!ok || writeFailed || !flushed) {
        QFile::remove(path);
        return false;
    }
    return true;
}

bool verifyInstaller(const QString &path, qint64 size, const QString &signaturePath, const QString &publicKeyPemPath)
{
    // The size check comes first, so a file of the wrong length is rejected without opening the
    // signature or the key.
    if (QFileInfo(path).size() != size)
        return false;
    QFile signature(signaturePath);
    QFile key(publicKeyPemPath);
    if (!signature.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    // The reads are capped at 1024 bytes of signature and 16 KiB of key.
    return Signature::verifyEd25519File(path, signature.read(1024), key.read(16 * 1024));
}

} // namespace UpdateCheck
