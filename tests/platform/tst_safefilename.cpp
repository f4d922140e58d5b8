// File names from outside reduced to leaves, made unique and joined only inside their folder.
#include "platform/safefilename.h"

#include <QTest>

class tst_SafeFileName : public QObject {
    Q_OBJECT

private slots:
    void leaf_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("leaf");
        // Each row pairs a raw name with its expected leaf. '/', '\\' and '?' become '_', so
        // "../../x.sh" stays one leaf, ".._.._x.sh".
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("question-mark") << "what?.txt"
                                       << "what_.txt";
        QTest::newRow("traversal") << "../../x.sh"
                                   << ".._.._x.sh";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "_etc_passwd";
        QTest::newRow("backslash") << "C:\\Windows\\x.dll"
                                   << "C:_Windows_x.dll";
        // The explicit length of 9 keeps the embedded NUL. NUL, 0x1f and 0x7f each become '_'.
        QTest::newRow("control-and-nul") << QString::fromUtf8("a\0b\x1f\x7f.txt", 9) << "a_b__.txt";
        // Names that are empty, "." or ".." fall back to "attachment".
        QTest::newRow("empty") << ""
                               << "attachment";
        QTest::newRow("dot") << "."
                             << "attachment";
        QTest::newRow("dot-dot") << ".."
                                 << "attachment";
        QTest::newRow("hidden-kept") << ".profile"
                                     << ".profile";
        QTest::newRow("greek") << "αρχείο.doc"
                               << "αρχείο.doc";
    }
    void leaf() {
        QFETCH(QString, name);
        QFETCH(QString, leaf);
        QCOMPARE(SafeFileName::leaf(name), leaf);
    }

    // A long name keeps its extension and at most 255 bytes, never half a character.
    void longNames() {
        // The input is 200 letters (400 bytes) plus ".pdf". With 4 bytes kept for the extension,
        // 251 remain and 125 whole letters (250 bytes) fit, while a 126th would need 252.
        const QString greek = QString(200, QChar(0x03b1)) + QStringLiteral(".pdf"); // 2 bytes a letter
        const QString cut = SafeFileName::leaf(greek);
        QVERIFY(cut.toUtf8().size() <= SafeFileName::MaxBytes);
        QVERIFY(cut.endsWith(QStringLiteral(".pdf")));
        QCOMPARE(cut, QString(125, QChar(0x03b1)) + QStringLiteral(".pdf"));
        // The suffix " (2)" must still fit, so unique has to shorten the stem again.
        const QString second = SafeFileName::unique(cut, {cut});
        QVERIFY(second.toUtf8().size() <= SafeFileName::MaxBytes);
        QVERIFY(second.endsWith(QStringLiteral(" (2).pdf")));
    }

    void unique() {
        QCOMPARE(SafeFileName::unique("a.txt", {}), QStringLiteral("a.txt"));
        QCOMPARE(SafeFileName::unique("a.txt", {"a.txt"}), QStringLiteral("a (2).txt"));
        // Numbering starts at 2 and steps past every taken name. A name without an extension gets
        // the suffix at its end.
        QCOMPARE(SafeFileName::unique("a.txt", {"a.txt", "a (2).txt"}), QStringLiteral("a (3).txt"));
        QCOMPARE(SafeFileName::unique("README", {"README"}), QStringLiteral("README (2)"));
    }

    void join() {
        QCOMPARE(SafeFileName::join("/tmp/box", "a.txt"), QStringLiteral("/tmp/box/a.txt"));
        QCOMPARE(SafeFileName::join("/tmp/box/", "a.txt"), QStringLiteral("/tmp/box/a.txt"));
        // Names reaching outside the folder, absolute names and empty names give an empty result.
        // A trailing slash on the folder does not double.
        QVERIFY(SafeFileName::join("/tmp/box", "../a.txt").isEmpty());
        QVERIFY(SafeFileName::join("/tmp/box", "..").isEmpty());
        QVERIFY(SafeFileName::join("/tmp/box", "/etc/passwd").isEmpty());
        QVERIFY(SafeFileName::join("/tmp/box", "").isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_SafeFileName)
#include "tst_safefilename.moc"
