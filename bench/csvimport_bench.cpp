// CSV import: 100,000 generated contacts written as a UTF-8 CSV file with twenty columns (one a date, one notes
// with quotes and line breaks), loaded and imported through the import window's own code (its load, its lists,
// Button2, the progress bar), in one transaction. Target: under 5 s from the load to the commit. Anchor,
// measured in the same run: the same rows inserted into a fresh copy of the database by one prepared INSERT
// in one transaction, the values ready in memory. Both files are written without synchronous writes.
//
//     build/bin/csvimport_bench [contacts]     (exit status 1 when the target is missed or a row is missing)

#include "benchfigures.h"
#include "contacts_generator.h"
#include "testdb.h"

#include "contacts/csvdocument.h"
#include "contacts/importdata.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

// The generated columns, and the lists of the import window that take them.
const QList<QPair<QString, QString>> &columns()
{
    static const QList<QPair<QString, QString>> c{
        {"ONOMA", "ComboBox1"},         {"ADDR_HOME", "ComboBox2"},   {"TOWN_HOME", "ComboBox3"},
        {"ZIP_HOME", "ComboBox4"},      {"TIL1_HOME", "ComboBox7"},   {"KINITO1_HOME", "ComboBox9"},
        {"EMAIL_HOME", "ComboBox12"},   {"ADDR_WORK", "ComboBox14"},  {"TOWN_WORK", "ComboBox15"},
        {"TIL1_WORK", "ComboBox19"},    {"TIL2_WORK", "ComboBox20"},  {"KINITO1_WORK", "ComboBox21"},
        {"FAX_WORK", "ComboBox23"},     {"EMAIL_WORK", "ComboBox24"}, {"PROFESSION", "ComboBox26"},
        {"COMPANY", "ComboBox27"},      {"AFM", "ComboBox28"},        {"DOY", "ComboBox29"},
        {"BIRTHDAY", "ComboBox31"},     {"NOTES", "ComboBox34"}};
    return c;
}

QVariantMap contact(int i)
{
    QVariantMap c = ContactsGenerator::contact(i);
    if (i % 3 != 0)
        c.insert("BIRTHDAY", QDate(1940, 1, 1).addDays(i % 25000));
    if (i % 4 == 0)
        c.insert("NOTES", QStringLiteral("Met at the \"%1\" fair;\nasked for a catalogue.").arg(1990 + i % 30));
    return c;
}

QByteArray csvCell(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

QByteArray csvFile(int count)
{
    QByteArray out;
    QStringList header;
    for (const auto &c : columns())
        header << c.first;
    out += header.join(QLatin1Char(';')).toUtf8() + "\r\n";
    for (int i = 0; i < count; ++i) {
        const QVariantMap c = contact(i);
        QByteArrayList cells;
        for (const auto &[column, list] : columns()) {
            const QVariant v = c.value(column);
            cells << (v.metaType().id() == QMetaType::QDate ? Dates::formatShortDate(v.toDate()).toUtf8()
                                                              : csvCell(v.toString()));
        }
        out += cells.join(';') + "\r\n";
    }
    return out;
}

// Both files without synchronous writes: with them every page the engine writes waits for the disk, and the
// figures measure the disk and the other processes on it (see the closing note), not the import.
void writeAsync(const QString &path)
{
    QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"),
                                                QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
}

qint64 count(const QString &path)
{
    const DbConnection c = DbConnection::unique(QStringLiteral("bench.count"), path);
    return Db::scalar(c.name(), "SELECT COUNT(*) FROM EPAFES").toLongLong();
}

// The anchor: the same rows by one prepared INSERT in one transaction; milliseconds.
qint64 plainInsert(int rows)
{
    TestDb db(false);
    writeAsync(db.path());
    const DbConnection c = DbConnection::unique(QStringLiteral("bench.plain"), db.path());
    QStringList names, marks;
    for (const auto &col : columns()) {
        names << col.first;
        marks << QStringLiteral("?");
    }
    QList<QVariantList> values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QVariantMap m = contact(i);
        QVariantList row;
        for (const auto &col : columns())
            row << m.value(col.first);
        values << row;
    }
    QElapsedTimer t;
    t.start();
    {
        Transaction transaction(c.name());
        QSqlQuery insert(Db::database(c.name()));
        if (!insert.prepare(QStringLiteral("INSERT INTO EPAFES (%1) VALUES (%2)").arg(names.join(", "), marks.join(", "))))
            throw DbError(insert.lastError());
        for (const QVariantList &row : values) {
            for (int i = 0; i < row.size(); ++i)
                insert.bindValue(i, row[i]);
            if (!insert.exec())
                throw DbError(insert.lastError());
        }
        transaction.commit();
    }
    const qint64 ms = t.elapsed();
    if (count(db.path()) != rows)
        throw DbError(QStringLiteral("the plain insert lost rows"));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rows = sizeArgument(argc, argv, 100000);
    Dates::setLocale(QLocale(QStringLiteral("en_GB")));
    Prompts::Script prompts;
    bool ok = true;
    try {
        qint64 importMs = 0, loadMs = 0, peak = 0;
        {
            TestDb db(false);
            writeAsync(db.path());
            const QString path = db.dirs().root() + QStringLiteral("/contacts.csv");
            {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(csvFile(rows)) < 0)
                    throw DbError(QStringLiteral("cannot write the CSV file"));
            }
            std::printf("csv import: %d contacts, %d columns (one a date), file of %lld KiB\n", rows,
                        int(columns().size()), QFileInfo(path).size() / 1024);
            const qint64 before = residentKiB();
            TForm18 form;
            form.FormCreate();
            form.show();
            QElapsedTimer t;
            t.start();
            form.loadFile(path);
            loadMs = t.elapsed();
            for (const auto &[column, list] : columns()) {
                auto *box = form.findChild<ColumnList *>(list);
                box->showPopup();
                box->setCurrentIndex(box->findText(column));
                box->hidePopup();
            }
            QElapsedTimer import;
            import.start();
            form.Button2->click();
            while (form.importRunning())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            importMs = import.elapsed();
            peak = peakResidentKiB();
            if (prompts.texts() != QStringList{QStringLiteral("Import completed!")}) {
                std::printf("  the import said: %s\n", qPrintable(prompts.texts().join(" | ")));
                ok = false;
            }
            const qint64 stored = count(db.path());
            if (stored != rows) {
                std::printf("  %lld contacts stored of %d\n", stored, rows);
                ok = false;
            }
            std::printf("  load %lld ms + import %lld ms = %lld ms from the load to the commit (target 5000 ms)\n",
                        loadMs, importMs, loadMs + importMs);
            std::printf("  peak resident memory %lld KiB (%lld KiB before the window and the load)\n", peak, before);
        }
        const qint64 plainMs = plainInsert(rows);
        std::printf("  anchor: one prepared INSERT of the same rows into a fresh copy: %lld ms (%.0f rows/s)\n",
                    plainMs, rows * 1000.0 / qMax<qint64>(1, plainMs));
        std::printf("  import / anchor: %.2f (import alone), %.2f (load and import)\n",
                    double(importMs) / qMax<qint64>(1, plainMs), double(loadMs + importMs) / qMax<qint64>(1, plainMs));
        if (loadMs + importMs > 5000)
            ok = false;
    } catch (const DbError &e) {
        std::printf("csv import: %s\n", qPrintable(e.message()));
        return 1;
    }
    return ok ? 0 : 1;
}
