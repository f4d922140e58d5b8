// The long history of the start-up benchmark: a database file made from the first-run database with generated
// contacts and logged calls, most of them from the contacts' phones.
//
//     startup_data <database file> <contacts> <calls>

#include "contacts_generator.h"

#include "data/database.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

void fillCalls(const QString &connection, int contacts, int calls) {
    Transaction transaction(connection);
    QSqlQuery insert(Db::database(connection));
    if (!insert.prepare(QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (?, ?, ?)")))
        throw DbError(insert.lastError());
    QRandomGenerator random(7);
    const QDateTime newest = QDateTime::currentDateTime();
    for (int i = 0; i < calls; ++i) {
        // A call every few minutes over the years, newest first; two in three from a contact.
        const QDateTime at = newest.addSecs(-qint64(i) * 420 - random.bounded(300));
        const bool known = i % 3 != 0 && contacts > 0;
        const int contact = known ? int(random.bounded(contacts)) : 0;
        insert.addBindValue(QDateTime(at.date(), QTime(at.time().hour(), at.time().minute())));
        insert.addBindValue(known ? ContactsGenerator::contact(contact).value(QStringLiteral("TIL1_WORK")).toString()
                                  : QStringLiteral("21%1").arg(random.bounded(100000000), 8, 10, QLatin1Char('0')));
        insert.addBindValue(known ? contact + 1 : 0);
        if (!insert.exec())
            throw DbError(insert.lastError());
    }
    transaction.commit();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_data <database file> <contacts> <calls>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int contacts = atoi(argv[2]);
    const int calls = atoi(argv[3]);
    QFile::remove(path);
    if (!QFile::copy(Paths::programFile(QStringLiteral("initial/melvarodb.iad")), path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        std::fprintf(stderr, "cannot copy the first-run database to %s\n", argv[1]);
        return 2;
    }
    try {
        DbConnection connection(QStringLiteral("startup_data"), path);
        ContactsGenerator::fill(connection.name(), contacts, {QStringLiteral("Family"), QStringLiteral("Work")});
        fillCalls(connection.name(), contacts, calls);
    } catch (const DbError &e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 1;
    }
    return 0;
}
