// A process that starts a backup of the database file it is given and stops in the middle of the copy, for a
// test to kill it there: backup_child <database> <target>. It prints "copying" once the first block is written.
#include "app/databasebackup.h"
#include "data/database.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

class StallingDevice : public QIODevice {
public:
    explicit StallingDevice(QIODevice &inner) : m_inner(inner) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 written = m_inner.write(data, size);
        static_cast<QFile &>(m_inner).flush();
        std::printf("copying\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
        return written;
    }

private:
    QIODevice &m_inner;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    try {
        const DbConnection connection(QStringLiteral("child"), QString::fromLocal8Bit(argv[1]));
        Backups::DatabaseBackup backup(connection.name(), QString::fromLocal8Bit(argv[1]));
        backup.setTargetWrapper([](QFile &part) { return std::make_unique<StallingDevice>(part); });
        QString error;
        (void)backup.run(QString::fromLocal8Bit(argv[2]), &error);
        std::fprintf(stderr, "%s\n", qPrintable(error));
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
