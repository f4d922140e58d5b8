// Keys of received messages from the server's listing lines, and which lines count as already stored.
#include "mail/uidlkeys.h"

#include <QTest>

class tst_UidlKeys : public QObject {
    Q_OBJECT

private slots:
    void keyOf_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        // The key runs from the first upper-case "UID" to the end of the line. For "7 xUIDaUIDb"
        // that gives "UIDaUIDb". Without one, the whole line, number included, is the key.
        QTest::newRow("uid-in-line") << "1 UID123-AB"
                                     << "UID123-AB";
        QTest::newRow("no-uid-whole-line") << "1 abcdef"
                                           << "1 abcdef";
        QTest::newRow("first-uid-to-end") << "7 xUIDaUIDb"
                                          << "UIDaUIDb";
        QTest::newRow("lower-case-uid-is-no-uid") << "2 uid55"
                                                  << "2 uid55";
        QTest::newRow("dovecot-style") << "12 00000001647a3b2c"
                                       << "12 00000001647a3b2c";
    }
    void keyOf() {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QCOMPARE(UidlKeys::keyOf(line), key);
    }

    void listingLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("number");
        // number 0 marks a line that is not a listing line. A valid line has a positive number,
        // one blank, and an id of 1 to 70 printable ASCII characters with no blank: 70 "u"s pass,
        // 71 fail.
        QTest::newRow("plain") << QByteArray("3 abc") << 3;
        QTest::newRow("printable-punctuation") << QByteArray("1 !~\"#") << 1;
        QTest::newRow("seventy-characters") << "1 " + QByteArray(70, 'u') << 1;
        QTest::newRow("seventy-one") << "1 " + QByteArray(71, 'u') << 0;
        QTest::newRow("no-number") << QByteArray("x abc") << 0;
        QTest::newRow("zero") << QByteArray("0 abc") << 0;
        QTest::newRow("two-blanks") << QByteArray("1  abc") << 0;
        QTest::newRow("blank-inside-id") << QByteArray("1 ab c") << 0;
        QTest::newRow("no-id") << QByteArray("1 ") << 0;
        QTest::newRow("control-character") << QByteArray("1 ab\x01") << 0;
        QTest::newRow("eight-bit") << QByteArray("1 ab\xe9") << 0;
        QTest::newRow("header-like") << QByteArray("ACCOUNT_NUMBER:3") << 0;
    }
    void listingLines() {
        QFETCH(QByteArray, line);
        QFETCH(int, number);
        // Both checks come from one column: isListingLine holds exactly when messageNumber is
        // above 0.
        QCOMPARE(UidlKeys::isListingLine(line), number > 0);
        QCOMPARE(UidlKeys::messageNumber(line), number);
    }

    // Exact keys are known over every account; a key carrying a stale message number is known by its unique
    // id, but only for the account that stored it.
    void known_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<bool>("known");
        QTest::newRow("same-line-same-account") << "1 aaa" << qint64(1) << true;
        QTest::newRow("same-line-other-account") << "1 aaa" << qint64(2) << true;
        QTest::newRow("renumbered-same-account") << "5 aaa" << qint64(1) << true;
        QTest::newRow("renumbered-other-account") << "5 aaa" << qint64(2) << false;
        // keyOf gives "UIDx-1", the stored key exactly, so account 3 knows it although account 2
        // stored it.
        QTest::newRow("uid-key-other-number") << "9 UIDx-1" << qint64(3) << true;
        QTest::newRow("new-message") << "2 bbb" << qint64(1) << false;
        // Ids compare case-sensitively and whole: "AAA" and "aa" do not match "aaa".
        QTest::newRow("case-differs") << "1 AAA" << qint64(1) << false;
        QTest::newRow("id-is-a-prefix") << "1 aa" << qint64(1) << false;
    }
    void known() {
        QFETCH(QString, line);
        QFETCH(qint64, account);
        QFETCH(bool, known);
        UidlKeys::KnownKeys keys;
        // Stored: a plain key for account 1 and a UID key for account 2. Every row checks against
        // these two.
        keys.add(QStringLiteral("1 aaa"), 1);
        keys.add(QStringLiteral("UIDx-1"), 2);
        QCOMPARE(keys.isKnown(line, account), known);
    }
};

QTEST_GUILESS_MAIN(tst_UidlKeys)
#include "tst_uidlkeys.moc"
