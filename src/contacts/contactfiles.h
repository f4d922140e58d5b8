#pragma once
// What the files, photos and notes of a contact need besides the tables: the scratch copy that a stored file
// is opened from, the creation time of a chosen file, the 100 x 100 thumbnails, the picture filter of the
// dialogs and the place of the comments hint. Shared by the contacts page and the contact editor.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QIODevice;

namespace ContactFiles {

// A scratch file that could not be written; the text names the file and the reason.
class ScratchError : public std::runtime_error {
public:
    explicit ScratchError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// <all-users folder>/temp
QString scratchFolder();
// Where a stored FILENAME is written in temp/: under its leaf as the received messages' files are
// (SafeFileName::storedLeaf: cleaned of separators and control characters, "", "." and ".." replaced, at most
// 255 bytes), so that every stored file can be opened; empty only when no path inside temp/ can be made.
QString scratchPath(const QString &storedName);
// Writes the bytes to scratchPath(storedName), replacing what is there (a link planted there is removed, never
// followed), mode 0600; returns the path. Throws ScratchError.
QString writeScratch(const QString &storedName, const QByteArray &bytes);
// The same with the bytes put into the file by `write` (which may throw; nothing is left then).
QString writeScratch(const QString &storedName, const std::function<void(QIODevice &file)> &write);
// Opens the stored file or photo with that FILES key: its contents written as writeScratch() writes them and handed
// to the desktop. A failure (the database, the scratch file) is shown, and nothing is opened.
void openStored(const QString &connectionName, qint64 fileAa, const QString &storedName);

// The creation time of a file as the contact's rows keep it: its birth time (else its last change) in local
// time, to the minute; invalid when the file does not exist.
QDateTime creationTime(const QString &path);
// A file system time as those rows keep it: local time (with the summer time of that date), seconds dropped.
QDateTime storedTime(const QDateTime &fileTime);

// The rows of a contact's note list, newest first: "Created" (short date and time), the subject, the key.
QList<QStringList> noteRows(const QString &connectionName, qint64 contact);

inline constexpr int ThumbnailSide = 100;
// The thumbnail of a picture: decoded at 100 x 100, stretched (proportions not kept); the kind is named by the
// extension of fileName, else read from the contents. Null when the bytes are no picture.
QImage thumbnail(const QByteArray &bytes, const QString &fileName);
// The same from a file on disk, read at that size without holding the full image. Null when no picture.
QImage thumbnailOfFile(const QString &path);
// The picture types of the photo dialogs, as a dialog filter ("Pictures (*.bmp *.xpm ...)").
QString pictureFilter();

// The comments hint over a list at pointer `pointer` on a page of size `page`, for a text of `lines` lines:
// in the right half it lies left of the pointer from x 5, else right of it (x + 17) up to 10 pixels before the
// right edge; its top is 35 below the pointer and its height 18 per line (at least one), cut at the bottom.
QRect commentsHintGeometry(const QPoint &pointer, const QSize &page, int lines);

} // namespace ContactFiles
