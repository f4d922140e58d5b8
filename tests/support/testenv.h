#pragma once
// Fresh, private data folders for one test program: the per-user and all-users roots live in a temporary
// folder, the environment points the program's folder lookup at them, and they vanish with the object.

#include <QString>
#include <QTemporaryDir>

class TestDataDirs {
public:
    TestDataDirs();
    ~TestDataDirs();
    TestDataDirs(const TestDataDirs &) = delete;
    TestDataDirs &operator=(const TestDataDirs &) = delete;

    QString root() const { return m_dir.path(); }
    QString userDir() const;   // "<root>/local/Melvaro/"
    QString commonDir() const; // "<root>/common/Melvaro/"

    // Creates both data folders as the program would (editor files, temp/, Backups/).
    void createFolders();
    // Copies one first-run file from the program folder's initial/ into the per-user folder.
    QString installInitialFile(const QString &name);

    // A path under the sample data that nobody here wrote; empty when the samples are absent.
    static QString testData(const QString &relative);

private:
    QTemporaryDir m_dir;
};

// A program folder of the test's own: links to every entry of the staged one, plus the files the test puts
// there (an upgrade script, an update key). The process's folder lookup points at it while it exists; make it
// before the first database connection, so that the engine's root is reached through it from the start.
class TestProgramDir {
public:
    TestProgramDir();
    ~TestProgramDir();
    TestProgramDir(const TestProgramDir &) = delete;
    TestProgramDir &operator=(const TestProgramDir &) = delete;

    QString path() const { return m_dir.path(); }
    // Writes (or replaces) a file of the folder; removes it when bytes is null.
    void setFile(const QString &name, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};
