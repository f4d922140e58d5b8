#pragma once
// The contact search shared by the contacts page and the contact chooser, without any window: the options of
// the search controls (which fields, where in the text, inside the chosen category or not) and the statements
// the list runs, built from them with every value bound.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>

namespace SearchFields {

// The five search boxes, in box order (CheckBox1 to CheckBox5).
enum Box { Name = 0, Company, Telephone, Tin, Address };
inline constexpr int BoxCount = 5;
inline constexpr std::array<Box, BoxCount> boxes = {Name, Company, Telephone, Tin, Address};

// The columns a box searches, in the order the box adds them.
const QStringList &columns(Box box);

} // namespace SearchFields

// One statement of a contact list, kept as data: the condition of a search, the category it stays within and the
// order. sql() and params() give the statement and its bound values; the in-memory index answers the same
// statement with the same rows.
struct ContactQuery {
    QString text;          // the search text; empty: no search condition
    QStringList columns;   // the searched columns, in list order
    bool beginning = false; // the text must start the column ("beginning") or occur anywhere in it
    QString category;      // the KATS category the rows are linked to; empty: every contact
    QString orderField = QStringLiteral("ONOMA");
    bool descending = false;
    bool explicitOrder = false; // ORDER BY <field> ASC|DESC from a title click
    bool qualifiedOrder = false; // ORDER BY EPAFES.ONOMA rather than ORDER BY ONOMA

    // The design statement "SELECT * FROM EPAFES ORDER BY ONOMA".
    static ContactQuery allContacts();
    // The category filter: the category's contacts ("" or the "All" text: every contact), by name.
    static ContactQuery categoryFilter(const QString &category);
    // A search; an empty category searches every contact.
    static ContactQuery search(const QString &text, const QStringList &columns, bool beginning,
                               const QString &category = QString());
    // The same statement ordered by a field of the list, ascending or descending.
    [[nodiscard]] ContactQuery sortedBy(const QString &field, bool descending) const;

    bool hasCondition() const { return !text.isEmpty() && !columns.isEmpty(); }
    QString sql() const;
    // The number of rows of sql(), with the same params().
    QString countSql() const;
    QVariantMap params() const;

    // The LIKE pattern for a search text: the text with "\", "%" and "_" escaped (they match themselves), then
    // "%" appended ("beginning") or put on both sides ("anywhere"). Statements use ESCAPE '\'.
    static QString likePattern(const QString &text, bool beginning);

    bool operator==(const ContactQuery &other) const = default;

private:
    QString selection() const; // sql() without its order
};

// The state of the search controls of one list: the ticked boxes in the order they were ticked (the searched
// columns follow that order), the parts of the "Search by" caption, where the text must occur and whether a
// search stays within the chosen category. At design every box is ticked, "anywhere" and "all contacts" chosen.
class SearchOptions {
public:
    SearchOptions();

    bool isTicked(SearchFields::Box box) const { return m_order.contains(box); }
    bool allTicked() const { return m_order.size() == SearchFields::BoxCount; }
    // Ticks or unticks a box, appending or removing its columns and its caption part. Unticking the only ticked
    // box is refused: the result is false and the box stays ticked.
    [[nodiscard]] bool setTicked(SearchFields::Box box, bool ticked);
    // The ticked boxes in tick order, and the searched columns that follow from it.
    QList<SearchFields::Box> tickOrder() const { return m_order; }
    QStringList columns() const;

    // Ticked boxes taken from controls set from outside (a restored layout): box order for both lists. With no
    // box ticked, Name is ticked.
    void resetTo(const std::array<bool, SearchFields::BoxCount> &ticked);

    // "Search by" and, for each caption part, a blank and the box's caption in double quotes. The parts follow
    // the ticking order until rebuildCaptionInBoxOrder() (the language switch) puts them in box order.
    QString caption(const QString &head, const std::array<QString, SearchFields::BoxCount> &boxCaptions) const;
    void rebuildCaptionInBoxOrder();

    bool beginning = false;        // RadioButton8 "beginning" (else RadioButton9 "anywhere")
    bool selectedCategory = false; // RadioButton11 "selected category" (else RadioButton10 "all contacts")

private:
    QList<SearchFields::Box> m_order;
    QList<SearchFields::Box> m_captionOrder;
};
