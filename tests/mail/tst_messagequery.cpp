// The message list's statement on a real database file: every column's order both ways with the key breaking
// ties, pages that join up without repeats, the nine fields of an entry with the attachment picture for attached
// files only, blanked rows left out, the search, and which entries a command takes from a list.

#include "mail/listentries.h"
#include "mail/mailtables.h"
#include "mail/messagequery.h"

#include "data/database.h"
#include "testdb.h"

#include <QTest>

#include <memory>

using MessageQuery::Selection;
using MessageQuery::Sort;

namespace {

// One fixture message's values, which add() writes into the matching columns of the message table.
struct Message {
    QString sender;
    QString subject;
    QString account;
    // The size in fractional kilobytes. A listed entry keeps only the whole part, so 10.9 shows as
    // 10, and 2.2 and 2.9 both show as 2, which makes them tie when sorting by size.
    double size;
    QDateTime date;
    // An MP_ priority text. The list turns it into a picture, and MP_normal and MP_unknown give
    // the same one.
    QString priority;
    bool read;
    bool attached; // an attached file (an inline image is added to every message)
};

// Reduces entries to their keys in list order, so that an order can be compared as a plain list.
QList<qint64> keysOf(const QList<TCustRec> &entries) {
    QList<qint64> keys;
    for (const TCustRec &e : entries)
        keys << e.MsgKey;
    return keys;
}

} // namespace

class TestMessageQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QList<qint64> m_keys; // of the fixture's messages, in their order below

    // Valid only between init() and cleanup(), because the database is made fresh for each test.
    QString c() const { return m_db->connectionName(); }

    // Inserts a message with the text part "body" into the given folder and returns the new key.
    qint64 add(const Message &m, const QString &folder = QStringLiteral("Inbox")) {
        const qint64 key = MailTables::insertMessage(c(), {{"SENDER", m.sender},
                                                          {"SUBJECT", m.subject},
                                                          {"ACCOUNT", m.account},
                                                          {"MSGSIZE", m.size},
                                                          {"IMEROM", m.date},
                                                          {"PRIORITY", m.priority},
                                                          {"ISREAD", MailTables::textFlag(m.read)},
                                                          {"FOLDER", folder},
                                                          {"MSGTEXTPART", "body"}});
        // Every message gets an inline picture, so the attachment column must ignore inline files.
        // k0 has one and still shows -1.
        MailTables::insertAttachment(c(), key, "logo.png", "png", true);
        if (m.attached)
            MailTables::insertAttachment(c(), key, "report.pdf", "pdf", false);
        return key;
    }

    // Keys of up to 100 Inbox entries in the given order. The Sort's second member asks for
    // descending order.
    QList<qint64> order(const Sort &sort) {
        return keysOf(MessageQuery::fetch(c(), {"Inbox"}, sort, 0, 100));
    }

private slots:
    // A new database for each test, so a test that adds messages (the paging test adds 45) leaves
    // the other tests' fixture untouched.
    void init() {
        m_db = std::make_unique<TestDb>();
        const QDate day(2024, 3, 1);
        // Keys k0..k3. Ties: k1 and k2 share the date, the size's whole kilobytes and the priority picture.
        m_keys = {add({"bob <b@x.gr>", "Zeta", "Work <w@x.gr>", 10.9, QDateTime(day, QTime(9, 0)), "MP_high", true,
                       false}),
                  add({"Αλέξης <a@x.gr>", "alpha", "Home <h@x.gr>", 2.2, QDateTime(day, QTime(8, 0)), "MP_normal",
                       false, true}),
                  add({"Βασίλης <v@x.gr>", "Beta", "home <h@x.gr>", 2.9, QDateTime(day, QTime(8, 0)), "MP_unknown",
                       true, false}),
                  add({"ann <n@x.gr>", "beta", "Work <w@x.gr>", 100, QDateTime(day.addDays(-1), QTime(7, 0)),
                       "MP_low", false, true})};
        // Not listed with the Inbox: another folder, a blanked row.
        add({"zed", "other folder", "", 1, QDateTime(day, QTime(10, 0)), "", false, false}, "Work");
        // Blanked while it stays in the Inbox, so only the blanking, not the folder, keeps it out
        // of every Inbox result.
        const qint64 gone = add({"gone", "blanked", "", 1, QDateTime(day, QTime(11, 0)), "", false, false});
        MailTables::blankMessages(c(), {gone}, MailTables::Folder::Keep);
    }
    void cleanup() { m_db.reset(); }

    void columnOrders_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("ascending"); // fixture indexes; descending is the reverse
        // Texts sort on the database's upper-casing, which folds Greek as well ("Αλέξης" and "ALPHA"-like Greek
        // capitals alike); the folded texts then go by code point, Latin before Greek.
        QTest::newRow("from") << int(MessageQuery::From) << QList<int>{3, 0, 1, 2};
        // ALPHA, BETA, BETA, ZETA. k2 and k3 tie after folding and the key puts k2 first. In
        // descending order the tie flips too, giving k0, k3, k2, k1.
        QTest::newRow("subject") << int(MessageQuery::Subject) << QList<int>{1, 2, 3, 0};
        // "Home" and "home" fold alike, as do the two Work accounts, so each pair goes by key.
        QTest::newRow("account") << int(MessageQuery::Account) << QList<int>{1, 2, 0, 3};
        // Whole kilobytes 2, 2, 10 and 100. k1 and k2 tie at 2 even though 2.2 and 2.9 differ.
        QTest::newRow("size-whole-kilobytes") << int(MessageQuery::Size) << QList<int>{1, 2, 0, 3};
        // k3 is a day earlier. k1 and k2 share 08:00 and go by key. k0 at 09:00 comes last.
        QTest::newRow("date-time") << int(MessageQuery::DateTime) << QList<int>{3, 1, 2, 0};
        // Ascending order puts the shared picture of normal and unknown first, then low, then
        // high.
        QTest::newRow("priority-picture") << int(MessageQuery::Priority) << QList<int>{1, 2, 3, 0};
        // Messages without an attached file (k0, k2) come before those with one (k1, k3), and each
        // pair goes by key.
        QTest::newRow("attachment-picture") << int(MessageQuery::Files) << QList<int>{0, 2, 1, 3};
        QTest::newRow("key") << int(MessageQuery::Key) << QList<int>{0, 1, 2, 3};
        // Sorting on the read flag gives plain key order in both directions.
        QTest::newRow("read-flag-orders-by-key") << int(MessageQuery::Read) << QList<int>{0, 1, 2, 3};
    }
    // Descending must be the exact reverse of ascending, so the key that breaks ties is reversed
    // as well.
    void columnOrders() {
        QFETCH(int, column);
        QFETCH(QList<int>, ascending);
        QList<qint64> expected;
        for (int i : ascending)
            expected << m_keys[i];
        QCOMPARE(order({column, false}), expected);
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(order({column, true}), expected);
    }

    // Sorted by key from the start. Four entries means the other folder's message and the blanked
    // message are left out.
    void entryHoldsTheNineFields() {
        const QList<TCustRec> entries = MessageQuery::fetch(c(), {"Inbox"}, {MessageQuery::Key, false}, 0, 10);
        QCOMPARE(entries.size(), 4);
        const TCustRec &first = entries[0];
        QCOMPARE(first.MsgKey, m_keys[0]);
        QCOMPARE(first.Sender, QStringLiteral("bob <b@x.gr>"));
        QCOMPARE(first.Subject, QStringLiteral("Zeta"));
        QCOMPARE(first.Account, QStringLiteral("Work <w@x.gr>"));
        // 10.9 kilobytes stored, 10 listed.
        QCOMPARE(first.SizeKB, 10.0); // whole kilobytes
        QCOMPARE(first.Received, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        QCOMPARE(first.PriorityImage, MessageQuery::HighPriorityImage);
        QCOMPARE(first.IsRead, 1);
        QCOMPARE(first.AttachmentImage, -1); // its inline image is no attached file
        QCOMPARE(entries[1].IsRead, 0);
        QCOMPARE(entries[1].AttachmentImage, MessageQuery::AttachmentImage);
        QCOMPARE(entries[3].PriorityImage, MessageQuery::LowPriorityImage);
        // fetchOne builds the same entry for that key as the list does.
        QCOMPARE(MessageQuery::fetchOne(c(), m_keys[1]), entries[1]);
        // A key with no row gives a value that tests false.
        QVERIFY(!MessageQuery::fetchOne(c(), 999999));
    }

    // Forty-five Work messages alike in date and subject, plus the fixture's Work message, make
    // 46. Only the key can keep the page edges stable.
    void pagesJoinWithoutRepeats() {
        for (int i = 0; i < 45; ++i)
            add({"s", "same subject", "", 1, QDateTime(QDate(2024, 1, 1), QTime(12, 0)), "", true, false}, "Work");
        for (const Sort &sort : {Sort{MessageQuery::DateTime, true}, Sort{MessageQuery::Subject, false}}) {
            const QList<qint64> whole = keysOf(MessageQuery::fetch(c(), {"Work"}, sort, 0, 100));
            QCOMPARE(whole.size(), 46);
            QList<qint64> paged;
            // Skips from 0 to 50 in steps of ten. The page at 40 holds the last six entries, and
            // the page at 50 is empty and must add nothing.
            for (int skip = 0; skip < 60; skip += 10)
                paged << keysOf(MessageQuery::fetch(c(), {"Work"}, sort, skip, 10));
            QCOMPARE(paged, whole);
        }
    }

    void searchSelections_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("allFolders");
        QTest::addColumn<QList<int>>("found"); // fixture indexes; -1 the message of the other folder
        // An upper-case pattern with its accent finds k1's sender.
        QTest::newRow("greek-either-case") << "ΑΛΈΞΗΣ" << false << QList<int>{1};
        QTest::newRow("subject-ignoring-case") << "BETA" << false << QList<int>{2, 3};
        QTest::newRow("body") << "body" << false << QList<int>{0, 1, 2, 3};
        // "%" is matched as a character, not as a wildcard, and no fixture text holds it.
        QTest::newRow("percent-is-no-wildcard") << "%" << false << QList<int>{};
        // Searching every folder finds the Work message's subject, which is the only text
        // containing "other".
        QTest::newRow("every-folder") << "other" << true << QList<int>{-1};
    }
    void searchSelections() {
        QFETCH(QString, pattern);
        QFETCH(bool, allFolders);
        QFETCH(QList<int>, found);
        // The folder, whether to search all folders, and the pattern.
        Selection selection{"Inbox", allFolders, pattern};
        QList<qint64> keys = keysOf(MessageQuery::fetch(c(), selection, {MessageQuery::Key, false}, 0, 100));
        QList<qint64> expected;
        for (int i : found)
            expected << (i < 0 ? m_keys.last() + 1 : m_keys[i]);
        QCOMPARE(keys, expected);
    }

    // Each case gives the focused row (-1 for none), the selected rows in any order, the rows
    // expected to be taken in ascending order, and the expected next row (-1 for none).
    void takenEntries_data() {
        QTest::addColumn<int>("focused");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("next");
        // A list of five entries.
        QTest::newRow("selection-with-focus") << 3 << QList<int>{3, 1, 2} << QList<int>{1, 2, 3} << 1;
        QTest::newRow("selection-to-the-end") << 4 << QList<int>{3, 4} << QList<int>{3, 4} << -1;
        // With the focus outside the selection, only the focused row is taken.
        QTest::newRow("focus-outside-selection") << 0 << QList<int>{2, 3} << QList<int>{0} << -1;
        // Without a focus nothing is taken, whatever is selected.
        QTest::newRow("no-focus") << -1 << QList<int>{2} << QList<int>{} << -1;
    }
    void takenEntries() {
        QFETCH(int, focused);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, rows);
        QFETCH(int, next);
        // Five is the list's entry count.
        const ListEntries::Taken taken = ListEntries::take(5, focused, selected);
        QCOMPARE(taken.rows, rows);
        QCOMPARE(taken.next, next);
    }
};

QTEST_GUILESS_MAIN(TestMessageQuery)
#include "tst_messagequery.moc"
