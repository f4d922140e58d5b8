/*
 * Writes a stored message into the preview's scratch folders. read() loads the bodies and the
 * ATTACHMENTS rows, and write() turns them into files. write() makes sure both folders exist,
 * stages the pages beside their places, clears the old files, renames the stages in, then writes
 * each file at the path scratchPaths() gives it. scratchPaths() and scratchName() reduce stored
 * names to leaves that are unique within each folder and cannot take a page's or a sub-folder's
 * name. Every file goes through writeNewFile(), which removes what is at the path and then creates
 * the file exclusively, without following links.
 */
#include "mail/previewfiles.h"

#include "data/database.h"
#include "mail/previewpage.h"
#include "platform/paths.h"
#include "platform/safefilename.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PreviewFiles {

namespace {

const QString htmlPageName = QStringLiteral("htmlfile.htm");
const QString textPageName = QStringLiteral("txtfile.htm");
const QString attachmentsName = QStringLiteral("attachments");
// The pages are written beside their places under these names and renamed in once complete.
const QString htmlStageName = QStringLiteral(".htmlfile.htm.part");
const QString textStageName = QStringLiteral(".txtfile.htm.part");

// Qt's file-name encoding, used for every path handed to the POSIX calls here.
QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
QString reason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString cannotWrite(const QString &path, const QString &why) {
    return QStringLiteral("The file %1 can't be written: %2").arg(QDir::toNativeSeparators(path), why);
}

// A real folder at the path, made (0700) when missing. With `replaceOther`, a link or file in its place is
// removed first, so that nothing is ever written through a link planted there.
void ensureFolder(const QString &path, bool replaceOther) {
    struct stat st {};
    // lstat, not stat: a link at the path is seen as a link and never as the folder it points to.
    if (::lstat(native(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        // For temp itself (replaceOther false) a non-folder is an error; for temp/attachments it
        // is unlinked and the folder is made in its place.
        if (!replaceOther || ::unlink(native(path).constData()) != 0)
            throw ScratchError(QStringLiteral("The scratch folder %1 is not a folder").arg(path));
    }
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
        throw ScratchError(QStringLiteral("The scratch folder %1 can't be created: %2").arg(path, reason()));
}

// Deletes every entry directly in the folder that is not a folder (files, links of any kind), except `keep`;
// what cannot be deleted stays.
void clearFolder(const QString &folder, const QStringList &keep) {
    // A folder that cannot be opened is left as it is, with no error.
    DIR *dir = ::opendir(native(folder).constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || keep.contains(name))
            continue;
        const QByteArray path = native(folder + QLatin1Char('/') + name);
        struct stat st {};
        // Because lstat does not follow links, a link to a folder is unlinked itself; real
        // sub-folders and entries whose unlink fails stay.
        if (::lstat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            (void)::unlink(path.constData());
    }
    ::closedir(dir);
}

// Turns writeNewFile()'s false into a ScratchError carrying its message.
void writeOrThrow(const QString &path, const QByteArray &bytes) {
    QString error;
    if (!writeNewFile(path, bytes, &error))
        throw ScratchError(error);
}

} // namespace

ScratchError::ScratchError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString scratchFolder() {
    return QDir::cleanPath(Paths::commonFile(QStringLiteral("temp")));
}

QString attachmentsFolder() {
    return scratchFolder() + QLatin1Char('/') + attachmentsName;
}

QString htmlPagePath() {
    return scratchFolder() + QLatin1Char('/') + htmlPageName;
}

QString textPagePath() {
    return scratchFolder() + QLatin1Char('/') + textPageName;
}

StoredMessage read(const QString &connectionName, qint64 msgaa) {
    std::optional<StoredMail> stored = StoredMail::read(connectionName, msgaa, StoredMail::Contents::With);
    if (!stored)
        throw DbError(QStringLiteral("The message %1 is not stored any more").arg(msgaa));
    return {std::move(stored->html), std::move(stored->text), std::move(stored->files)};
}

QStringList Written::allowedFiles() const {
    QStringList paths{page};
    for (const WrittenFile &f : files)
        paths << f.path;
    return paths;
}

QString scratchName(const QString &storedName, const QStringList &reserved, const QStringList &taken) {
    // When the leaf is one of the reserved names, for example an inline image named htmlfile.htm,
    // the leaf of "_htmlfile.htm" is used instead, and SafeFileName::unique() then keeps it apart
    // from the names already taken in that folder.
    QString name = SafeFileName::storedLeaf(storedName);
    if (reserved.contains(name))
        name = SafeFileName::leaf(QLatin1Char('_') + name);
    const QSet<QString> takenSet(taken.cbegin(), taken.cend());
    return SafeFileName::unique(name, takenSet);
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error) {
    const QByteArray p = native(path);
    // Removing the old entry first lets the exclusive create below succeed. ENOENT only means
    // there was nothing to remove.
    if (::unlink(p.constData()) != 0 && errno != ENOENT) {
        *error = cannotWrite(path, reason());
        return false;
    }
    // O_EXCL with O_NOFOLLOW makes the open fail if anything, a link included, appears at the path
    // between the unlink and the open.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = cannotWrite(path, reason());
        return false;
    }
    qsizetype done = 0;
    // write() may write only part of the buffer, so the loop resumes at `done`. EINTR is retried,
    // and a return of 0 counts as a failure.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = cannotWrite(path, reason());
            ::close(fd);
            (void)::unlink(p.constData());
            return false;
        }
        done += n;
    }
    if (::close(fd) != 0) {
        *error = cannotWrite(path, reason());
        (void)::unlink(p.constData());
        return false;
    }
    return true;
}

Written write(const StoredMessage &message) {
    const QString temp = scratchFolder();
    // temp is only made when missing, while temp/attachments is also made in place of a file or
    // link found there.
    ensureFolder(temp, false);
    const QString files = attachmentsFolder();
    ensureFolder(files, true);

    Written written;
    written.html = !message.html.isEmpty();
    QList<std::pair<QString, QString>> staged; // stage -> place
    // Only the stage files are written in this block. On failure just they are removed, and the
    // pages and files shown before are untouched.
    try {
        if (written.html) {
            QByteArray page = message.html;
            written.charset = PreviewPage::detectCharset(&page);
            writeOrThrow(temp + QLatin1Char('/') + htmlStageName, page);
            staged.append({htmlStageName, htmlPageName});
            if (!message.text.isEmpty()) {
                writeOrThrow(temp + QLatin1Char('/') + textStageName, message.text);
                staged.append({textStageName, textPageName});
            }
        } else {
            writeOrThrow(temp + QLatin1Char('/') + textStageName, PreviewPage::plainTextPage(message.text));
            staged.append({textStageName, textPageName});
        }
    } catch (const ScratchError &) {
        for (const auto &[stage, place] : staged)
            (void)::unlink(native(temp + QLatin1Char('/') + stage).constData());
        throw;
    }

    // The stage names are kept so the renames below still find them; temp/attachments is emptied
    // of every file.
    clearFolder(temp, {htmlStageName, textStageName});
    clearFolder(files, {});
    // A message with an HTML and a plain part gets both htmlfile.htm and txtfile.htm. One without
    // HTML gets only txtfile.htm, built by plainTextPage().
    for (const auto &[stage, place] : staged) {
        const QString to = temp + QLatin1Char('/') + place;
        if (::rename(native(temp + QLatin1Char('/') + stage).constData(), native(to).constData()) != 0)
            throw ScratchError(cannotWrite(to, reason()));
    }
    written.page = written.html ? htmlPagePath() : textPagePath();

    // The paths come from scratchPaths() in row order, so index i belongs to the file at index i.
    const QStringList paths = scratchPaths(message.files);
    for (qsizetype i = 0; i < message.files.size(); ++i) {
        const StoredFile &file = message.files.at(i);
        const QString path = paths.at(i);
        // An empty path stops the run here; the files written before it stay in their folders.
        if (path.isEmpty())
            throw ScratchError(cannotWrite((file.isInline ? temp : files) + QLatin1Char('/') + file.name,
                                           QStringLiteral("not a file name")));
        writeOrThrow(path, file.content);
        written.files.append({file.name, path, file.content.size(), file.isInline});
    }
    return written;
}

QStringList scratchPaths(const QList<StoredFile> &files) {
    // Inline files share temp/ with the pages, their stages and the attachments folder, so all
    // those names are reserved there; in temp/attachments only "tmp" is. Each folder keeps its own
    // taken list, so the same name can appear once in each.
    const QStringList pageNames{htmlPageName, textPageName, attachmentsName, htmlStageName, textStageName};
    const QStringList fileFolderNames{QStringLiteral("tmp")};
    QStringList inlineTaken, attachedTaken;
    QStringList paths;
    for (const StoredFile &file : files) {
        QStringList &taken = file.isInline ? inlineTaken : attachedTaken;
        const QString name = scratchName(file.name, file.isInline ? pageNames : fileFolderNames, taken);
        taken << name;
        paths << SafeFileName::join(file.isInline ? scratchFolder() : attachmentsFolder(), name);
    }
    return paths;
}

} // namespace PreviewFiles
