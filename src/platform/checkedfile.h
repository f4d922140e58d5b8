#pragma once
// A file made new and written through writes that are all checked: the first failure stays, with the file and
// the system's reason (also a write cut short by a full disk, which QFile reports as no error at all), and
// nothing more is written after it. The file goes with the object, or with close(), unless it was kept.
//
//     CheckedFile spool(folder + "receiving-XXXXXX.eml");
//     if (!spool.open(QIODevice::WriteOnly) || spool.write(bytes) != bytes.size() || !spool.flush())
//         log(spool.failure().text());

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

class CheckedFile : public QIODevice {
public:
    // Who may read the file: its owner alone (the data folders' files), or whoever the process's umask lets
    // read a document saved where the user chose.
    enum class Access { Private, Shared };

    // The file is made at open(), under the template's name with its last "XXXXXX" made unique.
    explicit CheckedFile(QString nameTemplate, Access access = Access::Private);
    ~CheckedFile() override;
    CheckedFile(const CheckedFile &) = delete;
    CheckedFile &operator=(const CheckedFile &) = delete;

    // Only QIODevice::WriteOnly.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // Closes the file and removes it.
    void close() override;
    // The file's path once it is open (the template before).
    QString fileName() const { return m_path; }
    // Writes out what is buffered; false (failure()) when that, or a write before, failed.
    [[nodiscard]] bool flush();
    // The first failure since open(); null while there is none.
    const FileError &failure() const { return m_failure; }

protected:
    // A file whose failures name another path: the one it is written for.
    CheckedFile(QString nameTemplate, Access access, QString failurePath);

    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;
    // Keeps the first failure: always false.
    bool fail(int errorNumber);
    // Writes out, syncs the file to the disk and closes it, keeping it; false (failure()) when any of it fails.
    [[nodiscard]] bool syncAndClose();
    // The file is not this object's to remove any more (it has another name now).
    void forget();

private:
    bool writeOut();

    QString m_template;
    QString m_failurePath;
    Access m_access;
    QString m_path;
    int m_fd = -1;
    bool m_made = false;
    QByteArray m_buffer;
    FileError m_failure;
};
