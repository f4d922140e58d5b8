// The message search's index on a real database file: a search through the signatures finds exactly the rows
// the comparison over every row finds (signed rows, rows still pending, rows changed or removed after they were
// signed, random texts and patterns), and a pattern no message holds leaves no signed row to compare.

#include "mail/mailtables.h"
#include "mail/messagequery.h"
#include "mail/searchindex.h"

#include "data/database.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

// The search's condition over every row, as the list would run it without an index.
QList<qint64> comparedOverEveryRow(const QString &c, const QString &folder, const QString &pattern) {
    // POSITION of the upper-cased pattern in each upper-cased column is a case-insensitive
    // substring test. No LIKE wildcards are involved, so "%" and "_" in a pattern match only
    // themselves.
    QStringList any;
    for (const char *column : {"SENDER", "ORG", "TO_RCVRS", "CC_RCVRS", "BCC_RCVRS", "SUBJECT", "MSGTEXTPART",
                               "MSGHTMLPART"})
        any << QStringLiteral("POSITION(:P IN UPPER(%1)) > 0").arg(QLatin1String(column));
    QList<qint64> keys;
    // The rows are ordered by MSGAA so that the list compares element by element with the list the
    // search returns in key order.
    for (const QVariantMap &row :
         queryRows(c,
                   QStringLiteral("SELECT MSGAA FROM EMAILS WHERE %1 AND FOLDER = :F AND (%2) ORDER BY MSGAA")
                       .arg(QLatin1String(MailTables::listedCondition), any.join(QStringLiteral(" OR "))),
                   {{"P", pattern.toUpper()}, {"F", folder}}))
        keys << row.value("MSGAA").toLongLong();
    return keys;
}

// The indexed path fetches the folder's matches in key order from offset 0, with a limit of 100000
// that is well above any row count these tests create.
QList<qint64> searched(const QString &c, const QString &folder, const QString &pattern) {
    QList<qint64> keys;
    for (const TCustRec &entry :
         MessageQuery::fetch(c, {folder, false, pattern}, {MessageQuery::Key, false}, 0, 100000))
        keys << entry.MsgKey;
    return keys;
}

int count(const QString &c, const char *table) {
    return Db::scalar(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
}

// The patterns cover Greek in both cases and with accents, markup, the LIKE wildcards "%" and "_",
// an emoji, a line break, and text no row holds. "ab" and "x" are too short to give masks, so they
// test a search the index cannot narrow.
const QStringList fixturePatterns{"αβγ",    "ΑΒΓ",   "σοφία", "ΣΟΦΊΑ",  "<table", "bob@", "50%",   "a_b",
                                  "zzz",    "ab",    "x",     "😀 ok",  "line\nnext", "body", "org",
                                  "ΑΒΓΔ Ε", "café", "CAFÉ"};

} // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QString c() const { return m_db->connectionName(); }

    // FOLDER defaults to Inbox unless the caller sets it. The returned value is the row's key.
    qint64 add(const QVariantMap &columns) {
        QVariantMap row = columns;
        if (!row.contains("FOLDER"))
            row.insert("FOLDER", "Inbox");
        return MailTables::insertMessage(c(), row);
    }

    // Eight rows spread over Inbox, Sent and Trash, with text in each searched column, including
    // an HTML part that starts with a byte-order mark.
    void addFixture() {
        add({{"SUBJECT", "ΑΒΓ δ"}, {"MSGTEXTPART", "body"}});
        add({{"SUBJECT", "αβγδ ε"}, {"ORG", "Org"}});
        add({{"SENDER", "Σοφία <s@x.gr>"}, {"SUBJECT", "50% off"}});
        add({{"SUBJECT", "a_b"}, {"MSGHTMLPART", "\xEF\xBB\xBF<html><table><tr><td>café</td></tr></table></html>"}});
        add({{"TO_RCVRS", "bob@example.org"}, {"CC_RCVRS", "ann@example.org"}, {"BCC_RCVRS", "zed@example.org"}});
        add({{"MSGTEXTPART", "first line\nnext line 😀 ok"}});
        add({{"SUBJECT", "elsewhere body"}, {"FOLDER", "Sent"}});
        const qint64 blanked = add({{"SUBJECT", "ΑΒΓ blanked"}, {"FOLDER", "Trash"}});
        // The Trash row is blanked with its folder kept, so the comparison also covers a blanked
        // row.
        MailTables::blankMessages(c(), {blanked}, MailTables::Folder::Keep);
    }

    // For each of the three folders and each pattern, the test fails at the first mismatch and
    // names the state, the pattern and the folder. Order counts, since the lists are compared
    // element by element.
    void compareAll(const char *state) {
        for (const QString &folder : {QStringLiteral("Inbox"), QStringLiteral("Sent"), QStringLiteral("Trash")})
            for (const QString &pattern : fixturePatterns) {
                const QList<qint64> expected = comparedOverEveryRow(c(), folder, pattern);
                if (searched(c(), folder, pattern) != expected)
                    QFAIL(qPrintable(QStringLiteral("%1: \"%2\" in %3").arg(QLatin1String(state), pattern, folder)));
            }
    }

private slots:
    void init() { m_db = std::make_unique<TestDb>(); }
    void cleanup() { m_db.reset(); }

    void searchFindsWhatTheComparisonFinds() {
        addFixture();
        compareAll("nothing signed");
        // Eight rows are signed in batches of three, that is 3 + 3 + 2. The return value is the
        // total count of rows signed.
        QCOMPARE(SearchIndex::catchUp(c(), 3), 8); // in batches smaller than the rows
        QCOMPARE(count(c(), "EMAILS_SEARCH_PENDING"), 0);
        compareAll("all signed");

        // Texts changed and rows removed after signing; messages added after it.
        Db::exec(c(), "UPDATE EMAILS SET SUBJECT = 'now zzz' WHERE SUBJECT = 'a_b'");
        Db::exec(c(), "UPDATE EMAILS SET TO_RCVRS = 'ΣΟΦΊΑ@x.gr' WHERE TO_RCVRS = 'bob@example.org'");
        Db::exec(c(), "DELETE FROM EMAILS WHERE SUBJECT = '50% off'");
        add({{"SUBJECT", "late ΑΒΓ"}, {"MSGHTMLPART", "<table>"}});
        // This comparison runs before catching up, so the changed and added rows are still pending
        // and the search must find them anyway.
        compareAll("changed after signing");
        // Three rows are signed: the two updated rows and the added one. The deleted row adds
        // nothing.
        QCOMPARE(SearchIndex::catchUp(c()), 3);
        compareAll("signed again");
        // There are eight signatures: the eight fixture rows, less the deleted one, plus the added
        // one. The deleted row's signature is therefore gone.
        QCOMPARE(count(c(), "EMAILS_SEARCH"), 8);
    }

    void movesAndReadFlagsLeaveSignaturesAlone() {
        addFixture();
        (void)SearchIndex::catchUp(c());
        // Changing FOLDER and ISREAD queues nothing for signing, yet the search must still agree
        // with the comparison in the rows' new folder.
        Db::exec(c(), "UPDATE EMAILS SET FOLDER = 'Sent', ISREAD = '1' WHERE FOLDER = 'Inbox'");
        QCOMPARE(count(c(), "EMAILS_SEARCH_PENDING"), 0);
        compareAll("moved");
    }

    void absentPatternLeavesNoSignedCandidate() {
        for (int i = 0; i < 50; ++i)
            add({{"SUBJECT", QStringLiteral("report %1").arg(i)}, {"MSGTEXTPART", "quarterly figures"}});
        (void)SearchIndex::catchUp(c());
        const QList<SearchIndex::Mask> masks = SearchIndex::patternMasks(QStringLiteral("XYLOPHONE"));
        const QVariantMap values = SearchIndex::maskValues(masks);
        // No signed row could contain the pattern, so the candidate query returns nothing, and
        // there is nothing left to compare row by row.
        QCOMPARE(queryRows(c(), SearchIndex::candidatesSql(masks), values).size(), 0);
        const QList<SearchIndex::Mask> present = SearchIndex::patternMasks(QStringLiteral("QUARTERLY"));
        // All fifty rows hold "quarterly figures", so each is a candidate.
        QCOMPARE(queryRows(c(), SearchIndex::candidatesSql(present), SearchIndex::maskValues(present)).size(), 50);
        // A two-letter pattern yields no masks, so the index cannot narrow such a search.
        QVERIFY(SearchIndex::patternMasks(QStringLiteral("AB")).isEmpty());
    }

    // Random texts over a small alphabet of Greek, Latin and marks, so that runs repeat often; patterns cut
    // from the texts and made up.
    void randomTextsAndPatterns() {
        // The alphabet includes final sigma, accented and upper-case Greek, blanks, markup, the
        // LIKE wildcards and a line break. With only these few characters, runs of letters repeat
        // often.
        const QString alphabet = QStringLiteral("aAbBσΣςάΆ ;<>%_é\n");
        // The fixed seed makes every run draw the same texts and patterns, so a failure repeats.
        QRandomGenerator random(20261216);
        const auto text = [&](int length) {
            QString s;
            for (int i = 0; i < length; ++i)
                s += alphabet.at(random.bounded(alphabet.size()));
            return s;
        };
        QStringList bodies;
        for (int i = 0; i < 120; ++i) {
            bodies << text(random.bounded(0, 200));
            // The bodies are kept so that patterns can be cut from them. The subjects are random
            // text as well.
            add({{"SUBJECT", text(random.bounded(0, 20))}, {"MSGTEXTPART", bodies.last()}});
        }
        (void)SearchIndex::catchUp(c());
        for (int i = 0; i < 150; ++i) {
            QString pattern;
            const QString &body = bodies.at(random.bounded(bodies.size()));
            // Even steps cut 3 to 7 characters from a body longer than 3, since bounded's upper
            // end is exclusive. mid stops at the end, so a cut can be shorter. The other steps
            // make up 3 to 5 characters that may occur nowhere.
            if (i % 2 == 0 && body.size() > 3) {
                const int from = random.bounded(body.size() - 3);
                pattern = body.mid(from, random.bounded(3, 8));
            } else {
                pattern = text(random.bounded(3, 6));
            }
            QCOMPARE(searched(c(), "Inbox", pattern), comparedOverEveryRow(c(), "Inbox", pattern));
        }
    }
};

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
