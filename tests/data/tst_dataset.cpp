// The dataset layer and the shared datasets on a real embedded file: cursor, locate, master links, sort,
// refresh across connections, edits by key, the table model and the design-time statements of MainData.

#include "testdb.h"

#include "data/dataset.h"
#include "data/maindata.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Qt Test runs every private slot as a test function and calls init before each one and cleanup
// after it, so each test works through its own new TestDb object.
class TestDataset : public QObject {
    Q_OBJECT

private slots:
    // Creates the TestDb that conn() and exec() read; each test relies on it being set.
    void init();
    // Releases the TestDb so the next test's init starts from a new object.
    void cleanup();

    void cursorWalk();
    void emptyAndClosedDatasets();
    void locate_data();
    void locate();
    void masterLinks_data();
    void masterLinks();
    void failedMasterRequeryClosesTheDetail();
    void sort_data();
    void sort();
    void sortChangeKeepsTheCurrentRow();
    void refreshSeesOtherConnectionsAndKeepsTheRow_data();
    void refreshSeesOtherConnectionsAndKeepsTheRow();
    void updateByKey_data();
    void updateByKey();
    void deleteByKey();
    void scratchStatements();
    void model();
    void modelFollowsSelection();
    void mainDataStatementsOpen_data();
    void mainDataStatementsOpen();
    void mainDataConnectsToTheUserFile();

private:
    // Only valid between init and cleanup, because m_db is null outside them.
    QString conn() const { return m_db->connectionName(); }
    // Runs one statement with named values on this test's connection through Db::exec.
    void exec(const QString &sql, const QVariantMap &values = {}) { Db::exec(conn(), sql, values); }
    void addContacts(); // AA 1 "Beta", 2 "Alpha", 3 "Gamma" (PROFESSION NULL on 2)
    // Reads the display text of one field in every row by index through displayTextAt, so the list
    // follows the dataset's current row order, including any sort; no rows give an empty list.
    QStringList column(Dataset &ds, const QString &field);
    // Owned here: created in init and destroyed in cleanup.
    std::unique_ptr<TestDb> m_db;
};

void TestDataset::init() {
    m_db = std::make_unique<TestDb>();
}
void TestDataset::cleanup() {
    m_db.reset();
}

// Keys go in as 1, 2, 3, but the names are out of alphabetical order. Under ORDER BY ONOMA row 1
// is AA 2 (Alpha), row 2 is AA 1 (Beta) and row 3 is AA 3 (Gamma). Only Gamma has no TIL1_WORK.
void TestDataset::addContacts() {
    exec(QStringLiteral("INSERT INTO EPAFES (AA, ONOMA, PROFESSION, TIL1_WORK) VALUES (1, 'Beta', 'Baker', '210')"));
    exec(QStringLiteral("INSERT INTO EPAFES (AA, ONOMA, TIL1_WORK) VALUES (2, 'Alpha', '310')"));
    exec(QStringLiteral("INSERT INTO EPAFES (AA, ONOMA, PROFESSION) VALUES (3, 'Gamma', 'Γιατρός')"));
}

QStringList TestDataset::column(Dataset &ds, const QString &field) {
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.displayTextAt(r, ds.fieldIndex(field));
    return out;
}

void TestDataset::cursorWalk() {
    addContacts();
    Dataset ds(QStringLiteral("EPAFES"), conn());
    ds.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
    // The spy is attached before open so that the open's own scroll is counted.
    QSignalSpy scrolls(&ds, &Dataset::afterScroll);
    ds.open();
    // Opening lands on row 1 and signals once, with bof set and eof clear on three rows.
    QCOMPARE(scrolls.count(), 1);
    QVERIFY(ds.bof());
    QVERIFY(!ds.eof());

    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.text(QStringLiteral("onoma")); // field names are not case-sensitive
    QCOMPARE(seen, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    QCOMPARE(ds.recNo(), 3); // next() past the end stays on the last row
    // The total of 3 equals the open plus the two steps that changed the row.
    QCOMPARE(scrolls.count(), 3);

    // Stepping back from the last row clears eof.
    ds.prior();
    QCOMPARE(ds.recNo(), 2);
    QVERIFY(!ds.eof());
    ds.first();
    // prior() on row 1 cannot move, so it sets bof and the row stays 1.
    ds.prior();
    QVERIFY(ds.bof());
    QCOMPARE(ds.recNo(), 1);
    // eof is already true on the last row itself, without stepping past it.
    ds.last();
    QVERIFY(ds.eof());
    QCOMPARE(ds.asInt(QStringLiteral("AA")), 3);
    // moveTo is 1-based, so 0 and 4 are out of range on three rows: it returns false and the
    // cursor keeps row 3.
    QVERIFY(!ds.moveTo(0));
    QVERIFY(!ds.moveTo(4));
    QCOMPARE(ds.recNo(), 3);
    QVERIFY(ds.moveTo(2));
    QCOMPARE(ds.text(QStringLiteral("ONOMA")), QStringLiteral("Beta"));
    // An unknown field name throws instead of returning a null value.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.value(QStringLiteral("NO_SUCH_FIELD")));
}

void TestDataset::emptyAndClosedDatasets() {
    Dataset ds(QStringLiteral("EPAFES"), conn());
    // A comparison with NULL is never true in SQL, so the statement yields its columns but no
    // rows.
    ds.setSql(QStringLiteral("SELECT * FROM EPAFES WHERE AA=NULL"));
    // Before open, both reading a field and refresh throw.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.value(QStringLiteral("ONOMA")));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.refresh());
    ds.open();
    // An open dataset with no rows has bof and eof both true and recNo 0.
    QVERIFY(ds.eof() && ds.bof() && ds.isEmpty());
    QCOMPARE(ds.recNo(), 0);
    QVERIFY(ds.value(QStringLiteral("ONOMA")).isNull()); // the fields exist without rows
    QCOMPARE(ds.text(QStringLiteral("ONOMA")), QString());
    // A null value read as an integer gives 0.
    QCOMPARE(ds.asInt(QStringLiteral("PIC_AA")), 0);
    // With no current row there is no key to update by, so this throws.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.updateByKey({{QStringLiteral("ONOMA"), QStringLiteral("x")}}));

    Dataset bad(QStringLiteral("bad"), conn());
    bad.setSql(QStringLiteral("SELECT NO_SUCH_COLUMN FROM EPAFES"));
    // A statement the database rejects makes open throw and leaves the dataset inactive.
    QVERIFY_THROWS_EXCEPTION(DbError, bad.open());
    QVERIFY(!bad.isActive());
}

// Each case searches while on the last row of the ONOMA order (Alpha, Beta, Gamma). For example AA
// 1 is Beta, so it is found at row 2.
void TestDataset::locate_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<int>("recNo"); // 0: not found, the cursor stays on row 3
    QTest::newRow("integer key") << "AA" << QVariant(1) << false << 2;
    // A number given as text still matches the integer column: "3" finds Gamma at row 3.
    QTest::newRow("number given as text") << "AA" << QVariant(QStringLiteral("3")) << false << 3;
    // Only Alpha has TIL1_WORK 310, so the search lands on row 1.
    QTest::newRow("text as typed") << "TIL1_WORK" << QVariant(QStringLiteral("310")) << false << 1;
    // With case sensitivity, "beta" does not match "Beta" and the search fails.
    QTest::newRow("case differs") << "ONOMA" << QVariant(QStringLiteral("beta")) << false << 0;
    QTest::newRow("case ignored") << "ONOMA" << QVariant(QStringLiteral("beta")) << true << 2;
    QTest::newRow("Greek text") << "PROFESSION" << QVariant(QStringLiteral("Γιατρός")) << false << 3;
    // An invalid QVariant matches the NULL PROFESSION of Alpha, at row 1.
    QTest::newRow("NULL") << "PROFESSION" << QVariant() << false << 1;
    QTest::newRow("no such value") << "AA" << QVariant(99) << false << 0;
}

void TestDataset::locate() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, caseInsensitive);
    QFETCH(int, recNo);
    addContacts();
    Dataset ds(QStringLiteral("EPAFES"), conn());
    ds.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
    ds.open();
    // Starting on row 3 shows two things: a failed search leaves the cursor in place, and rows
    // before the current one are still searched.
    ds.last();
    QCOMPARE(ds.locate(field, value, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive), recNo > 0);
    QCOMPARE(ds.recNo(), recNo > 0 ? recNo : 3);
}

void TestDataset::masterLinks_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("open"); // master chain first, the detail last
    QTest::addColumn<QString>("masterField");
    QTest::addColumn<QString>("detailField");
    QTest::addColumn<QList<int>>("counts");      // detail rows for each master row, in the master's order
    QTest::addColumn<QStringList>("masterKeys"); // the master's link values in its order

    // Inserted in key order with names out of order, so the master's order (2, 1, 3 in the first
    // case) differs from its key order.
    const QStringList contacts{QStringLiteral("INSERT INTO EPAFES (AA, ONOMA) VALUES (1, 'Beta')"),
                               QStringLiteral("INSERT INTO EPAFES (AA, ONOMA) VALUES (2, 'Alpha')"),
                               QStringLiteral("INSERT INTO EPAFES (AA, ONOMA) VALUES (3, 'Gamma')")};
    // Contact 2 has no files, contact 1 has files 10 and 11, and contact 3 has file 12. That gives
    // counts 0, 2, 1 in the master's order.
    QTest::newRow("FILES follows EPAFES")
        << (contacts + QStringList{QStringLiteral("INSERT INTO FILES (AA, CONTCODE, FTYPE) VALUES (10, 1, 'FILE')"),
                                   QStringLiteral("INSERT INTO FILES (AA, CONTCODE, FTYPE) VALUES (11, 1, 'PHOTO')"),
                                   QStringLiteral("INSERT INTO FILES (AA, CONTCODE, FTYPE) VALUES (12, 3, 'NOTE')")})
        << QStringList{QStringLiteral("EPAFES"), QStringLiteral("FILES")} << "AA"
        << "CONTCODE" << QList<int>{0, 2, 1}
        << QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")};
    // Only contact 1 is kept. FILES shows its two files as 11 and then 10, and each file has
    // exactly one FILESCONT row joined by AA.
    QTest::newRow("FILESCONT follows FILES, newest first")
        << (contacts.mid(0, 1) +
            QStringList{QStringLiteral("INSERT INTO FILES (AA, CONTCODE, FTYPE) VALUES (10, 1, 'FILE')"),
                        QStringLiteral("INSERT INTO FILES (AA, CONTCODE, FTYPE) VALUES (11, 1, 'PHOTO')"),
                        QStringLiteral("INSERT INTO FILESCONT (AA, FILECONT) VALUES (10, 'ten')"),
                        QStringLiteral("INSERT INTO FILESCONT (AA, FILECONT) VALUES (11, 'eleven')")})
        << QStringList{QStringLiteral("EPAFES"), QStringLiteral("FILES"), QStringLiteral("FILESCONT")} << "AA"
        << "AA" << QList<int>{1, 1} << QStringList{QStringLiteral("11"), QStringLiteral("10")};
    // Message 1 has two attachments with ISINLINE 0 and one with ISINLINE 1, and only the two are
    // counted. The only attachment of message 2 is inline, so it counts 0.
    QTest::newRow("ATTACHMENTS follows EMAILS, files only")
        << QStringList{QStringLiteral("INSERT INTO EMAILS (MSGAA, MSGID) VALUES (1, 'a')"),
                       QStringLiteral("INSERT INTO EMAILS (MSGAA, MSGID) VALUES (2, 'b')"),
                       QStringLiteral("INSERT INTO ATTACHMENTS (MSGAA, FILENAME, ISINLINE) VALUES (1, 'a.pdf', 0)"),
                       QStringLiteral("INSERT INTO ATTACHMENTS (MSGAA, FILENAME, ISINLINE) VALUES (1, 'b.txt', 0)"),
                       QStringLiteral("INSERT INTO ATTACHMENTS (MSGAA, FILENAME, ISINLINE) VALUES (1, 'i.png', 1)"),
                       QStringLiteral("INSERT INTO ATTACHMENTS (MSGAA, FILENAME, ISINLINE) VALUES (2, 'j.png', 1)")}
        << QStringList{QStringLiteral("EMAILS"), QStringLiteral("ATTACHMENTS")} << "MSGAA"
        << "MSGAA" << QList<int>{2, 0} << QStringList{QStringLiteral("1"), QStringLiteral("2")};
}

void TestDataset::masterLinks() {
    QFETCH(QStringList, setup);
    QFETCH(QStringList, open);
    QFETCH(QString, masterField);
    QFETCH(QString, detailField);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, masterKeys);
    // The rows are written before MainData connects, so its datasets read them on their first
    // open.
    for (const QString &sql : setup)
        exec(sql);
    MainData data;
    data.connectDatabase();
    QList<Dataset *> chain;
    // Datasets are found by object name and opened master first, so each detail links to a master
    // that is already open.
    for (const QString &name : open) {
        chain << data.findChild<Dataset *>(name);
        QVERIFY(chain.last());
        chain.last()->open();
    }
    // takeLast removes the detail from the list, which leaves its master last; in the three-level
    // case that master is FILES.
    Dataset &detail = *chain.takeLast();
    Dataset &master = *chain.last();
    // The spy is attached after every open, so any reopen caused by scrolling the master would be
    // counted.
    QSignalSpy detailOpens(&detail, &Dataset::afterOpen);

    QList<int> seen;
    QStringList keys;
    // On every master row the detail must already hold only rows whose link field equals the
    // master's current value.
    for (master.first(); !master.eof(); master.next()) {
        seen << detail.recordCount();
        keys << master.text(masterField);
        for (detail.first(); !detail.eof(); detail.next())
            QCOMPARE(detail.value(detailField), master.value(masterField));
    }
    QCOMPARE(seen, counts);
    QCOMPARE(keys, masterKeys);
    QCOMPARE(detailOpens.count(), 0); // following the master is no new open

    // Closing the master does not close the detail; the detail stays active but empty.
    master.close();
    QVERIFY(detail.isActive());
    QCOMPARE(detail.recordCount(), 0);
}

// The detail reads on a second connection while the master reads on the test's own connection.
// Closing the second connection makes the detail's next requery fail while the master scrolls.
void TestDataset::failedMasterRequeryClosesTheDetail() {
    addContacts();
    Dataset master(QStringLiteral("master"), conn());
    master.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
    master.open();
    DbConnection other = m_db->openAnother();
    Dataset detail(QStringLiteral("detail"), other.name());
    detail.setSql(QStringLiteral("SELECT * FROM FILES"));
    detail.setMaster(&master, QStringLiteral("AA"), QStringLiteral("CONTCODE"));
    detail.open();
    // The spy is attached after the detail opens, so only the failure during the scroll is
    // counted.
    QSignalSpy errors(&detail, &Dataset::errorOccurred);
    other.close();
    master.next(); // must not throw out of the master's scroll
    // The failure is reported once through errorOccurred and the detail ends inactive, while the
    // master still reaches row 2.
    QCOMPARE(errors.count(), 1);
    QVERIFY(!detail.isActive());
    QCOMPARE(master.recNo(), 2);
}

void TestDataset::sort_data() {
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QStringList>("names");
    // An empty spec keeps the statement's own ORDER BY AA: keys 1 to 4 are Beta, Alpha, Gamma,
    // Delta.
    QTest::newRow("database order") << "" << QStringList{"Beta", "Alpha", "Gamma", "Delta"};
    QTest::newRow("number descending") << "AA DESC" << QStringList{"Delta", "Gamma", "Alpha", "Beta"};
    // Field names and directions are accepted in lower case.
    QTest::newRow("text ascending, lower case") << "onoma asc" << QStringList{"Alpha", "Beta", "Delta", "Gamma"};
    // Alpha (AA 2) and Delta (AA 4) have a NULL PROFESSION and come first, with the tie broken by
    // AA DESC to give Delta, Alpha. Baker (Beta) comes next and the Greek text (Gamma) last.
    QTest::newRow("NULL first, then the second field")
        << "PROFESSION, AA DESC" << QStringList{"Delta", "Alpha", "Beta", "Gamma"};
    // The timestamps are ordered latest first: Gamma, Beta, Alpha. Delta has no timestamp and
    // comes last, so NULL sorts as the lowest value.
    QTest::newRow("timestamp descending") << "NAMEDAYDATE DESC" << QStringList{"Gamma", "Beta", "Alpha", "Delta"};
    // An unknown field in the spec throws nothing and leaves the statement's order unchanged.
    QTest::newRow("unknown field keeps the order") << "NOPE DESC" << QStringList{"Beta", "Alpha", "Gamma", "Delta"};
}

void TestDataset::sort() {
    QFETCH(QString, spec);
    QFETCH(QStringList, names);
    addContacts();
    exec(QStringLiteral("INSERT INTO EPAFES (AA, ONOMA) VALUES (4, 'Delta')"));
    // Three distinct timestamps and Delta's NULL give the timestamp case a full order to check.
    exec(QStringLiteral("UPDATE EPAFES SET NAMEDAYDATE = '2026-05-01' WHERE AA = 1"));
    exec(QStringLiteral("UPDATE EPAFES SET NAMEDAYDATE = '2026-12-24' WHERE AA = 3"));
    exec(QStringLiteral("UPDATE EPAFES SET NAMEDAYDATE = '2026-01-07' WHERE AA = 2"));
    Dataset ds(QStringLiteral("EPAFES"), conn());
    ds.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY AA"));
    ds.setSortedFields(spec);
    ds.open();
    QCOMPARE(column(ds, QStringLiteral("ONOMA")), names);
    // The sort holds across a refresh too.
    ds.refresh();
    QCOMPARE(column(ds, QStringLiteral("ONOMA")), names);
}

// Under ORDER BY AA, Alpha is row 2. Sorting by ONOMA moves it to row 1, and clearing the sort
// brings it back to row 2, so the current row follows the record and not its position.
void TestDataset::sortChangeKeepsTheCurrentRow() {
    addContacts();
    Dataset ds(QStringLiteral("EPAFES"), conn());
    ds.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY AA"));
    ds.open();
    QVERIFY(ds.locate(QStringLiteral("ONOMA"), QStringLiteral("Alpha")));
    QCOMPARE(ds.recNo(), 2);
    ds.setSortedFields(QStringLiteral("ONOMA"));
    QCOMPARE(ds.recNo(), 1);
    QCOMPARE(ds.text(QStringLiteral("ONOMA")), QStringLiteral("Alpha"));
    ds.setSortedFields(QString());
    QCOMPARE(ds.recNo(), 2);
}

// MainData's EPAFES lists contacts by name (Alpha, Beta, Gamma), and each case starts on Beta (AA
// 1) at row 2. Aaron sorts first and pushes Beta to row 3. A rename keeps the same key on row 2.
// After a delete the cursor keeps position 2, where Gamma now is.
void TestDataset::refreshSeesOtherConnectionsAndKeepsTheRow_data() {
    QTest::addColumn<QString>("change"); // run on another connection while the dataset is open
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("current");
    QTest::newRow("row inserted before the current one")
        << "INSERT INTO EPAFES (AA, ONOMA) VALUES (9, 'Aaron')" << 4 << 3 << "Beta";
    QTest::newRow("current row renamed") << "UPDATE EPAFES SET ONOMA = 'Bet' WHERE AA = 1" << 3 << 2 << "Bet";
    QTest::newRow("current row deleted: same position") << "DELETE FROM EPAFES WHERE AA = 1" << 2 << 2 << "Gamma";
}

void TestDataset::refreshSeesOtherConnectionsAndKeepsTheRow() {
    QFETCH(QString, change);
    QFETCH(int, count);
    QFETCH(int, recNo);
    QFETCH(QString, current);
    addContacts();
    MainData data;
    data.connectDatabase();
    Dataset &ds = data.EPAFES;
    ds.open();
    QVERIFY(ds.locate(QStringLiteral("AA"), 1));
    // The spies are attached after locate, so only the refresh's own signals are counted.
    QSignalSpy refreshed(&ds, &Dataset::afterRefresh);
    QSignalSpy scrolled(&ds, &Dataset::afterScroll);

    Db::exec(conn(), change); // the fixture's connection is not Connection1
    ds.refresh();
    QCOMPARE(ds.recordCount(), count);
    QCOMPARE(ds.recNo(), recNo);
    QCOMPARE(ds.text(QStringLiteral("ONOMA")), current);
    QCOMPARE(refreshed.count(), 1);
    // Exactly one afterRefresh and one afterScroll come from each refresh, even when recNo stays
    // the same, as in the rename case.
    QCOMPARE(scrolled.count(), 1);
}

void TestDataset::updateByKey_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("keyFields");
    QTest::addColumn<QString>("meanwhile"); // run on another connection before the update
    QTest::addColumn<bool>("ok");
    // The whole table with AA named as the key; contact 2 has a NULL PROFESSION before the update.
    QTest::newRow("row with NULL columns") << "SELECT * FROM EPAFES" << QStringList{"AA"} << "" << true;
    // With no key fields given, the key comes from the table's primary key; :AA limits the
    // statement to contact 2.
    QTest::newRow("key taken from the primary key")
        << "SELECT * FROM EPAFES WHERE AA = :AA" << QStringList() << "" << true;
    // Contact 2 is gone from the table but still shown by the dataset, so no row matches its key
    // and the update must throw.
    QTest::newRow("row deleted meanwhile")
        << "SELECT * FROM EPAFES" << QStringList{"AA"} << "DELETE FROM EPAFES WHERE AA = 2" << false;
    // KATS gets no key fields here, and the update is expected to throw.
    QTest::newRow("table without a key") << "SELECT * FROM KATS" << QStringList() << "" << false;
}

void TestDataset::updateByKey() {
    QFETCH(QString, sql);
    QFETCH(QStringList, keyFields);
    QFETCH(QString, meanwhile);
    QFETCH(bool, ok);
    addContacts();
    exec(QStringLiteral("INSERT INTO KATS (CONTCODE, KATIG) VALUES (2, 'Friends')"));
    Dataset ds(QStringLiteral("Query1"), conn());
    ds.setSql(sql);
    // Set in every case, although only the second statement contains :AA.
    ds.setParam(QStringLiteral("AA"), 2);
    ds.setKeyFields(keyFields);
    ds.open();
    // fieldIndex gives a negative index for a field the statement lacks, so the KATS case skips
    // locate and stays on its only row.
    if (ds.fieldIndex(QStringLiteral("AA")) >= 0)
        QVERIFY(ds.locate(QStringLiteral("AA"), 2));
    if (!meanwhile.isEmpty())
        exec(meanwhile);
    // KATS has no PROFESSION column, so the KATS case edits KATIG.
    const QString field =
        ds.fieldIndex(QStringLiteral("PROFESSION")) >= 0 ? QStringLiteral("PROFESSION") : QStringLiteral("KATIG");
    const QString before = ds.text(field);
    QSignalSpy changed(&ds, &Dataset::rowChanged);
    if (ok) {
        ds.updateByKey({{field, QStringLiteral("Ζωγράφος")}});
        QCOMPARE(ds.text(field), QStringLiteral("Ζωγράφος"));
        QCOMPARE(changed.count(), 1);
        // The table must hold the new value at AA 2 and on exactly one row, so only the keyed row
        // was written.
        QCOMPARE(Db::scalar(conn(), QStringLiteral("SELECT PROFESSION FROM EPAFES WHERE AA = 2")).toString(),
                 QStringLiteral("Ζωγράφος"));
        QCOMPARE(
            Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM EPAFES WHERE PROFESSION = 'Ζωγράφος'")).toInt(), 1);
    } else {
        // A failed update must leave the shown value unchanged and emit no rowChanged.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.updateByKey({{field, QStringLiteral("Ζωγράφος")}}));
        QCOMPARE(ds.text(field), before);
        QCOMPARE(changed.count(), 0);
    }
}

void TestDataset::deleteByKey() {
    addContacts();
    Dataset ds(QStringLiteral("EPAFES"), conn());
    ds.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
    ds.open();
    // In ONOMA order Beta is row 2 of Alpha, Beta, Gamma.
    QVERIFY(ds.locate(QStringLiteral("ONOMA"), QStringLiteral("Beta")));
    ds.deleteByKey();
    QCOMPARE(ds.recordCount(), 2);
    // After the current row is deleted, the row that followed it (Gamma) takes its place.
    QCOMPARE(ds.text(QStringLiteral("ONOMA")), QStringLiteral("Gamma"));
    QCOMPARE(Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM EPAFES WHERE AA = 1")).toInt(), 0);
    ds.deleteByKey(); // the last row: the new last row becomes current
    QCOMPARE(ds.text(QStringLiteral("ONOMA")), QStringLiteral("Alpha"));
    exec(QStringLiteral("DELETE FROM EPAFES"));
    // The dataset still shows Alpha, but the table no longer has that row, so the delete by key
    // throws.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.deleteByKey());
}

void TestDataset::scratchStatements() {
    addContacts();
    Dataset q(QStringLiteral("Query1"), conn());
    q.setSql(QStringLiteral("UPDATE EPAFES SET PIC_AA = :P WHERE AA >= :FROM"));
    // A parameter name is accepted with or without its leading colon.
    q.setParam(QStringLiteral(":P"), 7);
    q.setParam(QStringLiteral("FROM"), 2);
    // execSql returns the number of rows changed: AA 2 and AA 3 satisfy AA >= 2.
    QCOMPARE(q.execSql(), 2);
    q.setSql(QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (:T, :N, :C)"));
    QVERIFY(q.param(QStringLiteral("P")).isNull()); // a new statement forgets the old values
    q.setParam(QStringLiteral("T"), QDateTime(QDate(2026, 12, 14), QTime(9, 5)));
    q.setParam(QStringLiteral("N"), QStringLiteral("0123456789"));
    q.setParam(QStringLiteral("C"), 0);
    QCOMPARE(q.execSql(), 1);
    q.setSql(QStringLiteral("INSERT INTO FILES (CONTCODE, FTYPE) VALUES (:C, 'NOTE') RETURNING AA"));
    q.setParam(QStringLiteral("C"), 1);
    // execReturning gives the value named in RETURNING, here the key the table generated for the
    // new FILES row.
    const QVariant key = q.execReturning();
    QVERIFY(key.toInt() > 0);
    // The same dataset runs a SELECT through open after running changing statements through
    // execSql.
    q.setSql(QStringLiteral("SELECT * FROM INCOMING"));
    q.open();
    QCOMPARE(q.asDateTime(QStringLiteral("IMEROM")), QDateTime(QDate(2026, 12, 14), QTime(9, 5)));
    QCOMPARE(q.text(QStringLiteral("NMBR")), QStringLiteral("0123456789"));
}

void TestDataset::model() {
    addContacts();
    // The second call's CONTCODE 0 matches no contact, so the LEFT JOIN gives it a NULL ONOMA.
    exec(QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES ('2026-12-14 09:05', '210', 1)"));
    exec(QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES ('2026-12-15 18:30', '999', 0)"));
    Dataset calls(QStringLiteral("INCOMING"), conn());
    calls.setSql(QStringLiteral("SELECT INCOMING.IMEROM as IMEROM,INCOMING.NMBR as NMBR,EPAFES.ONOMA as ONOMA FROM "
                                "INCOMING LEFT JOIN EPAFES ON INCOMING.CONTCODE=EPAFES.AA ORDER BY INCOMING.IMEROM "
                                "DESC"));
    // The display format applies to the display role only; the edit role still returns the
    // QDateTime.
    calls.setDisplayFormat(QStringLiteral("IMEROM"), QStringLiteral("d/M/yyyy hh:mm"));
    calls.open();
    DatasetModel model(&calls);
    // One model column per field of the statement, and one model row per record.
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.rowCount(), 2);
    // A title replaces a column header; columns without a title show the field name.
    model.setTitle(QStringLiteral("NMBR"), QStringLiteral("PHONE NUMBER"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("PHONE NUMBER"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("ONOMA"));
    // Newest first, the date in its display format, no name for a call without a contact.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("15/12/2026 18:30"));
    QCOMPARE(model.index(0, 2).data().toString(), QString());
    QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("Beta"));
    QCOMPARE(model.index(1, 0).data(Qt::EditRole).toDateTime(), QDateTime(QDate(2026, 12, 14), QTime(9, 5)));

    // Sorting the model writes the spec into the dataset; as text "210" sorts before "999", so
    // Beta's call comes first.
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(calls.sortedFields(), QStringLiteral("NMBR ASC"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("210"));

    // setColumns chooses and orders the columns by field name.
    model.setColumns({QStringLiteral("ONOMA"), QStringLiteral("NMBR")});
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Beta"));

    // A refresh resets the model once, which picks up the new row; closing the dataset leaves the
    // model with no rows.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    exec(QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES ('2026-12-16 08:00', '555', 0)"));
    calls.refresh();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    calls.close();
    QCOMPARE(model.rowCount(), 0);
}

void TestDataset::modelFollowsSelection() {
    addContacts();
    Dataset ds(QStringLiteral("EPAFES"), conn());
    ds.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
    ds.open();
    DatasetModel model(&ds);
    QItemSelectionModel selection(&model);
    model.followSelection(&selection);
    // Following starts with the selection on the dataset's current row: model rows count from 0
    // and recNo from 1.
    QCOMPARE(selection.currentIndex().row(), 0);

    // Moving the selection moves the dataset: model row 2 becomes recNo 3.
    selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(ds.recNo(), 3);
    QVERIFY(ds.locate(QStringLiteral("ONOMA"), QStringLiteral("Beta")));
    // Moving the dataset with locate moves the selection back to Beta's model row.
    QCOMPARE(selection.currentIndex().row(), 1);
    ds.setSortedFields(QStringLiteral("ONOMA DESC"));
    QCOMPARE(selection.currentIndex().row(), 1); // Gamma, Beta, Alpha: Beta stays current
    ds.setSortedFields(QStringLiteral("AA DESC"));
    // AA DESC gives Gamma (3), Alpha (2), Beta (1), so Beta is now at model row 2.
    QCOMPARE(selection.currentIndex().row(), 2);
}

void TestDataset::mainDataStatementsOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows"); // on the shipped file with one contact and one account
    QTest::newRow("EPAFES") << "EPAFES" << 1;
    QTest::newRow("KATLIST") << "KATLIST" << 0;
    QTest::newRow("RANDEV") << "RANDEV" << 0;
    QTest::newRow("EMAILS") << "EMAILS" << 0;
    QTest::newRow("OUTGOING") << "OUTGOING" << 0;
    QTest::newRow("OUTGOING_ATTACHMENTS") << "OUTGOING_ATTACHMENTS" << 0;
    // Opened without opening its master first, the detail holds no rows.
    QTest::newRow("FILES, its master closed") << "FILES" << 0;
    QTest::newRow("FILESCONT, its master closed") << "FILESCONT" << 0;
    QTest::newRow("ATTACHMENTS, its master closed") << "ATTACHMENTS" << 0;
    // The test inserts no folders, so all seven rows come from the database file itself.
    QTest::newRow("MAILFOLDERS") << "MAILFOLDERS" << 7;
    QTest::newRow("MAILACCOUNTS") << "MAILACCOUNTS" << 1;
    QTest::newRow("MAIL_ACC_DET") << "MAIL_ACC_DET" << 1;
}

void TestDataset::mainDataStatementsOpen() {
    QFETCH(QString, name);
    QFETCH(int, rows);
    exec(QStringLiteral("INSERT INTO EPAFES (ONOMA) VALUES ('Beta')"));
    // One account and one MAIL_ACC_DET row with AA 1 give those two datasets one row each.
    exec(QStringLiteral("INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE, DEFLT) VALUES ('Home', 'POP3', '1')"));
    exec(QStringLiteral("INSERT INTO MAIL_ACC_DET (AA, EMAIL) VALUES (1, 'me@example.org')"));
    MainData data;
    data.connectDatabase();
    // The lookup is by object name, so each dataset's objectName must equal its name.
    Dataset *ds = data.findChild<Dataset *>(name);
    QVERIFY(ds);
    QCOMPARE(ds->objectName(), name);
    ds->open();
    QCOMPARE(ds->recordCount(), rows);
}

void TestDataset::mainDataConnectsToTheUserFile() {
    MainData data;
    // Before any connect, all 17 datasets already name the main connection.
    QCOMPARE(data.datasets().size(), 17);
    for (Dataset *ds : data.datasets())
        QCOMPARE(ds->connectionName(), QStringLiteral("Connection1"));
    QCOMPARE(data.INCOMING.connectionName(), QStringLiteral("Connection1"));
    // CALLER and Query4 have no statement of their own.
    QVERIFY(data.CALLER.sql().isEmpty());
    QVERIFY(data.Query4.sql().isEmpty());

    QSignalSpy connected(&data, &MainData::afterConnect);
    data.connectDatabase();
    QCOMPARE(connected.count(), 1);
    QVERIFY(data.isConnected());
    // connectDatabase opens the main connection on this test's file, and Db::databasePath reports
    // the same path.
    QCOMPARE(Db::database(Db::mainConnectionName).databaseName(), m_db->path());
    QCOMPARE(m_db->path(), Db::databasePath());

    // Something written on Connection1 is seen at once by another connection.
    data.Query1.setSql(QStringLiteral("INSERT INTO KATLIST (KATIG) VALUES (:K)"));
    data.Query1.setParam(QStringLiteral("K"), QStringLiteral("Φίλοι"));
    QCOMPARE(data.Query1.execSql(), 1);
    QCOMPARE(Db::scalar(conn(), QStringLiteral("SELECT KATIG FROM KATLIST")).toString(), QStringLiteral("Φίλοι"));

    // Opening a master, a detail and an unrelated dataset shows that disconnecting closes every
    // dataset, whichever kind it is.
    data.MAILFOLDERS.open();
    data.EPAFES.open();
    data.FILES.open();
    data.disconnectDatabase();
    QVERIFY(!data.isConnected());
    for (Dataset *ds : data.datasets())
        QVERIFY(!ds->isActive());
}

// Builds main() without a GUI application; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
