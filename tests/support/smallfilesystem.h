#pragma once
// A small file system of the test's own for tests of a full disk: a tmpfs mounted on a folder, which fill()
// fills to the brim (or to a few pages short of it), so that writes there fail with "No space left on device"
// as on a full disk. Mounting needs root; elsewhere the object is not mounted and whyNot() says why:
//
//     SmallFileSystem disk(folder);
//     if (!disk.mounted())
//         QSKIP(qPrintable(disk.whyNot()));
//     QVERIFY(disk.fill());
//
// What the folder held is copied onto the new file system first, so a test may mount it on a data folder it
// has filled. Files held open keep the ones underneath: mount before anything opens the files it writes (the
// database included). Only a folder inside the temporary folder is mounted on (anything else stops the test
// program). The file system goes with the object, also when a test stops half-way, and the folder then holds
// what it held before.

#include <QString>

class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &folder, qint64 sizeBytes = 16 * 1024 * 1024);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString folder() const { return m_folder; }

    // Takes the free space up to at most leaveFree bytes (whole pages), with a file of its own.
    [[nodiscard]] bool fill(qint64 leaveFree = 0);
    // Gives the space taken by fill() back.
    void unfill();
    qint64 freeBytes() const;

private:
    QString fillerPath() const;

    QString m_folder;
    bool m_mounted = false;
    QString m_whyNot;
};
