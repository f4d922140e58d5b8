// The contact data layer on a real embedded file: keys from INSERT ... RETURNING, contact round trips, file
// pairs, categories, and the deletion cascade in one transaction (also when its last step fails).

#include "testdb.h"

#include "contacts/contactstore.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Each test slot runs on a fresh TestDb and a ContactStore bound to its connection. They are built
// in init and dropped in cleanup, so rows left by one test never reach the next.
class TestContactStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertGivesTheKeyOfThatRow();
    void roundTrip_data();
    void roundTrip();
    void updateOfAMissingContactFails();
    void columnNamesAreChecked();
    void filePairs();
    void removeFileTakesItsContents();
    void categories();
    void deleteRemovesEverythingOfTheContactOnly();
    void failedDeleteLeavesEveryRow();
    void deleteManyInOneTransaction();
    void changesAreAnnounced();

private:
    // The store and every raw query in these tests use this one connection name, so raw counts see
    // exactly what the store wrote on it.
    QString conn() const { return m_db->connectionName(); }
    // Runs a one-value query on the test connection and returns it as qint64. Named parameters
    // such as :K are bound from the map, which is empty when the query has none.
    qint64 count(const QString &sql, const QVariantMap &values = {})
    {
        return Db::scalar(conn(), sql, values).toLongLong();
    }
    // Declared before m_store, but both are reset explicitly in cleanup, so the order of
    // destruction does not rest on declaration order.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ContactStore> m_store;
};

void TestContactStore::init()
{
    m_db = std::make_unique<TestDb>();
    // The store is opened on the name of a database that already exists, so the database must be
    // built first.
    m_store = std::make_unique<ContactStore>(conn());
}

void TestContactStore::cleanup()
{
    // The store goes before the database, the reverse of creation, so it never holds a connection
    // name whose database is gone.
    m_store.reset();
    m_db.reset();
}

void TestContactStore::insertGivesTheKeyOfThatRow()
{
    // insertContact takes a map of column names to values. Two inserts with distinct positive
    // keys, followed by reading the second key back as "Second", show that the key returned is the
    // one of the row just written.
    const qint64 first = m_store->insertContact({{"ONOMA", "First"}});
    const qint64 second = m_store->insertContact({{"ONOMA", "Second"}});
    QVERIFY(first > 0);
    QVERIFY(second != first);
    QCOMPARE(m_store->readContact(second).value("ONOMA").toString(), QStringLiteral("Second"));
    // Committed: another connection sees both rows.
    const DbConnection other = m_db->openAnother();
    QCOMPARE(Db::scalar(other.name(), "SELECT COUNT(*) FROM EPAFES").toInt(), 2);
}

void TestContactStore::roundTrip_data()
{
    // Each row is a map of column names to values, given to insertContact as it stands.
    QTest::addColumn<QVariantMap>("columns");
    // Greek and Cyrillic text in three text columns must come back unchanged.
    QTest::newRow("greek-and-cyrillic") << QVariantMap{{"ONOMA", "Παπαδοπούλου Ιωάννα"},
                                                       {"COMPANY", "Кузнецова и сыновья"},
                                                       {"ADDR_HOME", "Ερμού 12"}};
    // A leap-day birthday must come back as the same QDate. PIC_AA 0 is compared through toString,
    // so an integer that reads back as "0" matches.
    QTest::newRow("dates-and-picture") << QVariantMap{{"ONOMA", "Ann"},
                                                      {"BIRTHDAY", QDate(1980, 2, 29)},
                                                      {"NAMEDAYDATE", QDate(2026, 7, 25)},
                                                      {"PIC_AA", 0}};
    // A 5000-character value in NOTES checks that long text survives the round trip.
    QTest::newRow("notes-blob") << QVariantMap{{"ONOMA", "Imported"}, {"NOTES", QString(5000, QChar(u'ω'))}};
}

void TestContactStore::roundTrip()
{
    QFETCH(QVariantMap, columns);
    const qint64 key = m_store->insertContact(columns);
    const QVariantMap back = m_store->readContact(key);
    // Every column given at insert is read back. Dates are compared as QDate and all other values
    // as strings, so a number and its text form count as equal.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        const QVariant v = back.value(it.key());
        if (it.value().metaType().id() == QMetaType::QDate)
            QCOMPARE(v.toDate(), it.value().toDate());
        else
            QCOMPARE(v.toString(), it.value().toString());
    }
    // A column not given at insert reads back as a null QVariant, not as an empty string.
    QVERIFY(back.value("PROFESSION").isNull());
    // The update names two columns. The two reads after it show that the new column is set and the
    // existing one is replaced.
    m_store->updateContact(key, {{"PROFESSION", "Λογιστής"}, {"ONOMA", "Changed"}});
    QCOMPARE(m_store->readContact(key).value("PROFESSION").toString(), QStringLiteral("Λογιστής"));
    QCOMPARE(m_store->readContact(key).value("ONOMA").toString(), QStringLiteral("Changed"));
}

void TestContactStore::updateOfAMissingContactFails()
{
    // Updating a key that has no row must throw DbError instead of changing nothing silently.
    // Reading that key gives an empty map, and contactExists gives false.
    QVERIFY_THROWS_EXCEPTION(DbError, m_store->updateContact(12345, {{"ONOMA", "x"}}));
    QVERIFY(m_store->readContact(12345).isEmpty());
    QVERIFY(!m_store->contactExists(12345));
}

void TestContactStore::columnNamesAreChecked()
{
    // A column name holding SQL text must be refused with DbError, not spliced into the statement.
    // AA, the key column used in the WHERE clauses below, cannot be set by the caller either. The
    // count of 0 shows that neither call left a row.
    QVERIFY_THROWS_EXCEPTION(DbError, (void)m_store->insertContact({{"ONOMA) VALUES (1); --", "x"}}));
    QVERIFY_THROWS_EXCEPTION(DbError, (void)m_store->insertContact({{"AA", 7}}));
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES"), 0);
}

void TestContactStore::filePairs()
{
    const qint64 contact = m_store->insertContact({{"ONOMA", "Owner"}});
    // The values i * 7 are cut to char, so every byte value occurs and the content starts with a
    // zero byte. For example i = 37 gives 259, which stores 3. This proves the content is kept
    // byte for byte, not as text.
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QDateTime created(QDate(2026, 3, 1), QTime(10, 5));
    // The fields are aa, contact, created, fileName, comments and kind. aa is 0 here and the
    // returned key takes its place. The null comments must read back null, and the note keeps a
    // null fileName.
    const qint64 photo = m_store->addFile({0, contact, created, "face.jpg", QVariant(), FileKind::Photo}, bytes);
    const qint64 note =
        m_store->addFile({0, contact, created.addDays(1), QVariant(), "Subject", FileKind::Note}, "<p>νότα</p>");
    QCOMPARE(m_store->fileContent(photo), bytes);
    const ContactFile f = m_store->file(photo);
    QCOMPARE(f.aa, photo);
    QCOMPARE(f.contact, contact);
    QCOMPARE(f.created, created);
    QCOMPARE(f.fileName.toString(), QStringLiteral("face.jpg"));
    QVERIFY(f.comments.isNull());
    QCOMPARE(f.kind, FileKind::Photo);
    QVERIFY(m_store->file(note).fileName.isNull());

    // files() lists the newest first. The note was created a day after the photo, so it comes
    // first. Passing a kind filters the list down to the one photo.
    const QList<ContactFile> all = m_store->files(contact);
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].aa, note); // newest first
    QCOMPARE(m_store->files(contact, FileKind::Photo).size(), 1);

    m_store->setFileComments(photo, "Λεζάντα");
    QCOMPARE(m_store->file(photo).comments.toString(), QStringLiteral("Λεζάντα"));
    m_store->setFileContent(note, "<p>new</p>");
    QCOMPARE(m_store->fileContent(note), QByteArray("<p>new</p>"));
    // setPicture writes the file's key into the contact's PIC_AA column.
    m_store->setPicture(contact, photo);
    QCOMPARE(m_store->readContact(contact).value("PIC_AA").toLongLong(), photo);
}

void TestContactStore::removeFileTakesItsContents()
{
    const qint64 contact = m_store->insertContact({{"ONOMA", "Owner"}});
    const qint64 keep = m_store->addFile({0, contact, QDateTime::currentDateTime(), "a.txt", "", FileKind::File}, "a");
    const qint64 gone = m_store->addFile({0, contact, QDateTime::currentDateTime(), "b.txt", "", FileKind::File}, "b");
    m_store->removeFile(gone);
    // removeFile deletes both the FILES row and the FILESCONT row that shares its AA. The other
    // file's content stays.
    QCOMPARE(count("SELECT COUNT(*) FROM FILES WHERE AA = :A", {{"A", gone}}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT WHERE AA = :A", {{"A", gone}}), 0);
    QCOMPARE(m_store->fileContent(keep), QByteArray("a"));
}

void TestContactStore::categories()
{
    const qint64 a = m_store->insertContact({{"ONOMA", "A"}});
    const qint64 b = m_store->insertContact({{"ONOMA", "B"}});
    // The names are added out of order, and categories() returns them in the order shown below:
    // Latin names before the Greek one.
    for (const char *name : {"Φίλοι", "Friends", "Work"})
        m_store->addCategory(QString::fromUtf8(name));
    QCOMPARE(m_store->categories(), QStringList({"Friends", "Work", "Φίλοι"}));
    // Links are made by category name. contactCategories lists the names linked to one contact.
    m_store->linkCategory(a, "Friends");
    m_store->linkCategory(a, "Work");
    m_store->linkCategory(b, "Friends");
    QCOMPARE(m_store->contactCategories(a), QStringList({"Friends", "Work"}));
    m_store->unlinkCategory(a, "Work");
    QCOMPARE(m_store->contactCategories(a), QStringList({"Friends"}));

    // Deleting a category removes its name and every link to it, including b's, which leaves b
    // with no categories.
    m_store->deleteCategory("Friends");
    QCOMPARE(m_store->categories(), QStringList({"Work", "Φίλοι"}));
    QCOMPARE(count("SELECT COUNT(*) FROM KATS WHERE KATIG = 'Friends'"), 0);
    QVERIFY(m_store->contactCategories(b).isEmpty());
}

namespace {

// A contact with a file pair, a photo pair, an appointment, a category link and a call.
qint64 addOwner(ContactStore &store, const QString &conn, const QString &name)
{
    // Writes a row to each table the delete cascade touches. It also writes an INCOMING call,
    // which the delete must leave in place.
    const qint64 key = store.insertContact({{"ONOMA", name}});
    (void)store.addFile({0, key, QDateTime::currentDateTime(), name + ".txt", "", FileKind::File}, "x");
    (void)store.addFile({0, key, QDateTime::currentDateTime(), name + ".jpg", "", FileKind::Photo}, "y");
    // The appointment refers to the contact by CONTCODE, the same key column the checks below
    // filter on.
    Db::exec(conn, "INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT) VALUES ('App.', :K, :N, 'Meet')",
             {{"K", key}, {"N", name}});
    store.addCategory(name + " category");
    store.linkCategory(key, name + " category");
    Db::exec(conn, "INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (CURRENT_TIMESTAMP, '210', :K)", {{"K", key}});
    return key;
}

} // namespace

void TestContactStore::deleteRemovesEverythingOfTheContactOnly()
{
    const qint64 gone = addOwner(*m_store, conn(), "Gone");
    const qint64 kept = addOwner(*m_store, conn(), "Kept");
    // Gone and Kept have the same set of rows, so every check below tells the deleted owner's rows
    // apart from the kept one's.
    m_store->deleteContact(gone);

    const QVariantMap g{{"K", gone}}, k{{"K", kept}};
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES WHERE AA = :K", g), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM FILES WHERE CONTCODE = :K", g), 0);
    // Before the delete this unfiltered count is 4, two content rows per owner. After it only
    // Kept's two remain.
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT"), 2); // the kept contact's pair only
    // The join proves that the two remaining content rows belong to Kept's files.
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT c JOIN FILES f ON f.AA = c.AA WHERE f.CONTCODE = :K", k), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM RANDEVU WHERE CONTCODE = :K", g), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM KATS WHERE CONTCODE = :K", g), 0);
    // The call keeps the key of the deleted contact; the category itself stays.
    QCOMPARE(count("SELECT COUNT(*) FROM INCOMING WHERE CONTCODE = :K", g), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM KATLIST WHERE KATIG = 'Gone category'"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM RANDEVU WHERE CONTCODE = :K", k), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM KATS WHERE CONTCODE = :K", k), 1);
}

void TestContactStore::failedDeleteLeavesEveryRow()
{
    const qint64 key = addOwner(*m_store, conn(), "Guarded");
    // The last statement of the cascade fails: the contact row refuses to go.
    Db::exec(conn(), "CREATE EXCEPTION NO_DELETE 'contact is guarded'");
    // The trigger raises on any delete of a contact row. The counts below are exactly the ones
    // addOwner created, so they hold only if the earlier steps of the cascade were rolled back.
    Db::exec(conn(), "CREATE TRIGGER EPAFES_GUARD FOR EPAFES BEFORE DELETE AS BEGIN EXCEPTION NO_DELETE; END");
    QVERIFY_THROWS_EXCEPTION(DbError, m_store->deleteContact(key));

    const QVariantMap k{{"K", key}};
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES WHERE AA = :K", k), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM FILES WHERE CONTCODE = :K", k), 2);
    // No file of the contact is left without its FILESCONT row. This shows that contents were
    // restored along with their files.
    QCOMPARE(count("SELECT COUNT(*) FROM FILES f WHERE f.CONTCODE = :K AND "
                   "NOT EXISTS (SELECT 1 FROM FILESCONT c WHERE c.AA = f.AA)",
                   k),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM RANDEVU WHERE CONTCODE = :K", k), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM KATS WHERE CONTCODE = :K", k), 1);
    // The connection is usable afterwards (no transaction left running).
    QVERIFY(m_store->insertContact({{"ONOMA", "After"}}) > 0);
}

void TestContactStore::deleteManyInOneTransaction()
{
    // More keys than one IN list would take, each contact with a file pair, a repeated key, one contact kept.
    QList<qint64> keys;
    {
        // The 3100 contacts are inserted in one transaction, which commits only at t.commit().
        Transaction t(conn());
        for (int i = 0; i < 3100; ++i) {
            const qint64 k = Db::insertReturning(conn(), "INSERT INTO EPAFES (ONOMA) VALUES ('c') RETURNING AA").toLongLong();
            // Each file gets the contact's own key as its AA, so the FILESCONT row with the same
            // key belongs to that file.
            Db::exec(conn(), "INSERT INTO FILES (AA, CONTCODE, FTYPE) VALUES (:K, :K, 'FILE')", {{"K", k}});
            Db::exec(conn(), "INSERT INTO FILESCONT (AA, FILECONT) VALUES (:K, 'x')", {{"K", k}});
            keys << k;
        }
        t.commit();
    }
    // After takeLast, indexes 0 to 3098 hold the 3099 contacts to delete. Appending the first key
    // again gives 3100 entries, with a duplicate at index 3099.
    const qint64 kept = keys.takeLast();
    keys << keys.first();
    // The spy is set up before the failing call, so any announcement made by a failed command
    // would be counted.
    QSignalSpy removed(&ContactChanges::instance(), &ContactChanges::contactsRemoved);

    // A failure at the last contact of the last statement: not one of them goes.
    Db::exec(conn(), "CREATE EXCEPTION NO_DELETE 'the last one is guarded'");
    // keys.at(3098) is the last of the distinct keys, so the trigger fires only for that one
    // contact.
    Db::exec(conn(), QStringLiteral("CREATE TRIGGER EPAFES_GUARD FOR EPAFES BEFORE DELETE AS BEGIN "
                                    "IF (OLD.AA = %1) THEN EXCEPTION NO_DELETE; END").arg(keys.at(3098)));
    QVERIFY_THROWS_EXCEPTION(DbError, m_store->deleteContacts(keys));
    // 3100 is the kept contact plus the 3099 that were to go, so every delete of the command was
    // undone.
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES"), 3100);
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT"), 3100);
    QCOMPARE(removed.size(), 0);

    Db::exec(conn(), "DROP TRIGGER EPAFES_GUARD");
    // The duplicate key must not make the delete fail. The announced list holds 3099 keys, one for
    // each distinct contact.
    m_store->deleteContacts(keys);
    // The kept contact is the only one left with a row in each of the three tables.
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM FILES"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM EPAFES WHERE AA = :K", {{"K", kept}}), 1);
    QCOMPARE(removed.size(), 1); // one announcement for the whole command
    QCOMPARE(removed[0][0].value<QList<qint64>>().size(), 3099);
}

void TestContactStore::changesAreAnnounced()
{
    // The spies record only from this point on, so announcements made by earlier tests on the
    // shared ContactChanges instance are not counted.
    QSignalSpy saved(&ContactChanges::instance(), &ContactChanges::contactSaved);
    QSignalSpy removed(&ContactChanges::instance(), &ContactChanges::contactsRemoved);
    QSignalSpy categories(&ContactChanges::instance(), &ContactChanges::categoriesChanged);
    const qint64 key = m_store->insertContact({{"ONOMA", "A"}});
    m_store->updateContact(key, {{"COMPANY", "C"}});
    m_store->addCategory("X");
    m_store->deleteContact(key);
    // Two contactSaved signals: one for the insert and one for the update. Neither addCategory nor
    // deleteContact adds to this count.
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0][0].toLongLong(), key);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0][0].value<QList<qint64>>(), QList<qint64>{key});
    // The test requires at least one categoriesChanged signal and does not fix how many.
    QVERIFY(categories.size() >= 1);
    // A failed update announces nothing.
    QVERIFY_THROWS_EXCEPTION(DbError, m_store->updateContact(key, {{"COMPANY", "C"}}));
    // The contact was deleted above, so the update fails like the missing-key case, and the saved
    // count stays at 2.
    QCOMPARE(saved.size(), 2);
}

// Builds main on a QCoreApplication with no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestContactStore)
#include "tst_contactstore.moc"
