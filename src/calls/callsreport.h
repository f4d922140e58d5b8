#pragma once
// The printed calls list: the "incoming" template over the calls list's own statement and order, read from the
// database in pages as the report lays its rows out (never a copy of the grid), with the period's title.

#include "data/pagedlist.h"
#include "report/report.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The "INCOMING" data set: the rows of a list statement, counted first and then read a page at a time in order;
// only the page being printed is held. A page that cannot be read prints as empty rows and is reported by
// errorString(): the report asks for values where nothing may be thrown.
class CallsReportRows final : public ReportRows {
public:
    static inline const QString dataSetName = QStringLiteral("INCOMING");
    static constexpr int DefaultPageSize = 2000;

    // Counts the rows and reads the first page on the connection. Throws DbError.
    CallsReportRows(const QString &connectionName, const PagedStatement &statement, int pageSize = DefaultPageSize);

    QStringList fields() const override { return m_fields; }
    int rowCount() const override { return m_count; }
    QVariant value(int row, int field) const override;
    QString errorString() const { return m_error; }

private:
    bool reach(int row) const;

    QString m_connection;
    PagedStatement m_statement;
    int m_pageSize;
    int m_count = 0;
    QStringList m_fields;
    mutable std::optional<PageReader> m_reader;
    mutable QList<QVariantList> m_page;
    mutable int m_pageStart = 0; // the list row of the held page's first row
    mutable QString m_error;
};

class CallsReport {
public:
    static inline const QString templateBase = QStringLiteral("incoming");
    // The text object that shows the period while a period filter applies.
    static inline const QString titleObject = QStringLiteral("Memo10");

    CallsReport(const QString &connectionName, const PagedStatement &statement);

    // Reads "incoming.<langCode>.lrf" and lays the report out; `title`, when not empty, replaces the text of
    // "Memo10". The rows are counted and read in one snapshot of the database, so a call stored or deleted
    // meanwhile neither goes missing from the list nor prints twice; no transaction stays open afterwards.
    // False with errorString(): the template's error or the database's.
    bool prepare(const QString &langCode, const QString &title);
    const Report &report() const { return m_report; }
    QString errorString() const { return m_error; }

private:
    QString m_connection;
    PagedStatement m_statement;
    std::optional<CallsReportRows> m_rows;
    Report m_report; // after the rows: it refers to them
    QString m_error;
};
