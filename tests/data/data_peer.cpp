// A second process on the same database file, started by the database tests while they hold the file open.
// data_peer <database file> <number>: prints the name of contact 1, records a call from <number>, prints
// "ok <count of INCOMING rows>"; any database failure prints "error <message>" and exits 1.

#include "data/database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() != 3) {
        out << "usage: data_peer <database> <number>\n";
        return 2;
    }
    try {
        DbConnection conn(QStringLiteral("peer"), args.at(1));
        out << "name " << Db::scalar(conn.name(), QStringLiteral("SELECT ONOMA FROM EPAFES WHERE AA = 1")).toString()
            << '\n';
        Db::exec(conn.name(), QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (:T, :N, 0)"),
                 {{QStringLiteral("T"), QDateTime::currentDateTime()}, {QStringLiteral("N"), args.at(2)}});
        out << "ok " << Db::scalar(conn.name(), QStringLiteral("SELECT COUNT(*) FROM INCOMING")).toInt() << '\n';
    } catch (const DbError &e) {
        out << "error " << e.message() << '\n';
        return 1;
    }
    return 0;
}
