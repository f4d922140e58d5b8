/*
 * Provides the file work behind a contact's files, photos and notes. openStored has writeScratch
 * fill an AtomicFile at scratchPath with the stored contents, commits it and hands the path to
 * Shell::openFile; database and scratch-file errors end there as a prompt. Thumbnails go from
 * formatOf through readAt to readThumbnail, from either a QBuffer or a QFile. The remaining
 * helpers normalize file times, build note rows and place the comments hint.
 */
#include "contacts/contactfiles.h"

#include "contacts/contactstore.h"
#include "platform/atomicfile.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safefilename.h"
#include "platform/shell.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace ContactFiles {

namespace {

// Extensions the readers know under another name.
QByteArray formatOf(const QString &fileName) {
    // Lowercasing lets "PNG" name the "png" reader; any other extension is passed on as the format
    // unchanged.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpe") || ext == QLatin1String("jfif") || ext == QLatin1String("jpg"))
        return QByteArrayLiteral("jpeg");
    return ext.toLatin1();
}

QImage readAt(QIODevice *device, const QByteArray &format) {
    // Rewinding is needed because readThumbnail reads the same device a second time after a failed
    // first attempt.
    device->seek(0);
    QImageReader reader(device, format);
    // The reader may decode straight to 100 x 100, ignoring proportions, instead of loading the
    // full picture first.
    reader.setScaledSize(QSize(ThumbnailSide, ThumbnailSide));
    return reader.read();
}

QImage readThumbnail(QIODevice *device, const QString &fileName) {
    // The extension is a hint: where it names no reader, or the wrong one, the contents decide.
    QImage image = readAt(device, formatOf(fileName));
    if (image.isNull())
        image = readAt(device, QByteArray());
    // Not every reader applies the scaled size, so any other size is stretched here.
    if (!image.isNull() && image.size() != QSize(ThumbnailSide, ThumbnailSide))
        image = image.scaled(ThumbnailSide, ThumbnailSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

ScratchError::ScratchError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString scratchFolder() {
    return Paths::commonFile(QStringLiteral("temp"));
}

QString scratchPath(const QString &storedName) {
    return SafeFileName::join(scratchFolder(), SafeFileName::storedLeaf(storedName));
}

QString writeScratch(const QString &storedName, const QByteArray &bytes) {
    return writeScratch(storedName, [&bytes](QIODevice &file) {
        if (file.write(bytes) != bytes.size())
            throw ScratchError(file.errorString());
    });
}

QString writeScratch(const QString &storedName, const std::function<void(QIODevice &file)> &write) {
    const QString path = scratchPath(storedName);
    if (path.isEmpty())
        throw ScratchError(QStringLiteral("The file name \"%1\" can't be used in the scratch folder.").arg(storedName));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(scratchFolder()))
        throw ScratchError(QStringLiteral("Cannot create folder %1").arg(scratchFolder()));
    // The new file takes the place of whatever has the name, a link planted there included: nothing is ever
    // written through a link.
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ScratchError(QStringLiteral("Cannot write file %1: %2").arg(path, file.failure().reason));
    // Cancelling on any exception leaves no partial file; a ScratchError is rethrown with the path
    // added, other exceptions unchanged.
    try {
        write(file);
    } catch (const ScratchError &e) {
        file.cancelWriting();
        throw ScratchError(QStringLiteral("Cannot write file %1: %2").arg(path, e.message()));
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw ScratchError(QStringLiteral("Cannot write file %1: %2").arg(path, file.failure().reason));
    return path;
}

void openStored(const QString &connectionName, qint64 fileAa, const QString &storedName) {
    try {
        const QString path = writeScratch(storedName, [&](QIODevice &file) {
            // Each chunk is written as it arrives; a short write throws ScratchError, which
            // writeScratch wraps with the path.
            ContactStore(connectionName).readFileContent(fileAa, [&file](const char *data, qint64 size) {
                if (file.write(data, size) != size)
                    throw ScratchError(file.errorString());
            });
        });
        Shell::openFile(path);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    } catch (const ScratchError &e) {
        Prompts::error(e.message());
    }
}

QDateTime creationTime(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    // Some file systems record no birth time, which leaves it invalid; lastModified is used then.
    const QDateTime born = info.birthTime();
    return storedTime(born.isValid() ? born : info.lastModified());
}

QDateTime storedTime(const QDateTime &fileTime) {
    QDateTime local = fileTime.toLocalTime();
    // Rebuilding the time from hour and minute drops seconds and milliseconds: 10:42:37.5 becomes
    // 10:42.
    local.setTime(QTime(local.time().hour(), local.time().minute()));
    return local;
}

QList<QStringList> noteRows(const QString &connectionName, qint64 contact) {
    QList<QStringList> rows;
    for (const ContactFile &f : ContactStore(connectionName).files(contact, FileKind::Note))
        rows << QStringList{Dates::formatShortDateTime(f.created), f.comments.toString(), QString::number(f.aa)};
    return rows;
}

QImage thumbnail(const QByteArray &bytes, const QString &fileName) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readThumbnail(&buffer, fileName);
}

QImage thumbnailOfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return readThumbnail(&file, path);
}

QString pictureFilter() {
    static const QStringList types{"bmp", "xpm", "png", "pbm", "pgm", "ppm", "ico",
                                   "icns", "cur", "jpg", "jpeg", "jpe", "jfif", "tga"};
    QStringList patterns;
    for (const QString &t : types)
        patterns << QStringLiteral("*.") + t;
    return QStringLiteral("Pictures (%1)").arg(patterns.join(QLatin1Char(' ')));
}

// Example on an 800 x 600 page: x 500 is past 400, so left 5 and width 495. x 300 gives left 317
// and width 473. With three lines at y 545, top 580 and height 54 are cut to 20. A pointer near
// the bottom or right edge can push the size below zero; the final max clamps it to 0.
QRect commentsHintGeometry(const QPoint &pointer, const QSize &page, int lines) {
    const int x = pointer.x();
    int left, width;
    if (x > page.width() / 2) {
        left = 5;
        width = x - 5;
    } else {
        left = x + 17;
        width = page.width() - left - 10;
    }
    const int top = pointer.y() + 35;
    int height = 18 * std::max(1, lines);
    if (top + height > page.height())
        height = page.height() - top;
    return QRect(left, top, std::max(0, width), std::max(0, height));
}

} // namespace ContactFiles
