#pragma once
// The dataset layer: a SELECT on a named connection fetched into memory with a current row, master links,
// client-side sort and edits by key; the same class runs scratch statements (Query1..Query4).
//
// Failures throw DbError (database.h); handlers connected to the signals catch what they raise themselves
// (an exception must not cross a signal). Row positions of the cursor (recNo, moveTo) count from 1 as the
// component library did; row indexes of the *At accessors count from 0 as Qt models do.

#include "data/database.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QItemSelectionModel;

// An in-memory query result with a current row: the stand-in for the component library's query dataset.
class Dataset : public QObject {
    Q_OBJECT
public:
    // On the main connection unless told otherwise (windows and threads pass their own).
    explicit Dataset(const QString &objectName, const QString &connectionName = Db::mainConnectionName,
                     QObject *parent = nullptr);
    ~Dataset() override;

    QString connectionName() const { return m_connection; }
    void setConnectionName(const QString &name);

    // Statement text with ":NAME" placeholders. Setting it closes the dataset and forgets the bound values.
    QString sql() const { return m_sql; }
    void setSql(const QString &sql);
    // Bound values by placeholder name (with or without the colon); a placeholder without a value is NULL.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    void clearParams();

    // Runs the statement and fetches every row: beforeOpen, afterOpen, then afterScroll on the first row.
    void open();
    void close(); // afterClose
    // Runs the statement afresh (so it sees what other connections committed), keeps the sort and the current
    // row by key where it still exists (else the same position); afterRefresh, then afterScroll.
    void refresh();
    bool isActive() const { return m_active; }

    // Scratch statements: runs a non-SELECT with the bound values and returns the rows it changed.
    int execSql();
    // Runs an "INSERT ... RETURNING <key>" committed and returns the key the database assigned.
    [[nodiscard]] QVariant execReturning();

    // Cursor. next() past the last row sets eof() and stays on the last row, prior() likewise for bof().
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int recNo);                                  // 1..recordCount(); false when out of range
    bool locate(const QString &field, const QVariant &value, // first row (from the top) whose field equals value
                Qt::CaseSensitivity cs = Qt::CaseSensitive); //   (numbers as numbers, else as text); false: stays
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recordCount() const { return int(m_rows.size()); }
    int recNo() const { return m_rows.isEmpty() ? 0 : m_current + 1; } // 0 when empty

    // Fields of the current row, by name (case-insensitive). Text BLOBs come as QString; NULL is a null QVariant.
    // An unknown name, or a closed dataset, throws DbError; an empty dataset reads NULL.
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &field) const; // -1 when unknown
    QVariant value(const QString &field) const;
    bool isNull(const QString &field) const;
    QString text(const QString &field) const;         // NULL -> "", bytes decoded as UTF-8
    qint64 asInt(const QString &field) const;         // NULL or not a number -> 0
    double asDouble(const QString &field) const;      // NULL -> 0
    QDateTime asDateTime(const QString &field) const; // NULL -> invalid
    QByteArray bytes(const QString &field) const;     // BLOB contents; text as UTF-8
    // Any row by 0-based index and field index, for models and reports.
    QVariant valueAt(int row, int field) const;

    // Display formats (QDateTime::toString formats) for date/time fields, kept across opens.
    void setDisplayFormat(const QString &field, const QString &format);
    QString displayText(const QString &field) const; // current row
    QString displayTextAt(int row, int field) const;

    // Master link: while open, re-queried for the master's current row with detailField = masterField
    // (no rows while the master is closed or empty). This re-query emits afterScroll only, never afterOpen.
    void setMaster(Dataset *master, const QString &masterField, const QString &detailField);
    void clearMaster();
    Dataset *master() const { return m_master; }

    // Client-side sort kept across opens: "FIELD [ASC|DESC][, FIELD [ASC|DESC]...]"; empty = database order.
    // Changing it re-sorts an open dataset and keeps its current row.
    void setSortedFields(const QString &spec);
    QString sortedFields() const { return m_sortSpec; }

    // Edits by key. Key columns: setKeyFields(), else the primary key of the update table. The update table:
    // setUpdateTable(), else the table after the first FROM of the statement.
    void setKeyFields(const QStringList &fields);
    void setUpdateTable(const QString &table);
    QStringList keyFields() const;
    QString updateTable() const;
    // UPDATE ... SET values WHERE key = the current row's key; no matching row throws DbError. The current
    // row in memory takes the new values.
    void updateByKey(const QVariantMap &values);
    // DELETE of the current row by key; the row leaves memory and the next row (else the last) is current.
    void deleteByKey();

signals:
    void beforeOpen();
    void afterOpen();
    void afterClose();
    // The current row changed: a move, or new rows after open, refresh or a master's re-query.
    void afterScroll();
    void afterRefresh();
    // For models: rows about to be replaced and replaced (open, close, refresh, re-query, sort, delete), or
    // one row's values changed by updateByKey.
    void rowsAboutToReset();
    void rowsReset();
    void rowChanged(int row);
    // A re-query driven by the master failed; the dataset has been closed.
    void errorOccurred(const QString &message);

private:
    struct Row {
        QList<QVariant> values;
        int seq = 0; // position in the database's order
    };

    void runQuery(bool keepPosition);
    void masterMoved();
    void applySort();
    void setCurrent(int index);
    void requireActive() const;
    int requireField(const QString &field) const;
    QVariantMap currentKey() const;
    void emitScroll();

    QString m_connection;
    QString m_sql;
    QVariantMap m_params;
    bool m_active = false;
    QStringList m_fields;
    QList<Row> m_rows;
    int m_current = 0;
    bool m_eof = true;
    bool m_bof = true;
    QHash<QString, QString> m_displayFormats; // upper-case field -> format
    QPointer<Dataset> m_master;
    QString m_masterField;
    QString m_detailField;
    QList<QMetaObject::Connection> m_masterLinks;
    QString m_sortSpec;
    QList<QPair<QString, bool>> m_sort; // field, descending
    QStringList m_keyFields;
    mutable QStringList m_derivedKey;
    mutable QString m_derivedKeyTable;
    QString m_updateTable;
};

// A read-only table model over a dataset for grids and lists: one column per field (or the chosen fields),
// titles settable, cells through the dataset's display formats; sort() sets the dataset's client-side sort.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    // Fields shown, in order; empty = every field of the dataset.
    void setColumns(const QStringList &fields);
    QStringList columns() const;
    QString fieldAt(int column) const;
    int columnOf(const QString &field) const; // -1 when not shown
    void setTitle(const QString &field, const QString &title);

    // Keeps a view's current row and the dataset's current row in step, both ways.
    void followSelection(QItemSelectionModel *selection);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QList<int> shownFields() const;
    void syncSelection();

    QPointer<Dataset> m_dataset;
    QStringList m_columns;
    QHash<QString, QString> m_titles;
    QPointer<QItemSelectionModel> m_selection;
    QList<int> m_fieldIndexes;
    bool m_syncing = false;
};
