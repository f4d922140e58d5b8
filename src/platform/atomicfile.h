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

#include "platform/checkedfile.h"

class AtomicFile : public CheckedFile {
public:
    // What commit() does when the target exists: replaces it, or keeps it and fails with EEXIST (a file that
    // only its first writer may make).
    enum class Existing { Replace, Keep };

    explicit AtomicFile(QString path, Access access = Access::Private, Existing existing = Existing::Replace);

    // Puts the new file in the target's place; false (failure()) when anything before failed or fails now.
    // Not committed, the new file goes with the object or close(); the target stays as it was.
    [[nodiscard]] bool commit();
    void cancelWriting() { close(); }

    // The whole new content of path in one call; false with *error set when it cannot be written.
    [[nodiscard]] static bool write(const QString &path, const QByteArray &bytes, FileError *error,
                                    Access access = Access::Private);
    using QIODevice::write;

private:
    QString m_target;
    Existing m_existing;
};
