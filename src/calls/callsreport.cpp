/*
 * Feeds a report from a paged statement without holding all of it. CallsReportRows counts the
 * rows, opens a PageReader and keeps one page; value() moves that reader forward to the row asked
 * for, and rebuilds it from the start when an earlier row is asked. A DbError inside value()
 * becomes an empty value plus a stored message, and every later value() call then returns empty
 * without reading. CallsReport::prepare builds those rows and lays the report out under one
 * TransactionScope, then reports either failure through errorString().
 */
#include "calls/callsreport.h"

// ---- CallsReportRows ----

CallsReportRows::CallsReportRows(const QString &connectionName, const PagedStatement &statement, int pageSize)
    : m_connection(connectionName), m_statement(statement), m_pageSize(qMax(1, pageSize)) {
    m_count = Db::scalar(m_connection, m_statement.countSql(), m_statement.values).toInt();
    m_reader.emplace(m_connection, m_statement, m_pageSize);
    m_page = m_reader->next();
    m_fields = m_reader->fieldNames();
}

bool CallsReportRows::reach(int row) const {
    if (row < m_pageStart) { // asked again from an earlier row: read from the start once more
        m_reader.emplace(m_connection, m_statement, m_pageSize);
        m_page.clear();
        m_pageStart = 0;
        m_page = m_reader->next();
    }
    // With 2000 rows a page, asking for row 4500 skips the pages starting at 0 and 2000 and stops
    // at the one starting at 4000, so value() reads index 500 of it.
    while (row >= m_pageStart + m_page.size()) {
        if (m_reader->atEnd())
            return false;
        m_pageStart += int(m_page.size());
        m_page = m_reader->next();
    }
    return true;
}

QVariant CallsReportRows::value(int row, int field) const {
    if (row < 0 || row >= m_count || !m_error.isEmpty())
        return {};
    try {
        if (!reach(row))
            return {};
    } catch (const DbError &e) {
        m_error = e.message();
        return {};
    }
    return m_page.at(row - m_pageStart).value(field);
}

// ---- CallsReport ----

CallsReport::CallsReport(const QString &connectionName, const PagedStatement &statement)
    : m_connection(connectionName), m_statement(statement) {}

bool CallsReport::prepare(const QString &langCode, const QString &title) {
    m_error.clear();
    try {
        TransactionScope snapshot(m_connection);
        m_rows.emplace(m_connection, m_statement);
        m_report.setRows(CallsReportRows::dataSetName, &*m_rows);
        if (!m_report.loadTemplate(templateBase, langCode)) {
            m_error = m_report.errorString();
            return false;
        }
        if (!title.isEmpty())
            m_report.setText(titleObject, title);
        (void)m_report.pageCount(); // laid out here, inside the snapshot
        // value() never throws, so a page that failed while the report was being laid out is seen
        // only through the rows' stored message.
        m_error = m_rows->errorString();
    } catch (const DbError &e) {
        m_error = e.message();
    }
    return m_error.isEmpty();
}
