#pragma once
// The update check without windows: the PAD description fetched from the update server and scanned as the
// program always has, the offer compared with the running version, the installer streamed to a file and its
// detached signature checked. The window (TForm20) and the question live in appupdate.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace UpdateCheck {

// The server's base address: $MELVARO_UPDATE_URL when set (tests give a loopback address), else the maker's.
QUrl serverUrl();
QUrl padUrl();                               // base + "/products_padfiles/melvaro/pad_file.xml"
QUrl installerUrl(const QString &version);   // base + "/phocadownload/melvaro_" + version + ".deb"
QString installerPath();                     // the all-users data folder's Melvaro_Setup.deb
QString publicKeyPath();                     // the program folder's update-key.pem

// What the scan of a PAD answer found; a tag's value is the text between the first ">" and the first "</" of
// the line holding it.
struct Pad {
    QString version;
    QString size;
    QString downloadUrl; // read, not used
};
// Lines from the top: a version line counts a tag (three counted end the scan); on the same line, a size
// line gives the size and ends the scan, else a download-URL line gives it and ends the scan.
Pad scanPad(const QByteArray &answer);

// A version read as a decimal with "." whatever the locale; nothing when it is no number.
std::optional<double> readVersion(const QString &text);
// The running version: the caption after its first blank.
QString versionOfCaption(const QString &caption);

// An update worth offering: the offered version newer than the current one, given as digits with one "."
// (it goes into the download's path), and a whole, positive installer size.
struct Offer {
    QString version;
    qint64 size = 0;
};
std::optional<Offer> offerOf(const Pad &pad, const QString &currentVersion);

// count / size x 100, truncated toward zero.
int progressPercent(qint64 received, qint64 size);
// The caption up to its first "..." + "..." + percent + "%".
QString progressCaption(const QString &caption, int percent);

// The largest PAD answer read; anything longer is no PAD file.
inline constexpr qint64 MaxPadBytes = 64 * 1024;
// How long a transfer may stand still before it is given up.
inline constexpr int TransferTimeoutMs = 30000;

// GET of the PAD file in a local event loop; nothing on a failure, an error status or an answer too long.
std::optional<QByteArray> fetchPad(const QUrl &url, int timeoutMs = TransferTimeoutMs);

// GET of a file streamed into `path` (created mode 0600, replaced), stopped when it grows past maxBytes.
// progress(received) runs as bytes arrive. False with the reason; the file is removed then.
using Progress = std::function<void(qint64 received)>;
[[nodiscard]] bool download(const QUrl &url, const QString &path, qint64 maxBytes, const Progress &progress,
                            QString *error, int timeoutMs = TransferTimeoutMs);

// Whether `path` holds exactly `size` bytes and its detached Ed25519 signature (the file `signaturePath`)
// verifies against the PEM public key in `publicKeyPemPath`.
[[nodiscard]] bool verifyInstaller(const QString &path, qint64 size, const QString &signaturePath,
                                   const QString &publicKeyPemPath);

} // namespace UpdateCheck
