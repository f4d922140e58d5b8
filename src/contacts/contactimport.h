#pragma once
// The import of contacts from a CSV document: which CSV column fills which contact column, the check of every
// row before anything is stored, and the insert of one contact per data row in one transaction, on a thread
// with a connection of its own.

#include "app/localization.h"
#include "contacts/csvdocument.h"
#include "platform/threads.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// A contact column the import can fill, beside the label that names it.
struct ImportField {
    QString column; // EPAFES column
    L10n::Key label;
    bool date; // read as a short date
};

// The 38 fields in the order of the import window's lists.
const QList<ImportField> &importFields();
// The field's label as the user reads it, without its arrow ("Birthday" for "Birthday-->").
QString importFieldName(const ImportField &field);

class ContactImport {
public:
    // mapping[i] is the CSV column (from 0) that fills importFields()[i]; -1 (or a missing entry) leaves that
    // column NULL.
    ContactImport(std::shared_ptr<const CsvDocument> document, QList<int> mapping);

    // The data rows: every row after the header.
    int rowCount() const;

    // Checks every mapped cell of every data row: dates in the system's short date format (an empty cell is
    // NULL) and text lengths against the column definitions of the database on the connection. Empty when
    // every cell fits, else the message for the first one that does not (line, CSV column, field). Throws
    // DbError.
    QString check(const QString &connectionName) const;

    // Inserts one contact per data row, in file order, with one prepared statement in one transaction:
    // `progress` hears the rows done; when `stop` says so the transaction is rolled back. True once
    // committed. A database failure throws DbError and stores nothing.
    bool store(const QString &connectionName, const std::function<void(int)> &progress,
               const std::function<bool()> &stop) const;

private:
    struct Mapped {
        const ImportField *field;
        int col;
    };
    QVariant value(const Mapped &m, int row) const;

    std::shared_ptr<const CsvDocument> m_document;
    QList<Mapped> m_mapped;
};

// Runs an import (check, then store) on a connection of its own to the database file. The main thread reads
// the outcome once finished() has come; progressed() reports the rows stored now and then.
class ContactImportThread : public TThreadBase {
    Q_OBJECT
public:
    ContactImportThread(ContactImport import, const QString &databasePath, QObject *parent = nullptr);
    ~ContactImportThread() override;

    // After the end: whether every row was committed, and else the message to show (empty when it was
    // asked to end).
    bool stored() const { return m_stored; }
    QString failure() const { return m_failure; }

signals:
    void progressed(int rows);

protected:
    void Execute() override;

private:
    ContactImport m_import;
    QString m_path;
    bool m_stored = false;
    QString m_failure;
};
