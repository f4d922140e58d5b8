#pragma once
// The rows a report prints, handed in by the caller under a data-set name: a row count and a value by row and
// field. Nothing is copied unless the caller builds a ReportTable.

#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>

class ReportRows {
public:
    virtual ~ReportRows() = default;
    // Field names (compared without regard to letter case).
    virtual QStringList fields() const = 0;
    virtual int rowCount() const = 0;
    // The value of a row (0-based) and field (index into fields()); a null QVariant prints as nothing.
    virtual QVariant value(int row, int field) const = 0;

    int fieldIndex(const QString &name) const;
};

// Rows held in memory.
class ReportTable final : public ReportRows {
public:
    explicit ReportTable(const QStringList &fields) : m_fields(fields) {}
    void addRow(const QList<QVariant> &values) { m_rows << values; }

    QStringList fields() const override { return m_fields; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override { return m_rows.value(row).value(field); }

private:
    QStringList m_fields;
    QList<QList<QVariant>> m_rows;
};

// Rows of anything with fieldNames(), recordCount() and valueAt(row, field): the dataset layer's Dataset, read
// where it stands (it must stay open and unchanged while the report is in use).
template <class Source> class ReportRowsOf final : public ReportRows {
public:
    explicit ReportRowsOf(const Source &source) : m_source(source) {}
    QStringList fields() const override { return m_source.fieldNames(); }
    int rowCount() const override { return m_source.recordCount(); }
    QVariant value(int row, int field) const override { return m_source.valueAt(row, field); }

private:
    const Source &m_source;
};
