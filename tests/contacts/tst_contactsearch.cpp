// The contact search without a window: the option rules and captions, the statements with their bound values,
// and the list against the database itself: for every case the list holds exactly the rows, in the order, that
// the database returns for the list's own statement, whether it answers from the in-memory index or, while the
// index is still being read, from the database a few rows at a time.

#include "testdb.h"

#include "contacts/contactindex.h"
#include "contacts/contactlist.h"
#include "contacts/contactsearch.h"
#include "contacts/contactstore.h"
#include "data/sqltext.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

#include <memory>

using SearchFields::Box;

// A shared fixture for every case: one database, a store that writes to it, an index read once all
// rows and links exist, and a list that answers from that index. m_keys maps each contact's ONOMA
// text to the AA key the store returned, so cases can name contacts instead of numbers.
class TestContactSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void boxRules();
    void captionFollowsTickingUntilRebuilt();
    void resetFromRestoredBoxes();
    void statements_data();
    void statements();
    void listMatchesTheDatabase_data();
    void listMatchesTheDatabase();
    void columnOrder_data();
    void columnOrder();
    void requeryFollowsChanges();
    void requeryCatchesUpWithWritersAroundTheStore();
    void locate();
    void listTakesTheIndexOnceReady();

private:
    QString conn() const { return m_db->connectionName(); }
    // Returns the AA key the store assigns; initTestCase keeps it in m_keys, and the deletion case
    // uses it to remove its own row.
    qint64 add(const QVariantMap &columns) { return m_store->insertContact(columns); }
    // (AA, sort value) of the database's answer to the statement.
    QList<QPair<qint64, QString>> fromDatabase(const ContactQuery &q, const QString &orderField);
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ContactStore> m_store;
    std::unique_ptr<ContactIndex> m_index;
    std::unique_ptr<ContactList> m_list;
    // The null name and the empty name both become an empty QString, so this hash holds only the
    // key of the later of those two rows.
    QHash<QString, qint64> m_keys;
};

void TestContactSearch::initTestCase()
{
    m_db = std::make_unique<TestDb>();
    m_store = std::make_unique<ContactStore>(conn());
    // The rows cover case, Greek accents, Cyrillic, the LIKE wildcards % and _, a backslash, a
    // trailing blank, a tab, a null and an empty name, a character outside the Basic Multilingual
    // Plane, and a fullwidth letter. The expected lists in listMatchesTheDatabase_data depend on
    // exactly these values.
    const QList<QVariantMap> rows{
        {{"ONOMA", "Ann Smith"}, {"COMPANY", "Acme"}, {"TIL1_WORK", "2101234567"}, {"AFM", "123456789"}},
        {{"ONOMA", "ann lee"}, {"COMPANY", "acme"}, {"FAX_HOME", "2109876543"}, {"ADDR_HOME", "Oak Street 5"}},
        {{"ONOMA", "Joanna"}, {"COMPANY", "Northwind"}, {"KINITO2_HOME", "6971112233"}},
        {{"ONOMA", "Hannah"}, {"ADDR_WORK", "Main Street 1"}, {"TIL2_HOME", "2310555123"}},
        {{"ONOMA", "Annie"}, {"PROFESSION", "ann the profession"}, {"EMAIL_HOME", "ann@example.org"}},
        {{"ONOMA", "Άννα Παπαδοπούλου"}, {"COMPANY", "Ελληνική Τεχνική"}, {"ADDR_HOME", "Ερμού 12"}},
        {{"ONOMA", "Αννα Γεωργίου"}, {"KINITO1_WORK", "6944000000"}},
        {{"ONOMA", "άννα"}, {"DOY", "Α' Αθηνών"}},
        {{"ONOMA", "Ιωάννα"}, {"AFM", "099999999"}},
        {{"ONOMA", "Иван Иванов"}, {"COMPANY", "Кузнецова и сыновья"}, {"TIL1_HOME", "+7 495 1234567"}},
        {{"ONOMA", "Ольга"}, {"ADDR_WORK", "Тверская 7"}},
        {{"ONOMA", "Rate 50%"}, {"COMPANY", "50% off"}, {"TIL1_WORK", "12_34"}},
        {{"ONOMA", "Rate 500"}, {"COMPANY", "5000 ltd"}, {"TIL1_WORK", "12034"}},
        {{"ONOMA", "Back\\slash"}},
        {{"ONOMA", "Zoe  "}, {"COMPANY", ""}},
        {{"ONOMA", "Zoe"}},
        {{"ONOMA", "Zoe\tTab"}},
        {{"ONOMA", QVariant()}, {"COMPANY", "Nameless Co"}},
        {{"ONOMA", ""}, {"COMPANY", "Empty name Co"}},
        {{"ONOMA", "Emoji 😀"}, {"COMPANY", "\uFF21 wide"}},
        {{"ONOMA", "Emoji \uFFFD"}},
    };
    for (const QVariantMap &r : rows)
        m_keys.insert(r.value("ONOMA").toString(), add(r));
    m_store->addCategory("Friends");
    m_store->addCategory("Φίλοι");
    // Four contacts go into Friends; together with the duplicated link below, the Friends filter
    // lists five rows.
    for (const char *name : {"Ann Smith", "Hannah", "Άννα Παπαδοπούλου", "Иван Иванов"})
        m_store->linkCategory(m_keys.value(QString::fromUtf8(name)), "Friends");
    // A duplicated link (an older database may hold one; the store never makes it) lists the contact twice, as
    // the join does.
    Db::exec(conn(), "INSERT INTO KATS (CONTCODE, KATIG) VALUES (:C, 'Friends')", {{"C", m_keys.value("Hannah")}});
    m_store->linkCategory(m_keys.value("Ιωάννα"), "Φίλοι");

    // The shared index and list are built only after every row and link above is written, so the
    // index covers all of them.
    m_index = std::make_unique<ContactIndex>(conn());
    m_index->load();
    m_list = std::make_unique<ContactList>(m_index.get(), conn());
}

// Released in reverse order of creation: the list refers to the index, and the index and store use
// the connection that m_db owns.
void TestContactSearch::cleanupTestCase()
{
    m_list.reset();
    m_index.reset();
    m_store.reset();
    m_db.reset();
}

// The default options tick all five boxes, which give fifteen columns from ONOMA to ADDR_HOME.
void TestContactSearch::boxRules()
{
    SearchOptions o;
    QVERIFY(o.allTicked());
    QCOMPARE(o.columns().size(), 15);
    QCOMPARE(o.columns().first(), QStringLiteral("ONOMA"));
    QCOMPARE(o.columns().last(), QStringLiteral("ADDR_HOME"));
    for (Box b : {Box::Company, Box::Telephone, Box::Tin, Box::Address})
        QVERIFY(o.setTicked(b, false));
    QCOMPARE(o.columns(), QStringList{"ONOMA"});
    QVERIFY(!o.allTicked());
    // Unticking the only ticked box is refused.
    QVERIFY(!o.setTicked(Box::Name, false));
    QVERIFY(o.isTicked(Box::Name));
    // Ticked boxes append their columns in ticking order.
    QVERIFY(o.setTicked(Box::Address, true));
    QVERIFY(o.setTicked(Box::Company, true));
    QCOMPARE(o.columns(), (QStringList{"ONOMA", "ADDR_WORK", "ADDR_HOME", "COMPANY"}));
    // With Telephone still unticked, not every box is ticked yet.
    QVERIFY(o.setTicked(Box::Tin, true));
    QVERIFY(!o.allTicked());
    QVERIFY(o.setTicked(Box::Telephone, true));
    QVERIFY(o.allTicked());
    // Name, Address (two columns), Company and T.I.N. fill positions 0 to 4, so the ten phone
    // columns ticked last take positions 5 to 14.
    QCOMPARE(o.columns().mid(5, 10), ContactColumns::phones());
}

void TestContactSearch::captionFollowsTickingUntilRebuilt()
{
    // The captions are given in box order: Name, Company, Telephone, T.I.N., Address.
    const std::array<QString, SearchFields::BoxCount> captions{"Name", "Company", "Telephone", "T.I.N.", "Address"};
    SearchOptions o;
    for (Box b : {Box::Name, Box::Telephone, Box::Tin, Box::Address})
        QVERIFY(o.setTicked(b, false));
    QCOMPARE(o.caption("Search by", captions), QStringLiteral("Search by \"Company\""));
    QVERIFY(o.setTicked(Box::Name, true));
    QCOMPARE(o.caption("Search by", captions), QStringLiteral("Search by \"Company\" \"Name\""));
    // Rebuilding reorders only the caption into box order; the next check shows that the columns
    // keep the ticking order.
    o.rebuildCaptionInBoxOrder();
    QCOMPARE(o.caption("Search by", captions), QStringLiteral("Search by \"Name\" \"Company\""));
    // The columns keep the ticking order.
    QCOMPARE(o.columns(), (QStringList{"COMPANY", "ONOMA"}));
}

void TestContactSearch::resetFromRestoredBoxes()
{
    SearchOptions o;
    // The flags are in box order, so Company and Address give COMPANY followed by the two address
    // columns.
    o.resetTo({false, true, false, false, true});
    QCOMPARE(o.columns(), (QStringList{"COMPANY", "ADDR_WORK", "ADDR_HOME"}));
    // With no box ticked, the options fall back to Name alone, in line with the refusal to untick
    // the last box.
    o.resetTo({false, false, false, false, false});
    QCOMPARE(o.columns(), QStringList{"ONOMA"});
}

void TestContactSearch::statements_data()
{
    QTest::addColumn<ContactQuery>("query");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    // Without a category there is no join and no parameter. The plain list orders by the bare
    // ONOMA, while the category filter always writes the qualified EPAFES.ONOMA.
    QTest::newRow("design") << ContactQuery::allContacts() << "SELECT * FROM EPAFES ORDER BY ONOMA" << QVariantMap();
    QTest::newRow("filter-all") << ContactQuery::categoryFilter(QString())
                                << "SELECT * FROM EPAFES ORDER BY EPAFES.ONOMA" << QVariantMap();
    QTest::newRow("filter-category")
        << ContactQuery::categoryFilter("Friends")
        << "SELECT EPAFES.* FROM EPAFES JOIN KATS ON EPAFES.AA = KATS.CONTCODE AND KATS.KATIG = :KATIG ORDER BY "
           "EPAFES.ONOMA"
        << QVariantMap{{"KATIG", "Friends"}};
    // "Anywhere" wraps the text in % on both sides, and every searched column shares the one
    // :PATTERN.
    QTest::newRow("search-anywhere")
        << ContactQuery::search("ann", {"ONOMA", "COMPANY"}, false)
        << "SELECT * FROM EPAFES WHERE (EPAFES.ONOMA LIKE :PATTERN ESCAPE '\\' OR EPAFES.COMPANY LIKE :PATTERN "
           "ESCAPE '\\') ORDER BY ONOMA"
        << QVariantMap{{"PATTERN", "%ann%"}};
    // "Beginning" only appends %. A category adds the join with its own :KATIG and qualifies the
    // order column.
    QTest::newRow("search-beginning-in-category")
        << ContactQuery::search("Ann", {"ONOMA"}, true, "Friends")
        << "SELECT EPAFES.* FROM EPAFES JOIN KATS ON EPAFES.AA = KATS.CONTCODE AND KATS.KATIG = :KATIG WHERE "
           "(EPAFES.ONOMA LIKE :PATTERN ESCAPE '\\') ORDER BY EPAFES.ONOMA"
        << QVariantMap{{"KATIG", "Friends"}, {"PATTERN", "Ann%"}};
    QTest::newRow("wildcards-escaped") << ContactQuery::search("5_%\\", {"ONOMA"}, false)
                                       << "SELECT * FROM EPAFES WHERE (EPAFES.ONOMA LIKE :PATTERN ESCAPE '\\') ORDER BY ONOMA"
                                       << QVariantMap{{"PATTERN", "%5\\_\\%\\\\%"}};
    // An explicit sort replaces the default order and states its direction.
    QTest::newRow("sorted") << ContactQuery::search("a", {"ONOMA"}, true).sortedBy("COMPANY", true)
                            << "SELECT * FROM EPAFES WHERE (EPAFES.ONOMA LIKE :PATTERN ESCAPE '\\') ORDER BY COMPANY DESC"
                            << QVariantMap{{"PATTERN", "a%"}};
    // A second sortedBy replaces the first, and an explicit ascending order is written as ASC,
    // unlike the default order, which has no direction.
    QTest::newRow("sorted-again") << ContactQuery::allContacts().sortedBy("COMPANY", true).sortedBy("ONOMA", false)
                                  << "SELECT * FROM EPAFES ORDER BY ONOMA ASC" << QVariantMap();
}

void TestContactSearch::statements()
{
    QFETCH(ContactQuery, query);
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QCOMPARE(query.sql(), sql);
    QCOMPARE(query.params(), params);
}

// Runs the list's own statement directly on the test connection. Named parameters are turned into
// positional ones first. A failing statement stops the whole run through qFatal. A null sort value
// is given as "<null>" so that it can be compared with the list's nulls.
QList<QPair<qint64, QString>> TestContactSearch::fromDatabase(const ContactQuery &query, const QString &orderField)
{
    const SqlText::Positional p = SqlText::toPositional(query.sql(), query.params());
    QSqlQuery q(Db::database(conn()));
    SqlText::prepare(q, p.sql, p.values);
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    QList<QPair<qint64, QString>> out;
    while (q.next()) {
        const QVariant v = q.value(orderField);
        out.append({q.value("AA").toLongLong(), v.isNull() ? QStringLiteral("<null>") : v.toString()});
    }
    return out;
}

namespace {

// Rows whose sort values are equal may come in any order: compare the order of the values, and the keys as
// sets within each run of equal values.
void compareAnswers(const QList<QPair<qint64, QString>> &db, const ContactList &list, const QString &orderField)
{
    QCOMPARE(list.recordCount(), db.size());
    // Only trailing spaces are dropped: "Zoe  " and "Zoe" fall into one run of equal values, while
    // "Zoe\tTab" stays apart.
    auto trimmed = [](QString s) {
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    int i = 0;
    // Each pass takes the run [i, j) of rows whose trimmed sort values are equal and compares the
    // value at each position.
    while (i < db.size()) {
        int j = i;
        QMultiHash<qint64, int> dbKeys, listKeys;
        while (j < db.size() && trimmed(db[j].second) == trimmed(db[i].second)) {
            // The values are unused; the multi-hash keeps one entry per row, so a contact listed
            // twice counts twice.
            dbKeys.insert(db[j].first, 0);
            listKeys.insert(list.keyAt(j), 0);
            const QString value = list.isNullAt(j, orderField) ? QStringLiteral("<null>") : list.textAt(j, orderField);
            QCOMPARE(trimmed(value), trimmed(db[j].second));
            ++j;
        }
        // A hash's key order depends on its insertion history: compare the keys sorted.
        QList<qint64> listSorted = listKeys.keys(), dbSorted = dbKeys.keys();
        std::sort(listSorted.begin(), listSorted.end());
        std::sort(dbSorted.begin(), dbSorted.end());
        QCOMPARE(listSorted, dbSorted);
        // size() counts every entry, so a contact the database lists twice, such as Hannah through
        // the duplicated link, must be listed twice by the list too.
        QCOMPARE(listKeys.size(), dbKeys.size());
        i = j;
    }
}

// The fifteen searchable columns in box order, the same columns the default options give;
// PROFESSION is not among them.
const QStringList allFields{"ONOMA",     "COMPANY",   "TIL1_WORK",    "TIL2_WORK",    "TIL1_HOME",
                            "TIL2_HOME", "KINITO1_WORK", "KINITO2_WORK", "KINITO1_HOME", "KINITO2_HOME",
                            "FAX_WORK",  "FAX_HOME",  "AFM",          "ADDR_WORK",    "ADDR_HOME"};

} // namespace

void TestContactSearch::listMatchesTheDatabase_data()
{
    struct Case {
        const char *name;
        ContactQuery query;
        // Holds the expected names in list order; {"*"} means the case is compared with the
        // database only.
        QStringList expectedNames; // in order; {"*"}: compared with the database only
    };
    QList<Case> cases;

    const QStringList name{"ONOMA"};
    // Matching is case-sensitive and the order follows code points: "Ann Smith" and "Annie" are
    // left out, and H < J < a puts "ann lee" last.
    cases.append({"ann-anywhere-name", ContactQuery::search("ann", name, false), QStringList{"Hannah", "Joanna", "ann lee"}});
    cases.append({"ann-beginning-name", ContactQuery::search("ann", name, true), QStringList{"ann lee"}});
    cases.append({"company-case-matters", ContactQuery::search("acme", {"COMPANY"}, false), QStringList{"ann lee"}});
    cases.append({"telephone-anywhere", ContactQuery::search("555", SearchFields::columns(Box::Telephone), false), QStringList{"Hannah"}});
    // Only ann lee's FAX_HOME begins with 2109; Ann Smith's number begins with 2101.
    cases.append({"telephone-beginning-fax-home", ContactQuery::search("2109", SearchFields::columns(Box::Telephone), true), QStringList{"ann lee"}});
    cases.append({"tin", ContactQuery::search("0999", {"AFM"}, true), QStringList{"Ιωάννα"}});
    // Hannah matches on ADDR_WORK and ann lee on ADDR_HOME; the result is ordered by name, not by
    // the column that matched.
    cases.append({"address-work-then-home", ContactQuery::search("Street", SearchFields::columns(Box::Address), false), QStringList{"Hannah", "ann lee"}});
    // Annie's PROFESSION holds the text, but that column is not searched.
    cases.append({"unsearched-column-does-not-count", ContactQuery::search("profession", allFields, false), QStringList{}});
    // The unaccented capital matches neither "Άννα" nor "άννα" nor the "άννα" inside "Ιωάννα".
    cases.append({"greek-accents-matter", ContactQuery::search("Αννα", name, false), QStringList{"Αννα Γεωργίου"}});
    // All four Greek names contain νν. They come in code-point order: accented capital alpha,
    // plain capital alpha, capital iota, then lowercase accented alpha.
    cases.append({"greek-anywhere-all-fields", ContactQuery::search("νν", allFields, false), QStringList{"Άννα Παπαδοπούλου", "Αννα Γεωργίου", "Ιωάννα", "άννα"}});
    cases.append({"greek-address", ContactQuery::search("Ερμ", allFields, true), QStringList{"Άννα Παπαδοπούλου"}});
    cases.append({"cyrillic-company", ContactQuery::search("сыновья", allFields, false), QStringList{"Иван Иванов"}});
    cases.append({"cyrillic-beginning", ContactQuery::search("Ол", allFields, true), QStringList{"Ольга"}});
    // "Rate 500" and "5000 ltd" would match too if % were not escaped.
    cases.append({"percent-matches-itself", ContactQuery::search("50%", allFields, false), QStringList{"Rate 50%"}});
    // Unescaped, _ would also match the "12034" of "Rate 500".
    cases.append({"underscore-matches-itself", ContactQuery::search("12_3", allFields, false), QStringList{"Rate 50%"}});
    cases.append({"backslash-matches-itself", ContactQuery::search("k\\s", name, false), QStringList{"Back\\slash"}});
    cases.append({"blank-search", ContactQuery::search(" ", name, false), QStringList{"*"}});
    // "Zoe%" would also match "Zoe" and "Zoe\tTab"; the trailing blank keeps only "Zoe  ".
    cases.append({"trailing-blank-counts", ContactQuery::search("Zoe ", name, true), QStringList{"Zoe  "}});
    // No stored value holds sixty ones, so nothing matches.
    cases.append({"longer-than-the-column", ContactQuery::search(QString(60, QChar('1')), allFields, false), QStringList{}});
    cases.append({"no-match", ContactQuery::search("nobody at all", allFields, false), QStringList{}});
    cases.append({"every-contact", ContactQuery::allContacts(), QStringList{"*"}});
    cases.append({"category-filter", ContactQuery::categoryFilter("Friends"), QStringList{"Ann Smith", "Hannah", "Hannah", "Άννα Παπαδοπούλου", "Иван Иванов"}});
    cases.append({"greek-category", ContactQuery::categoryFilter("Φίλοι"), QStringList{"Ιωάννα"}});
    // "Ann Smith" has a capital A and no other field containing "ann", so only Hannah matches, and
    // she is listed twice.
    cases.append({"search-in-category", ContactQuery::search("ann", allFields, false, "Friends"), QStringList{"Hannah", "Hannah"}});
    // The text matches many contacts, but the unknown category joins to no link.
    cases.append({"search-in-unknown-category", ContactQuery::search("a", allFields, false, "Nobody"), QStringList{}});
    cases.append({"sorted-company-desc", ContactQuery::allContacts().sortedBy("COMPANY", true), QStringList{"*"}});
    cases.append({"sorted-company-asc", ContactQuery::allContacts().sortedBy("COMPANY", false), QStringList{"*"}});
    cases.append({"sorted-name-desc", ContactQuery::search("a", allFields, false).sortedBy("ONOMA", true), QStringList{"*"}});
    cases.append({"sorted-phone-in-category", ContactQuery::categoryFilter("Friends").sortedBy("TIL1_WORK", true), QStringList{"*"}});

    QTest::addColumn<ContactQuery>("query");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<bool>("whileIndexLoads");
    // Every case runs twice: through the shared index (named "index"), and through a fresh list
    // whose index has not been read (named "database").
    for (const bool whileIndexLoads : {false, true})
        for (const Case &c : std::as_const(cases))
            QTest::addRow("%s/%s", c.name, whileIndexLoads ? "database" : "index")
                << c.query << c.expectedNames << whileIndexLoads;
}

void TestContactSearch::listMatchesTheDatabase()
{
    QFETCH(ContactQuery, query);
    QFETCH(QStringList, expectedNames);
    QFETCH(bool, whileIndexLoads);
    // An index whose reading has not begun (it starts with the event loop) and a list fetching three rows at a
    // time, so that every answer needs several fetches.
    ContactIndex loading(conn());
    ContactList fromDatabase(&loading, conn());
    fromDatabase.setFetchBatch(3);
    if (whileIndexLoads)
        loading.loadLater();
    // The "index" rows use the shared list, which was built on the loaded index.
    ContactList &list = whileIndexLoads ? fromDatabase : *m_list;
    list.open(query);
    if (whileIndexLoads)
        QVERIFY(list.answersFromDatabase() || list.recordCount() < 3);
    // The order field is the explicit sort column if there is one, else the default ONOMA.
    const QString orderField = query.explicitOrder ? query.orderField : QStringLiteral("ONOMA");
    // The count is taken before compareAnswers reads rows beyond the fetched batches and checked
    // again afterwards, so that reading cannot change what recordCount reported.
    const int count = list.recordCount();
    compareAnswers(this->fromDatabase(query, orderField), list, orderField);
    QCOMPARE(list.recordCount(), count);
    if (expectedNames != QStringList{"*"}) {
        QStringList names;
        for (int i = 0; i < list.recordCount(); ++i)
            names << list.textAt(i, "ONOMA");
        QCOMPARE(names, expectedNames);
    }
    // After opening, the first row is current, or -1 when the answer is empty.
    QCOMPARE(list.currentRow(), list.recordCount() > 0 ? 0 : -1);
    // Nothing here runs the event loop, so every "database" row was answered without the index.
    QVERIFY(!loading.isLoaded());
}

void TestContactSearch::columnOrder_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("firstNames");
    // NULL first ascending, last descending; trailing blanks ignored; code points, not letters.
    QTest::newRow("name-asc") << "ONOMA" << false << QStringList{"", "", "Ann Smith"};
    // Descending by code point: Cyrillic О, then И, then Greek ά, above every Latin name.
    QTest::newRow("name-desc") << "ONOMA" << true << QStringList{"Ольга", "Иван Иванов", "άννα"};
}

void TestContactSearch::columnOrder()
{
    QFETCH(QString, field);
    QFETCH(bool, descending);
    QFETCH(QStringList, firstNames);
    m_list->open(ContactQuery::allContacts().sortedBy(field, descending));
    QStringList names;
    for (int i = 0; i < firstNames.size(); ++i)
        names << m_list->textAt(i, "ONOMA");
    QCOMPARE(names, firstNames);
    // textAt reads both the null and the empty name as "", so isNullAt is what tells them apart:
    // the null is first when ascending and last when descending.
    if (!descending)
        QVERIFY(m_list->isNullAt(0, "ONOMA"));
    else
        QVERIFY(m_list->isNullAt(m_list->recordCount() - 1, "ONOMA"));
}

void TestContactSearch::requeryFollowsChanges()
{
    m_list->open(ContactQuery::search("Fresh", {"ONOMA"}, true));
    QCOMPARE(m_list->recordCount(), 0);
    // Written on another connection, announced by the store: the index follows at once.
    const DbConnection other = m_db->openAnother();
    // A second store on its own connection, so the writes do not come through m_store.
    ContactStore elsewhere(other.name());
    const qint64 key = elsewhere.insertContact({{"ONOMA", "Fresh Contact"}});
    QCOMPARE(m_list->recordCount(), 0); // a list keeps its rows until it runs again
    m_list->requery();
    QCOMPARE(m_list->recordCount(), 1);
    // After requery, the single matching row is the current one.
    QCOMPARE(m_list->currentKey(), key);
    elsewhere.updateContact(key, {{"ONOMA", "Fresher Contact"}});
    m_list->requery();
    QCOMPARE(m_list->textAt(0, "ONOMA"), QStringLiteral("Fresher Contact"));
    elsewhere.deleteContact(key);
    m_list->requery();
    QCOMPARE(m_list->recordCount(), 0);
    // An empty answer leaves no current row.
    QCOMPARE(m_list->currentRow(), -1);
}

void TestContactSearch::requeryCatchesUpWithWritersAroundTheStore()
{
    QTRY_VERIFY(!m_index->isReadingSignature()); // after a deletion of the cases before
    m_list->open(ContactQuery::search("Raw", {"ONOMA"}, true));
    QCOMPARE(m_list->recordCount(), 0);
    // These statements go round the store, so the store announces none of them; each requery must
    // still see the insert, the update and the delete.
    Db::exec(conn(), "INSERT INTO EPAFES (ONOMA) VALUES ('Raw insert')");
    m_list->requery();
    QCOMPARE(m_list->recordCount(), 1);
    Db::exec(conn(), "UPDATE EPAFES SET ONOMA = 'Raw update' WHERE ONOMA = 'Raw insert'");
    m_list->requery();
    QCOMPARE(m_list->textAt(0, "ONOMA"), QStringLiteral("Raw update"));
    Db::exec(conn(), "DELETE FROM EPAFES WHERE ONOMA = 'Raw update'");
    m_list->requery();
    QCOMPARE(m_list->recordCount(), 0);

    // A deletion through the store has the table's signature read on a thread of its own: the deleted row is
    // gone at once, and a writer around the store meanwhile is caught once the signature is in.
    const qint64 doomed = add({{"ONOMA", "Raw doomed"}});
    m_list->requery();
    QCOMPARE(m_list->recordCount(), 1);
    m_store->deleteContact(doomed);
    // The signature read is still running when deleteContact returns.
    QVERIFY(m_index->isReadingSignature());
    m_list->requery();
    // The deleted row is already gone while the read is still running.
    QCOMPARE(m_list->recordCount(), 0);
    Db::exec(conn(), "INSERT INTO EPAFES (ONOMA) VALUES ('Raw after')");
    // The row inserted during the read shows up only after the read is done.
    QTRY_VERIFY(!m_index->isReadingSignature());
    m_list->requery();
    QCOMPARE(m_list->recordCount(), 1);
    QCOMPARE(m_list->textAt(0, "ONOMA"), QStringLiteral("Raw after"));
    // Leaves the table as initTestCase wrote it, for the cases that follow.
    Db::exec(conn(), "DELETE FROM EPAFES WHERE ONOMA = 'Raw after'");
    m_list->requery();
    QCOMPARE(m_list->recordCount(), 0);
}

void TestContactSearch::locate()
{
    m_list->open(ContactQuery::allContacts());
    // Counts moves of the current contact; the failed locateName below must add none, which leaves
    // exactly two.
    QSignalSpy moved(m_list.get(), &ContactList::currentChanged);
    QVERIFY(m_list->locateName("Joanna"));
    QCOMPARE(m_list->currentKey(), m_keys.value("Joanna"));
    // A failed locate leaves the current contact unchanged.
    QVERIFY(!m_list->locateName("joanna")); // exact, case-sensitive
    QCOMPARE(m_list->currentKey(), m_keys.value("Joanna"));
    QVERIFY(m_list->locateKey(m_keys.value("Ольга")));
    QCOMPARE(moved.size(), 2);
    // Re-running keeps the current contact where it is still listed, else the same position.
    const int row = m_list->currentRow();
    m_list->requery();
    QCOMPARE(m_list->currentKey(), m_keys.value("Ольга"));
    m_list->requeryKeepingRecNo();
    QCOMPARE(m_list->currentRow(), row);
}

// A list that answered from the database while the index was read answers from the index once it is ready,
// on the contact that was current, with the same rows.
void TestContactSearch::listTakesTheIndexOnceReady()
{
    ContactIndex loading(conn());
    loading.loadLater();
    ContactList list(&loading, conn());
    list.setFetchBatch(3);
    list.open(ContactQuery::allContacts());
    QVERIFY(list.answersFromDatabase());
    // rowCount is the number of rows fetched so far, while recordCount is already the full count.
    QCOMPARE(list.rowCount(), 3); // the first screen only
    const int count = list.recordCount();
    m_list->open(ContactQuery::allContacts());
    // The full count matches the count from the shared index.
    QCOMPARE(count, m_list->recordCount());
    // Ascending by code point, "Ольга" is the last name, so locating it fetches every batch.
    QVERIFY(list.locateName("Ольга")); // the last by name: fetched up to it
    const qint64 key = list.currentKey();
    // Set up after the locate, so only the reopening on the switch to the index is counted.
    QSignalSpy opened(&list, &ContactList::opened);
    QTRY_VERIFY(loading.isLoaded());
    QTRY_VERIFY(!list.answersFromDatabase());
    // The switch reopens the list exactly once, with every row present and the same contact
    // current.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(list.recordCount(), count);
    QCOMPARE(list.rowCount(), count);
    QCOMPARE(list.currentKey(), key);
    QCOMPARE(loading.size(), m_index->size());
}

// No window is needed; QTRY_VERIFY still runs the event loop while it waits.
QTEST_GUILESS_MAIN(TestContactSearch)
#include "tst_contactsearch.moc"
