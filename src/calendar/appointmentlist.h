#pragma once
// The appointments page's list without its window: the rows of a filter or a search, read in pages as a view
// scrolls to them (the database orders them latest start first, the list's own order after every reading),
// sorted on any column by the page's rules, which reads the rows not yet read first. Reads only the columns
// it shows and the contact key, never the notes.

#include "calendar/randevustore.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class PageReader;

// One row of the list.
struct TCustRec2 {
    QString type;
    QString name; // CONTNAME
    QString subject;
    QDateTime creTime;
    QDateTime start;
    QDateTime end;
    qint64 key = 0;                 // APP_AA
    std::optional<qint64> contCode; // the entry's contact; none for a task
};

class AppointmentList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TypeColumn, StartColumn, EndColumn, NameColumn, SubjectColumn, CreTimeColumn, KeyColumn };
    static constexpr int ColumnCount = 7;
    static constexpr int DefaultPageSize = 100;

    explicit AppointmentList(const QString &connectionName, QObject *parent = nullptr);
    ~AppointmentList() override;

    void setPageSize(int rows);

    // Reads the first page of the rows that `condition` selects (Randevu::listCondition, searchCondition),
    // latest start first. Throws DbError; the list then holds no rows.
    void open(const Randevu::Statement &condition);
    // Reads the same condition again from its first page, keeping the sort of the moment (a sort other than
    // the database's reads every row). Throws DbError; the list then keeps what it held.
    void reload();
    bool isOpen() const { return m_open; }

    // Every row of the condition has been read.
    bool atEnd() const;
    // Reads the next page now; false at the end. Throws DbError.
    bool readNextPage();
    // Reads the rows not read yet. Throws DbError.
    void readAll();
    // Whether views may ask for pages themselves (canFetchMore/fetchMore); true at first. A tree view asks
    // for one more page at every layout, whatever it shows: its owner turns this off and reads pages as the
    // view scrolls near its end.
    void setFetchedByView(bool on) { m_fetchedByView = on; }
    // The row of that key, reading on until it is found; -1 when the condition does not select it.
    // Throws DbError.
    int findKey(qint64 key);
    int rowOfKey(qint64 key) const; // among the rows read; -1 when not read

    const TCustRec2 &record(int row) const { return m_rows.at(row); }
    const QList<TCustRec2> &records() const { return m_rows; }

    // The sort: START descending is the database's order; any other reads every row first, then sorts the
    // rows (equal rows keep their order). Throws DbError.
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // The order of two rows by a column: TYPE, NAME and SUBJECT as texts whose ASCII letters compare without
    // regard to case (other characters by their UTF-8 bytes), START and END as date-times; CRETIME and
    // APP_AA do not order. Negative, 0 or positive.
    static int compare(const TCustRec2 &a, const TCustRec2 &b, int column);

    // Cell texts: the texts as stored, dates in the system's short date and time, the key in decimal.
    static QString text(const TCustRec2 &row, int column);
    // The column titles follow the language of the moment.
    void retranslate();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

signals:
    // A page that a view's scrolling asked for could not be read; the list stops growing until it is read
    // again.
    void fetchFailed(const QString &message);

private:
    std::unique_ptr<PageReader> newReader() const;
    QList<TCustRec2> readPage(PageReader &reader) const;
    void append(QList<TCustRec2> rows);
    void applySort();
    bool databaseOrder() const { return m_sortColumn == StartColumn && m_sortOrder == Qt::DescendingOrder; }

    QString m_connection;
    int m_pageSize = DefaultPageSize;
    Randevu::Statement m_condition;
    bool m_open = false;
    bool m_fetchFailed = false;
    bool m_fetchedByView = true;
    std::unique_ptr<PageReader> m_reader;
    QList<TCustRec2> m_rows;
    int m_sortColumn = StartColumn;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};
