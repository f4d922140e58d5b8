#pragma once
// The scratch folder of the preview: the shown message written as files that the preview, the viewer and the
// editor's opener read. <all-users folder>/temp/ holds htmlfile.htm (the HTML part), txtfile.htm (the plain part,
// made into a page when there is no HTML part) and the inline images; temp/attachments/ the attached files.
//
// Stored file names may come from anywhere (older or restored rows hold whatever a message named), so each is
// reduced to a leaf that stays in its folder and cannot take the place of the pages or the sub-folders; every
// file is created new with mode 0600, never through a link that was there before. An image whose name had to
// change is not found by the page, which still names the old one.

#include "mail/storedmail.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace PreviewFiles {

// A scratch file that could not be written; the text names the file and the reason.
class ScratchError : public std::runtime_error {
public:
    explicit ScratchError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

[[nodiscard]] QString scratchFolder();     // <all-users folder>/temp
[[nodiscard]] QString attachmentsFolder(); // <all-users folder>/temp/attachments
[[nodiscard]] QString htmlPagePath();      // temp/htmlfile.htm
[[nodiscard]] QString textPagePath();      // temp/txtfile.htm

using StoredFile = StoredMailFile;

struct StoredMessage {
    QByteArray html; // MSGHTMLPART, byte for byte
    QByteArray text; // MSGTEXTPART, byte for byte
    QList<StoredFile> files;
};

// The message's bodies and every ATTACHMENTS row (inline and attached; a NULL content reads empty). Throws DbError.
[[nodiscard]] StoredMessage read(const QString &connectionName, qint64 msgaa);

struct WrittenFile {
    QString storedName;
    QString path;
    qint64 size = 0;
    bool isInline = false;
};

struct Written {
    bool html = false; // htmlfile.htm holds the HTML part; else txtfile.htm holds the page of the plain part
    QString page;      // the page to show
    QString charset;   // what the HTML part declares (PreviewPage::detectCharset); empty for a plain page
    QList<WrittenFile> files; // in the order of the rows
    // The page and the message's files: all that the shown page may load.
    [[nodiscard]] QStringList allowedFiles() const;
};

// The leaf that a stored name becomes in a folder: SafeFileName::storedLeaf(), "_" put before one of the
// reserved names, at most 255 bytes, unique among `taken`.
[[nodiscard]] QString scratchName(const QString &storedName, const QStringList &reserved, const QStringList &taken);

// The paths that write() gives the files, in their order: the inline images in temp/, the others in
// temp/attachments/, each under its scratchName; empty for a name that cannot be placed there.
[[nodiscard]] QStringList scratchPaths(const QList<StoredFile> &files);

// Writes the message: the page first, beside its place, and only once it is complete every old file directly in
// temp/ and temp/attachments/ is deleted (sub-folders stay, a file that cannot be deleted is skipped) and the new
// files take their places. A failure throws ScratchError; when the page could not be written, nothing of the
// files shown before has changed.
[[nodiscard]] Written write(const StoredMessage &message);

// Creates `path` new with these bytes, mode 0600: what was at the path (a file or a link) is removed first and
// the new file never follows a link. False with the reason.
[[nodiscard]] bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace PreviewFiles
