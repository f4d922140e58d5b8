/*
 * Turns the fields of a ContactQuery into the SQL text of a contact list and its bound values, and
 * keeps the tick order of the search boxes for SearchOptions. The factory functions only set
 * fields. selection() builds the FROM and WHERE part, which sql() extends with an order and
 * countSql() wraps in a count. params() supplies KATIG and PATTERN exactly when selection() writes
 * those placeholders. SearchOptions keeps two box lists that change together, except that
 * rebuildCaptionInBoxOrder() re-sorts only the caption list.
 */
#include "contacts/contactsearch.h"

#include "contacts/contactstore.h"

namespace SearchFields {

// The lists are function statics, so the returned references stay valid for the whole run. Address
// is the only box here with two columns, work address first.
const QStringList &columns(Box box)
{
    static const QStringList name{QStringLiteral("ONOMA")};
    static const QStringList company{QStringLiteral("COMPANY")};
    static const QStringList tin{QStringLiteral("AFM")};
    static const QStringList address{QStringLiteral("ADDR_WORK"), QStringLiteral("ADDR_HOME")};
    switch (box) {
    case Name:
        return name;
    case Company:
        return company;
    case Telephone:
        return ContactColumns::phones();
    case Tin:
        return tin;
    case Address:
        return address;
    }
    // Reached only for a Box value outside the five enumerators; it falls back to the Name column.
    return name;
}

} // namespace SearchFields

namespace {

// With the join, column names can be ambiguous between EPAFES and KATS, so the WHERE tests and the
// default order name EPAFES explicitly.
const QString joinWithKats =
    QStringLiteral("SELECT EPAFES.* FROM EPAFES JOIN KATS ON EPAFES.AA = KATS.CONTCODE AND KATS.KATIG = :KATIG");

} // namespace

ContactQuery ContactQuery::allContacts()
{
    return {};
}

// An empty category still sets qualifiedOrder. EPAFES.ONOMA is also valid on the plain
// single-table statement.
ContactQuery ContactQuery::categoryFilter(const QString &category)
{
    ContactQuery q;
    q.category = category;
    q.qualifiedOrder = true;
    return q;
}

ContactQuery ContactQuery::search(const QString &text, const QStringList &columns, bool beginning,
                                  const QString &category)
{
    ContactQuery q;
    q.text = text;
    q.columns = columns;
    q.beginning = beginning;
    q.category = category;
    // Qualified only when selection() will use the KATS join.
    q.qualifiedOrder = !category.isEmpty();
    return q;
}

ContactQuery ContactQuery::sortedBy(const QString &field, bool desc) const
{
    ContactQuery q = *this;
    // Upper-cased so that the isColumn check in sql() and the emitted ORDER BY use the same
    // spelling. explicitOrder then takes precedence over qualifiedOrder.
    q.orderField = field.toUpper();
    q.descending = desc;
    q.explicitOrder = true;
    return q;
}

// Example: "5%_a" gives "5\%\_a%" when beginning and "%5\%\_a%" anywhere. The reserve covers the
// common case of a few escapes plus the added percent signs.
QString ContactQuery::likePattern(const QString &text, bool beginning)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return beginning ? escaped + QLatin1Char('%') : QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString ContactQuery::selection() const
{
    QString out = category.isEmpty() ? QStringLiteral("SELECT * FROM EPAFES") : joinWithKats;
    // Each accepted column becomes one LIKE test against the single PATTERN value, joined with OR.
    // So a match in any searched column selects the row.
    if (hasCondition()) {
        QStringList tests;
        for (const QString &column : columns)
            // Column names come from the fixed lists of the search boxes, never from the user.
            if (ContactColumns::isColumn(column))
                tests << QStringLiteral("EPAFES.%1 LIKE :PATTERN ESCAPE '\\'").arg(column.toUpper());
        out += QStringLiteral(" WHERE (") + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return out;
}

QString ContactQuery::countSql() const
{
    // Without the order: counting through the name index row by row costs far more than a plain scan.
    return QStringLiteral("SELECT COUNT(*) FROM (") + selection() + QLatin1Char(')');
}

// An orderField that is not a known column sorts by ONOMA, keeping the direction. For example,
// sortedBy("x", true) ends in " ORDER BY ONOMA DESC".
QString ContactQuery::sql() const
{
    QString out = selection();
    if (explicitOrder)
        out += QStringLiteral(" ORDER BY %1 %2")
                   .arg(ContactColumns::isColumn(orderField) ? orderField : QStringLiteral("ONOMA"),
                        descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    else
        out += qualifiedOrder ? QStringLiteral(" ORDER BY EPAFES.ONOMA") : QStringLiteral(" ORDER BY ONOMA");
    return out;
}

// Keys carry no colon and match the :KATIG and :PATTERN placeholders of selection().
QVariantMap ContactQuery::params() const
{
    QVariantMap out;
    if (!category.isEmpty())
        out.insert(QStringLiteral("KATIG"), category);
    if (hasCondition())
        out.insert(QStringLiteral("PATTERN"), likePattern(text, beginning));
    return out;
}

SearchOptions::SearchOptions()
{
    m_order = QList<SearchFields::Box>(SearchFields::boxes.begin(), SearchFields::boxes.end());
    m_captionOrder = m_order;
}

// Ticking an already ticked box, or unticking one not ticked, changes nothing and returns true.
// Example: from box order, unticking Company and ticking it again gives Name, Telephone, Tin,
// Address, Company.
bool SearchOptions::setTicked(SearchFields::Box box, bool ticked)
{
    if (ticked) {
        if (!m_order.contains(box)) {
            m_order.append(box);
            m_captionOrder.append(box);
        }
        return true;
    }
    if (!m_order.contains(box))
        return true;
    if (m_order.size() == 1)
        return false;
    m_order.removeOne(box);
    m_captionOrder.removeOne(box);
    return true;
}

QStringList SearchOptions::columns() const
{
    QStringList out;
    for (SearchFields::Box box : m_order)
        out += SearchFields::columns(box);
    return out;
}

// The previous tick order is discarded. Both lists take box order, and Name is forced when nothing
// is ticked.
void SearchOptions::resetTo(const std::array<bool, SearchFields::BoxCount> &ticked)
{
    m_order.clear();
    for (SearchFields::Box box : SearchFields::boxes)
        if (ticked[box])
            m_order.append(box);
    if (m_order.isEmpty())
        m_order.append(SearchFields::Name);
    m_captionOrder = m_order;
}

QString SearchOptions::caption(const QString &head, const std::array<QString, SearchFields::BoxCount> &boxCaptions) const
{
    QString out = head;
    for (SearchFields::Box box : m_captionOrder)
        out += QStringLiteral(" \"") + boxCaptions[box] + QLatin1Char('"');
    return out;
}

// Only the caption order changes; the searched column order, m_order, keeps its tick order.
void SearchOptions::rebuildCaptionInBoxOrder()
{
    m_captionOrder.clear();
    for (SearchFields::Box box : SearchFields::boxes)
        if (m_order.contains(box))
            m_captionOrder.append(box);
}
