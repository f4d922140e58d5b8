/*
 * Checks how passwords are kept: Secrets::protect turns a plain value into a prefixed Base64 form
 * under a key held in a file, unprotect reverses it, and AppSettings::setSecret and secret build
 * on the two. init deletes the key file before each test function and each data row, so the first
 * protect in a test makes a new key file, as keyFileIsPrivate shows. The tests cover round trips,
 * plain values read back unchanged, altered values, key file permissions, and damaged, missing or
 * unobtainable keys. In those last cases nothing may be replaced, created or written in the clear.
 */
#include "platform/appsettings.h"
#include "platform/secrets.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QString protectedForm(const QString &plain)
{
    // A failed protect is only logged here, not failed as a test; whatever comes back then meets
    // the caller's own checks.
    QString stored, error;
    if (!Secrets::protect(plain, &stored, &error))
        qWarning("protect failed: %s", qPrintable(error));
    return stored;
}

QByteArray keyBytes()
{
    // A missing or unreadable file gives a marker text instead of empty bytes, so a deleted key
    // file cannot pass for the empty key file of a data row.
    QFile f(Secrets::keyFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void plainValueStillRead();
    void damagedValueIsReported();
    void keyFileIsPrivate();
    void damagedKeyFileIsKeptAndReported_data();
    void damagedKeyFileIsKeptAndReported();
    void noKeyFileReadsNothingAndMakesNone();
    void noKeyToBeHadFailsTheSettingsWrite();

private:
    TestDataDirs m_dirs;
};

// Runs before every test function and every data row, so no test inherits a key made by an earlier
// one.
void TestSecrets::init() { QFile::remove(Secrets::keyFilePath()); }

void TestSecrets::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("s3cret!");
    // Non-ASCII text checks that the UTF-8 bytes of the password, which the payload test below
    // searches for, come back as the same characters.
    QTest::newRow("greek") << QStringLiteral("κωδικός");
    QTest::newRow("long") << QString(300, QLatin1Char('x'));
}

void TestSecrets::roundTrip()
{
    QFETCH(QString, password);
    const QString stored = protectedForm(password);
    QVERIFY(Secrets::isProtected(stored));
    // The first check catches a copy in the clear. The next drops the five-character prefix and
    // decodes the Base64, so it catches a copy that only the Base64 layer hides.
    QVERIFY(!stored.contains(password));
    QVERIFY(!QByteArray::fromBase64(stored.mid(5).toLatin1()).contains(password.toUtf8()));
    QVERIFY(stored != protectedForm(password)); // fresh nonce every time
    QString plain;
    QVERIFY(Secrets::unprotect(stored, &plain));
    QCOMPARE(plain, password);
}

void TestSecrets::plainValueStillRead()
{
    QString plain;
    // A value that is not in the protected form is returned as it stands, so plain entries in the
    // settings still read.
    QVERIFY(Secrets::unprotect(QStringLiteral("plainpass"), &plain));
    QCOMPARE(plain, QStringLiteral("plainpass"));
    QString stored = QStringLiteral("not cleared");
    // An empty password protects to an empty string and clears the old content of stored, so "no
    // password" stays empty instead of becoming a protected value.
    QVERIFY(Secrets::protect(QString(), &stored));
    QCOMPARE(stored, QString());
}

void TestSecrets::damagedValueIsReported()
{
    const QString stored = protectedForm(QStringLiteral("secret"));
    QByteArray raw = QByteArray::fromBase64(stored.mid(5).toLatin1());
    // One byte at each offset has its lowest bit flipped. The same prefix is put back, so the
    // single bit is the only change, and unprotect must fail with a message.
    for (int i : {0, 20, int(raw.size()) - 1}) { // nonce, tag, ciphertext
        QByteArray damaged = raw;
        damaged[i] = char(damaged[i] ^ 0x01);
        QString plain, error;
        QVERIFY(!Secrets::unprotect(QStringLiteral("mvp1:") + QString::fromLatin1(damaged.toBase64()), &plain, &error));
        QVERIFY(!error.isEmpty());
    }
}

void TestSecrets::keyFileIsPrivate()
{
    (void)protectedForm(QStringLiteral("x"));
    QVERIFY(QFile::exists(Secrets::keyFilePath()));
    // Only the group and other read bits are tested; the owner bits are left as the platform sets
    // them.
    QCOMPARE(QFile::permissions(Secrets::keyFilePath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestSecrets::damagedKeyFileIsKeptAndReported_data()
{
    QTest::addColumn<QByteArray>("keyFile");
    // Key files of 0, 20 and 33 bytes must all be treated as damaged.
    QTest::newRow("empty, as a crash can leave it") << QByteArray();
    QTest::newRow("cut short") << QByteArray(20, 'k');
    QTest::newRow("too long") << QByteArray(33, 'k');
}

// A key file of the wrong size is never replaced (every password stored under it would be lost for good):
// protecting and reading fail with the reason, and the settings keep their stored value.
void TestSecrets::damagedKeyFileIsKeptAndReported()
{
    QFETCH(QByteArray, keyFile);
    // The secret is stored under a key this call makes, so the later failed write has an earlier
    // value to keep.
    QVERIFY(AppSettings().setSecret(SettingsKeys::SMTP_PASSWRD, QStringLiteral("first")));
    const QString storedBefore = AppSettings().value(SettingsKeys::SMTP_PASSWRD);
    {
        QFile f(Secrets::keyFilePath());
        // Truncate replaces the key just made with the row's bytes. The inner block closes the
        // file before Secrets reads it.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(keyFile);
    }

    QString stored, error;
    QVERIFY(!Secrets::protect(QStringLiteral("second"), &stored, &error));
    QVERIFY2(error.contains(QStringLiteral("damaged")), qPrintable(error));
    // keyBytes returns a marker for a missing file, so this also fails if protect deleted the
    // damaged key instead of keeping it.
    QCOMPARE(keyBytes(), keyFile);

    AppSettings settings;
    QVERIFY(!settings.setSecret(SettingsKeys::SMTP_PASSWRD, QStringLiteral("second")));
    QVERIFY(!settings.lastError().isEmpty());
    QCOMPARE(AppSettings().value(SettingsKeys::SMTP_PASSWRD), storedBefore);
    QString plain;
    // Reading fails under the damaged key too, and the next check shows that it also leaves the
    // file as it was.
    QVERIFY(!settings.secret(SettingsKeys::SMTP_PASSWRD, &plain));
    QCOMPARE(keyBytes(), keyFile);
}

// Reading makes no key: a key made now could not read what was protected before.
void TestSecrets::noKeyFileReadsNothingAndMakesNone()
{
    const QString stored = protectedForm(QStringLiteral("secret"));
    QVERIFY(QFile::remove(Secrets::keyFilePath()));
    QString plain, error;
    QVERIFY(!Secrets::unprotect(stored, &plain, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(Secrets::keyFilePath()));
}

// Where no key can be read or made (here a folder stands where the key file belongs), a password is not
// written at all: neither in the clear nor as an empty value that would pass for "no password".
void TestSecrets::noKeyToBeHadFailsTheSettingsWrite()
{
    // setValue stores the text as it is, without protecting it, so "kept" is exactly the raw value
    // compared after the failed write.
    QVERIFY(AppSettings().setValue(SettingsKeys::SMTP_PASSWRD, QStringLiteral("kept")));
    // A folder at the key file's own path means the key can be neither read nor created. rmdir at
    // the end removes it so later tests can make a key there.
    QVERIFY(QDir().mkpath(Secrets::keyFilePath()));
    AppSettings settings;
    QVERIFY(!settings.setSecret(SettingsKeys::SMTP_PASSWRD, QStringLiteral("new password")));
    QVERIFY(!settings.lastError().isEmpty());
    QCOMPARE(AppSettings().value(SettingsKeys::SMTP_PASSWRD), QStringLiteral("kept"));
    QVERIFY(QDir().rmdir(Secrets::keyFilePath()));
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
