#pragma once
// Files replaced whole or not at all. The new content goes into a file of its own beside the target; every
// write, the last flush and the sync to the disk are checked before that file is renamed over the target, and
// the folder is synced after it. On any failure the new file goes, the old one stays as it was, and the error
// names the target and the system's reason ("No space left on device").
//
// QSaveFile is not enough: with Qt 6.4 its commit() reports success when the flush of a small buffered write
// fails, and renames the empty file over the old one.
//
//     AtomicFile file(path);
//     if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
//         show(file.failure());

#include <QIODevice>
#include <QString>

// Why a file could not be written.
struct FileError {
    QString path;   // the file the caller asked for
    QString reason; // the system's words for it
    int code = 0;   // its errno

    bool isNull() const { return reason.isEmpty(); }
    // "Cannot write file "<path>": <reason>": the English form, for the error log and status texts.
    QString text() const;
};

class AtomicFile : public QIODevice {
public:
    // Who may read the file: its owner alone (the data folders' files), or whoever the process's umask lets
    // read a document saved where the user chose.
    enum class Access { Private, Shared };
    // What commit() does when the target exists: replaces it, or keeps it and fails (a file that only its
    // first writer may make).
    enum class Existing { Replace, Keep };

    explicit AtomicFile(QString path, Access access = Access::Private, Existing existing = Existing::Replace);
    ~AtomicFile() override; // what was not committed goes

    QString fileName() const { return m_path; }

    // Only QIODevice::WriteOnly: the new file is made beside the target.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // Puts the new file in the target's place; false (failure()) when anything before failed or fails now.
    [[nodiscard]] bool commit();
    // Drop the new file; the target stays as it was.
    void cancelWriting();
    void close() override;

    // The first failure since open(); null while there is none.
    const FileError &failure() const { return m_failure; }

    // The whole new content of path in one call; false with *error set when it cannot be written.
    [[nodiscard]] static bool write(const QString &path, const QByteArray &bytes, FileError *error,
                                    Access access = Access::Private);
    using QIODevice::write;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(int errorNumber);
    bool writeOut();
    void discard();

    QString m_path;
    Access m_access;
    Existing m_existing;
    QString m_partPath;
    int m_fd = -1;
    QByteArray m_buffer;
    FileError m_failure;
};
