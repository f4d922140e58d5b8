#pragma once
// Lists over tables that grow without bound (the calls log): rows are read from the database in pages as a
// view scrolls to them, each page a short statement of its own that goes on after the last row read (keyset
// paging). No cursor stays open between two pages, and a list holds only the rows it was scrolled to.
//
// A page goes on from the sort values of the last row read, never from a row count: a row stored or deleted
// meanwhile neither repeats a row at a page boundary nor skips one. Rows of equal sort values are told apart
// by the order's last key, which must be unique per row and never NULL (a table's identity key).

#include "data/database.h"
#include "data/sqltext.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// One key of a paged statement's order.
struct PageKey {
    QString expression; // as written in ORDER BY and in the page conditions: "INCOMING.IMEROM"
    QString field;      // the result column that carries its value: "IMEROM"
    bool descending = false;
    // A key that is never NULL lets a page start with a plain range bound on it, which an index serves.
    bool nullable = true;
};

// A quicker way to a page for a condition that its index can serve only by first reading every row it
// selects (a number's first digit selects half of the log): the next `rows` rows of the order, within the part
// of the condition that the order's own index serves, are walked through that index with the whole condition
// tested row by row. Only when those rows do not fill the page is it read the ordinary way. A window needs an
// order whose keys are never NULL.
struct PageWindow {
    QString from;       // the table that holds the order's keys, for finding the window's last row
    QString rangeWhere; // the part of the condition that the order's index serves; may be empty
    QString endPlan;    // the plan of the statement that finds the window's last row
    QString rowPlan;    // the plan of the page read within the window
    int rows = 1000;
};

// A SELECT in the parts that paging needs. NULLs sort as the engine puts them by default: first when
// ascending, last when descending.
struct PagedStatement {
    QString select;       // "SELECT <columns> FROM <tables>", without WHERE and ORDER BY
    QString where;        // condition with ":NAME" placeholders; empty for every row
    QVariantMap values;   // the bound values of `where`
    QList<PageKey> order; // the last key is unique per row and never NULL
    QString plan;         // "PLAN ..." of a page; empty: the engine's own choice
    std::optional<PageWindow> window;

    bool isValid() const { return !select.isEmpty() && !order.isEmpty(); }
    QString orderBy() const; // "ORDER BY INCOMING.IMEROM DESC, INCOMING.AA DESC"
    QString sql() const;     // the whole statement, unpaged
    // "SELECT COUNT(*) ..." of its rows, with the placeholders of `where`.
    QString countSql() const;
    // At most `rows` rows after the row whose order-key values are `after` (empty: from the first row).
    SqlText::Positional page(const QVariantList &after, int rows) const;
    // The order-key values of the window's last row after `after` (no row: fewer rows remain).
    SqlText::Positional windowEnd(const QVariantList &after) const;
    // At most `rows` rows after `after`, up to and including the row whose keys are `end` (empty: to the end).
    SqlText::Positional windowPage(const QVariantList &after, const QVariantList &end, int rows) const;
};

// Reads a statement page by page on a connection of the calling thread; nothing stays open between pages.
class PageReader {
public:
    PageReader(const QString &connectionName, const PagedStatement &statement, int pageSize);

    // The next page, each row the field values in the statement's column order; empty once every row has
    // been read. Throws DbError.
    QList<QVariantList> next();
    bool atEnd() const { return m_atEnd; }
    // The size of the pages that follow; std::numeric_limits<int>::max() reads the rest in one statement.
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }
    // The statement's result columns (upper case), known after the first next().
    QStringList fieldNames() const { return m_fields; }

private:
    QList<QVariantList> run(const SqlText::Positional &statement, bool pageColumns);
    std::optional<QList<QVariantList>> readWindow();

    QString m_connection;
    PagedStatement m_statement;
    int m_pageSize;
    QStringList m_fields;
    QList<int> m_keyColumns; // the order keys' result columns
    QVariantList m_after;    // the order-key values of the last row read
    bool m_atEnd = false;
};

// A read-only table model over a paged statement, with a current row: grids show it, and the rows it holds
// grow by one page each time the view scrolls to its end (canFetchMore/fetchMore).
class PagedList : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int DefaultPageSize = 100;

    explicit PagedList(const QString &objectName, const QString &connectionName = Db::mainConnectionName,
                       QObject *parent = nullptr);

    QString connectionName() const { return m_connection; }
    void setPageSize(int rows);
    int pageSize() const { return m_pageSize; }

    // Replaces the statement; the list is closed until the next open().
    void setStatement(const PagedStatement &statement);
    const PagedStatement &statement() const { return m_statement; }

    // Reads the first page; its first row becomes current. On a DbError the list is left closed and empty,
    // and the error is rethrown.
    void open();
    void close();
    // Reads the statement again from its first page, so that rows stored, changed or deleted meanwhile show.
    // The current row stays on the same row while that row is listed (further pages are read as far as it
    // was), else the first row becomes current. Nothing happens while closed. On a DbError the list keeps
    // what it held and the error is rethrown.
    void refresh();
    bool isActive() const { return m_open; }
    // Open and holding no row: the statement selects nothing.
    bool isEmpty() const { return m_rows.isEmpty(); }
    // Every row of the statement has been read.
    bool atEnd() const { return !m_reader || m_reader->atEnd(); }

    // The first row of the statement, read on its own in a one-row statement, whatever the list holds
    // (also while it is closed): field name -> value; empty when the statement selects nothing or none is
    // set. Throws DbError.
    QVariantMap readFirstRow() const;

    // Rows held, 0-based.
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &field) const; // -1 when unknown
    QVariant valueAt(int row, const QString &field) const;
    QString textAt(int row, const QString &field) const; // "" for NULL
    QVariant keyAt(int row) const;                       // the value of the order's last key
    int rowOfKey(const QVariant &key) const;             // -1 when not held

    // Current row, 0-based; -1 when closed or empty.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    QVariant currentKey() const { return keyAt(m_current); }

    // Shown columns as result fields; every field when none are set.
    void setColumns(const QStringList &fields);
    QString fieldAt(int column) const;
    int columnOf(const QString &field) const; // -1 when not shown
    void setTitle(int column, const QString &title);
    void setTitleDecoration(int column, const QVariant &decoration); // beside the title (a sort mark)
    void setAlignment(int column, Qt::Alignment alignment);
    // The text a field's cells show; the value's own text when none is set.
    void setDisplayText(const QString &field, std::function<QString(const QVariant &)> format);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    // Reads the next page now (what a view's scrolling asks for). Throws DbError; false at the end.
    bool readNextPage();

signals:
    // The current row changed, or the rows were replaced (also by none).
    void currentChanged();
    // A page asked for by a view's scrolling could not be read; the list stops growing until it is opened
    // or refreshed again.
    void fetchFailed(const QString &message);

private:
    void replaceRows(QList<QVariantList> rows, std::optional<PageReader> reader, int current);
    int fieldOfColumn(int column) const;

    QString m_connection;
    int m_pageSize = DefaultPageSize;
    PagedStatement m_statement;
    bool m_open = false;
    std::optional<PageReader> m_reader;
    QStringList m_fields;
    int m_keyField = -1;
    QList<QVariantList> m_rows;
    int m_current = -1;

    QStringList m_columns;
    QHash<int, QString> m_titles;
    QHash<int, QVariant> m_decorations;
    QHash<int, Qt::Alignment> m_alignments;
    QHash<QString, std::function<QString(const QVariant &)>> m_formats; // upper-case field
};
