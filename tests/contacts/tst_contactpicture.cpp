// The one picture loader on a real database: what a contact's PIC_AA shows for every kind of stored value
// (none, a photo, a photo under a wrong extension, a key whose rows are gone, contents that are no picture),
// decoding at the size asked for, and the program's no_picture.jpg found by absolute path.

#include "testdb.h"
#include "testimage.h"

#include "contacts/contactpicture.h"
#include "contacts/contactstore.h"

#include <QDir>
#include <QTest>

namespace {

// A test image is filled with one colour, so its middle pixel shows that colour whatever the
// scaling or JPEG edge artefacts.
QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each channel may differ by less than 24 to absorb lossy encoding; for example, red read back as
// (250, 8, 3) still matches Qt::red.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

} // namespace

class TestContactPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void whatAContactShows_data();
    void whatAContactShows();
    void decodedAtTheSizeAskedFor();
    void noPictureByAbsolutePath();

private:
    std::unique_ptr<TestDb> m_db;
    // Maps each data row's name to the FILES key stored for it in initTestCase.
    QHash<QString, qint64> m_keys;
};

void TestContactPicture::initTestCase()
{
    // Built once for all test functions, which only read the stored files.
    m_db = std::make_unique<TestDb>();
    const ContactStore store(m_db->connectionName());
    const qint64 owner = store.insertContact({{"ONOMA", "Owner"}});
    // Each picture belongs to the one owner contact and is stored as a Photo; its name becomes the
    // lookup key used by the data rows.
    auto add = [&](const QString &name, const QVariant &fileName, const QByteArray &bytes) {
        ContactFile f;
        f.contact = owner;
        f.fileName = fileName;
        f.kind = FileKind::Photo;
        m_keys.insert(name, store.addFile(f, bytes));
    };
    add("png", "red.png", encodedImage(Qt::red, {60, 40}, "PNG"));
    // JPEG bytes under a .png name; the row expecting blue shows the loader goes by the contents.
    add("jpeg-named-png", "blue.png", encodedImage(Qt::blue, {60, 40}, "JPEG"));
    // Upper-case JFIF extension, expected to decode all the same.
    add("jfif", "green.JFIF", encodedImage(Qt::green, {60, 40}, "JPEG"));
    add("no-extension", "picture", encodedImage(Qt::yellow, {60, 40}, "BMP"));
    add("no-picture", "broken.jpg", QByteArray("these bytes are no picture"));
    add("empty", "empty.png", QByteArray());
    // A FILES row whose contents are gone.
    add("no-contents", "lost.png", encodedImage(Qt::red, {60, 40}, "PNG"));
    // Only the contents row is deleted, leaving a FILES row that points at nothing.
    Db::exec(m_db->connectionName(), "DELETE FROM FILESCONT WHERE AA = :A", {{"A", m_keys.value("no-contents")}});
}

void TestContactPicture::whatAContactShows_data()
{
    QTest::addColumn<QString>("stored"); // a key of initTestCase, or a literal PIC_AA
    QTest::addColumn<QColor>("colour");  // invalid: no_picture.jpg
    // Null and zero both stand for no stored picture.
    QTest::newRow("null") << "NULL" << QColor();
    QTest::newRow("zero") << "0" << QColor();
    QTest::newRow("photo") << "png" << QColor(Qt::red);
    QTest::newRow("extension-names-another-kind") << "jpeg-named-png" << QColor(Qt::blue);
    QTest::newRow("jfif-upper-case") << "jfif" << QColor(Qt::green);
    QTest::newRow("no-extension") << "no-extension" << QColor(Qt::yellow);
    // A key no stored file was given.
    QTest::newRow("dangling") << "987654" << QColor();
    QTest::newRow("rows-without-contents") << "no-contents" << QColor();
    QTest::newRow("contents-no-picture") << "no-picture" << QColor();
    QTest::newRow("empty-contents") << "empty" << QColor();
}

void TestContactPicture::whatAContactShows()
{
    QFETCH(QString, stored);
    QFETCH(QColor, colour);
    QVariant picAa;
    // A named row resolves to its stored key, "NULL" leaves picAa an invalid QVariant, and
    // anything else is parsed as a literal key, so "0" becomes 0.
    if (m_keys.contains(stored))
        picAa = m_keys.value(stored);
    else if (stored != QLatin1String("NULL"))
        picAa = stored.toLongLong();
    const QImage shown = ContactPictures::forContact(m_db->connectionName(), picAa, QSize(100, 100));
    // Every case yields an image; the failing ones are expected to fall back to no_picture.jpg
    // rather than to a null image.
    QVERIFY(!shown.isNull());
    if (colour.isValid()) {
        QVERIFY2(near(centre(shown), colour), qPrintable(centre(shown).name()));
    } else {
        const QImage none = ContactPictures::noPicture(QSize(100, 100));
        QCOMPARE(shown.size(), none.size());
        // Both images are put in one format first, so a difference in pixel format alone cannot
        // fail the comparison.
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), none.convertToFormat(QImage::Format_RGB32));
    }
}

void TestContactPicture::decodedAtTheSizeAskedFor()
{
    const QByteArray wide = encodedImage(Qt::red, {800, 400}, "JPEG");
    // The image is scaled to fit while keeping its 2:1 ratio: 800x400 fitted into 100x100 is
    // limited by width and gives 100x50, and fitted into 50x200 it gives 50x25.
    QCOMPARE(ContactPictures::decode(wide, "w.jpg", {100, 100}).size(), QSize(100, 50));
    QCOMPARE(ContactPictures::decode(wide, "w.jpg", {50, 200}).size(), QSize(50, 25));
    // With no size asked for, the picture is decoded at full size.
    QCOMPARE(ContactPictures::decode(wide, "w.jpg").size(), QSize(800, 400));
    // Never enlarged.
    QCOMPARE(ContactPictures::decode(encodedImage(Qt::red, {30, 20}, "PNG"), "s.png", {300, 300}).size(), QSize(30, 20));
}

void TestContactPicture::noPictureByAbsolutePath()
{
    const QString previous = QDir::currentPath();
    // With the working directory at the root, a relative path to no_picture.jpg cannot resolve, so
    // only an absolute lookup succeeds.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    const QImage none = ContactPictures::noPicture();
    // Restored before the check, so a failure does not leave the process in the root directory.
    QDir::setCurrent(previous);
    QVERIFY(!none.isNull());
}

QTEST_MAIN(TestContactPicture)
#include "tst_contactpicture.moc"
