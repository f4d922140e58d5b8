#include "platform/secrets.h"

#include "testenv.h"

#include <QFile>
#include <QTest>

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void plainValueStillRead();
    void damagedValueGivesNothing();
    void keyFileIsPrivate();

private:
    TestDataDirs m_dirs;
};

void TestSecrets::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("s3cret!");
    QTest::newRow("greek") << QStringLiteral("κωδικός");
    QTest::newRow("long") << QString(300, QLatin1Char('x'));
}

void TestSecrets::roundTrip()
{
    QFETCH(QString, password);
    const QString stored = Secrets::protect(password);
    QVERIFY(Secrets::isProtected(stored));
    QVERIFY(!stored.contains(password));
    QVERIFY(!QByteArray::fromBase64(stored.mid(5).toLatin1()).contains(password.toUtf8()));
    QVERIFY(stored != Secrets::protect(password)); // fresh nonce every time
    QCOMPARE(Secrets::unprotect(stored), password);
}

void TestSecrets::plainValueStillRead()
{
    QCOMPARE(Secrets::unprotect(QStringLiteral("plainpass")), QStringLiteral("plainpass"));
    QCOMPARE(Secrets::protect(QString()), QString());
}

void TestSecrets::damagedValueGivesNothing()
{
    const QString stored = Secrets::protect(QStringLiteral("secret"));
    QByteArray raw = QByteArray::fromBase64(stored.mid(5).toLatin1());
    for (int i : {0, 20, int(raw.size()) - 1}) { // nonce, tag, ciphertext
        QByteArray damaged = raw;
        damaged[i] = char(damaged[i] ^ 0x01);
        QCOMPARE(Secrets::unprotect(QStringLiteral("mvp1:") + QString::fromLatin1(damaged.toBase64())), QString());
    }
}

void TestSecrets::keyFileIsPrivate()
{
    (void)Secrets::protect(QStringLiteral("x"));
    QVERIFY(QFile::exists(Secrets::keyFilePath()));
    QCOMPARE(QFile::permissions(Secrets::keyFilePath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
