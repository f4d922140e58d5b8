#pragma once
// A contact list with a statement and a current row: what the contacts grid and the chooser's grid show. It
// answers its statement (a ContactQuery) from the in-memory ContactIndex, so a search costs no table scan and the
// grid holds only the index's rows, never copies of whole contacts.
//
// For the other parts of the program this is "the list" of the contacts page: it is reached as
// Form2->contactsPage->list() (and the chooser's as Form9->list()). The page keeps the main window's shared
// dataset EPAFES on the current contact of the list (every column of that one row, re-read at every move), so
// EPAFES.value(...) of the current row, its afterScroll and the FILES master link work as before; code that
// used to move, refresh or re-query EPAFES as a list calls the list instead:
//     refresh EPAFES with its statement      -> list.requery()
//     re-query keeping the record number     -> list.requeryKeepingRecNo()
//     move to the contact with key K / name N -> list.locateKey(K) / list.locateName(N)
//     set another statement                  -> list.open(ContactQuery::...)
// A change stored through ContactStore reaches the index at once; requery() also catches up with writers that
// went around it.
//
// While the index is still being read (ContactIndex::loadLater) the list runs its statement on the database
// instead and fetches the rows as they are needed: a screen at a time as the grid scrolls, and up to the row a
// caller asks for; recordCount() is the statement's count all the same. Once the index is ready the list
// answers from it again, keeping its current contact.

#include "contacts/contactindex.h"
#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

class ContactList : public QAbstractTableModel {
    Q_OBJECT
public:
    // Category links are read on `connectionName` (the list's own connection).
    ContactList(ContactIndex *index, const QString &connectionName, QObject *parent = nullptr);
    ~ContactList() override;

    ContactIndex *contactIndex() const { return m_index; }
    void setContactIndex(ContactIndex *index);
    QString connectionName() const { return m_connection; }

    // Shown columns, as fields of ContactRow::fields(); the column of a field never changes.
    void setColumns(const QStringList &fields);
    QStringList columns() const { return m_columns; }
    QString fieldAt(int column) const { return m_columns.value(column); }
    int columnOf(const QString &field) const { return m_columns.indexOf(field.toUpper()); }
    void setTitle(int column, const QString &title);
    // What a column title shows beside its text (a sort mark); an invalid QVariant shows nothing.
    void setTitleDecoration(int column, const QVariant &decoration);
    void setAlignment(int column, Qt::Alignment alignment);

    // Replaces the statement and opens it; the first row becomes current. On a DbError the list is left empty
    // (and closed) and the error is rethrown for the caller to show.
    void open(const ContactQuery &query);
    // Runs the statement again after catching up with the table: the current contact stays current when it is
    // still listed, else the row at the same position (the last row when the list got shorter).
    void requery();
    // Runs the statement again and makes the row at the same record number current.
    void requeryKeepingRecNo();
    void close();
    bool isOpen() const { return m_open; }
    const ContactQuery &query() const { return m_query; }
    // The rows come from the database, not (yet) from the index.
    bool answersFromDatabase() const { return m_cursor != nullptr; }
    // Rows fetched at a time while answering from the database.
    void setFetchBatch(int rows) { m_batch = qMax(1, rows); }

    int recordCount() const { return m_cursor ? m_total : int(m_rows.size()); }
    qint64 keyAt(int row) const;
    QString textAt(int row, const QString &field) const; // "" for NULL
    bool isNullAt(int row, const QString &field) const;

    // Current row, 0-based; -1 when the list is empty or closed. recNo() counts from 1 (0 when empty).
    int currentRow() const { return m_current; }
    int recNo() const { return m_current + 1; }
    qint64 currentKey() const { return keyAt(m_current); }
    // Re-opens a one-contact dataset (its statement takes :AA) on the current row's contact; closed when the
    // list is. Throws DbError.
    void loadCurrentInto(Dataset &contact) const;
    void setCurrentRow(int row);
    bool locateKey(qint64 aa);                // first listed row of that contact; false: nothing moves
    bool locateName(const QString &name);     // first row whose ONOMA equals the name exactly

    int rowCount(const QModelIndex &parent = QModelIndex()) const override; // the rows fetched
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The statement was run (open, requery); the rows and the current row are new.
    void opened();
    // The current row changed, or the rows were replaced (also to none).
    void currentChanged();

private:
    void run(const ContactQuery &query, int keepRow, qint64 keepKey);
    // The statement on the database: its count and its first rows. Throws DbError.
    std::vector<ContactRowPtr> openCursor(const ContactQuery &query);
    // The cursor's next rows, at most `batch`; *ended once it has no more.
    std::vector<ContactRowPtr> readCursor(int batch, bool *ended);
    // Appends the cursor's next rows, at most `batch`; the cursor goes once it has no more.
    void fetchBatch(int batch);
    // The first row, fetching as needed, for which pred holds; -1 when none does.
    int findRow(const std::function<bool(const ContactRow &)> &pred);
    // Fetches until `row` is listed or the statement has no more rows; false when it has fewer.
    bool fetchTo(int row) const;
    void dropCursor();
    void indexLoadingEnded();
    QHash<qint64, int> categoryLinks(const QString &category) const;

    QPointer<ContactIndex> m_index;
    QString m_connection;
    QStringList m_columns;
    QList<int> m_fieldOfColumn;
    QHash<int, QString> m_titles;
    QHash<int, QVariant> m_decorations;
    QHash<int, Qt::Alignment> m_alignments;
    ContactQuery m_query;
    bool m_open = false;
    std::vector<ContactRowPtr> m_rows;
    int m_current = -1;
    // Answering from the database: the statement's rows not fetched yet, where the index's fields are in its
    // record, and the statement's count.
    std::unique_ptr<QSqlQuery> m_cursor;
    QList<int> m_cursorFields;
    int m_cursorKey = -1;
    int m_total = 0;
    int m_batch = 100;
    QMetaObject::Connection m_indexWatch;
};
