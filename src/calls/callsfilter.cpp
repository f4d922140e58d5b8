#include "calls/callsfilter.h"

#include "platform/dates.h"

#include <QRegularExpression>

// ---- CallsSort ----

void CallsSort::titleClick(const QString &field) {
    const QString direction =
        m_text.endsWith(QLatin1String("desc"), Qt::CaseInsensitive) ? QStringLiteral(" asc") : QStringLiteral(" desc");
    m_field = field.toUpper();
    m_text = m_field + direction;
    m_descending = direction == QLatin1String(" desc");
    m_tag = 1 - m_tag;
}

QList<PageKey> CallsSort::order() const {
    PageKey key;
    key.field = m_field;
    key.descending = m_descending;
    if (m_field == QLatin1String("ONOMA")) {
        key.expression = QStringLiteral("EPAFES.ONOMA"); // NULL for a call without a contact
    } else {
        key.expression = QStringLiteral("INCOMING.") + m_field;
        key.nullable = m_field != QLatin1String("IMEROM");
    }
    PageKey call{QStringLiteral("INCOMING.AA"), QStringLiteral("AA"), m_descending, false};
    return {key, call};
}

// ---- CallsFilter ----

namespace {

// The prefix is cast wider than any stored number: a longer text then simply begins no number.
const QString prefixTest = QStringLiteral("INCOMING.NMBR STARTING WITH CAST(:NUMBERPREFIX AS VARCHAR(8191))");

const QString periodTest = QStringLiteral("INCOMING.IMEROM BETWEEN :DATEFROM AND :DATETO");

const QString boundPattern = QStringLiteral("m/d/yyyy hh:nn");

} // namespace

CallsFilter CallsFilter::numberPrefix(const QString &text) {
    CallsFilter f;
    if (!text.isEmpty()) {
        f.m_kind = Kind::Prefix;
        f.m_prefix = text;
    }
    return f;
}

CallsFilter CallsFilter::period(const QDateTime &from, const QDateTime &to, const std::optional<QString> &prefix) {
    CallsFilter f;
    f.m_kind = Kind::Period;
    f.m_from = from;
    f.m_to = to;
    f.m_prefix = prefix;
    return f;
}

std::optional<QTime> CallsFilter::readHour(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

QString CallsFilter::fromText() const {
    return m_kind == Kind::Period ? Dates::formatPattern(m_from, boundPattern, Dates::Separators::Fixed) : QString();
}

QString CallsFilter::toText() const {
    return m_kind == Kind::Period ? Dates::formatPattern(m_to, boundPattern, Dates::Separators::Fixed) : QString();
}

QString CallsFilter::where() const {
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::Prefix:
        return prefixTest;
    case Kind::Period:
        return periodTest + (m_prefix ? QStringLiteral(" AND ") + prefixTest : QString());
    }
    return {};
}

QVariantMap CallsFilter::values() const {
    QVariantMap v;
    // A null text would reach the database as NULL, which no number begins with; an empty one keeps them all.
    if (m_prefix)
        v.insert(QStringLiteral("NUMBERPREFIX"), m_prefix->isNull() ? QStringLiteral("") : *m_prefix);
    if (m_kind == Kind::Period) {
        v.insert(QStringLiteral("DATEFROM"), m_from);
        v.insert(QStringLiteral("DATETO"), m_to);
    }
    return v;
}

PagedStatement CallsFilter::listStatement(const CallsSort &sort) const {
    PagedStatement s;
    s.select = QStringLiteral("SELECT INCOMING.AA as AA,INCOMING.IMEROM as IMEROM,INCOMING.NMBR as NMBR,"
                              "EPAFES.ONOMA as ONOMA,INCOMING.CONTCODE as CONTCODE FROM INCOMING LEFT JOIN EPAFES ON "
                              "INCOMING.CONTCODE=EPAFES.AA");
    s.where = where();
    s.values = values();
    s.order = sort.order();
    if (sort.field() != QLatin1String("IMEROM"))
        return s;
    // In date order the pages walk the date index (schema.sql), a period as its range. Left to itself the engine
    // would also read the whole period through the other date index first, or the period instead of a rare
    // number. A number's beginning goes through the number index, unless the next rows of the walk already hold
    // a page: the beginning of half the log's numbers costs the number index all that half.
    const QString dateIndex =
        sort.descending() ? QStringLiteral("INCOMING_IMEROM") : QStringLiteral("INCOMING_IMEROM_ASC");
    const QString walk = QStringLiteral("PLAN JOIN (INCOMING ORDER %1, EPAFES INDEX (PK_EPAFES))").arg(dateIndex);
    if (!m_prefix) {
        s.plan = walk;
        return s;
    }
    s.plan =
        QStringLiteral("PLAN JOIN (INCOMING ORDER %1 INDEX (INCOMING_NMBR), EPAFES INDEX (PK_EPAFES))").arg(dateIndex);
    PageWindow window;
    window.from = QStringLiteral("INCOMING");
    if (m_kind == Kind::Period)
        window.rangeWhere = periodTest;
    window.endPlan = QStringLiteral("PLAN (INCOMING ORDER %1)").arg(dateIndex);
    window.rowPlan = walk;
    s.window = window;
    return s;
}

QString CallsFilter::deleteSql() const {
    const QString condition = where();
    return QStringLiteral("DELETE FROM INCOMING") +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
}
