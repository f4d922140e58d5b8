// The contact reports on a real database: the rows handed to the report (every column, in the order given,
// repeats kept, contacts gone left out), each row's own picture, and the shipped "contact" and "contacts"
// templates in every language printed to PDF and read back.

#include "testdb.h"
#include "testimage.h"
#include "testpdf.h"

#include "contacts/contactpicture.h"
#include "contacts/contactreport.h"
#include "contacts/contactstore.h"
#include "platform/dates.h"

#include <QTemporaryDir>
#include <QTest>

class TestContactReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsInTheOrderGiven();
    void eachRowItsOwnPicture();
    void shippedTemplates_data();
    void shippedTemplates();

private:
    std::unique_ptr<TestDb> m_db;
    // Four contact keys; m_gone is deleted in initTestCase so its key points at nothing.
    qint64 m_ann = 0, m_bob = 0, m_zoe = 0, m_gone = 0;
    qint64 m_photo = 0;
    // Holds the written PDFs and is removed together with the test object.
    QTemporaryDir m_out;
};

void TestContactReport::initTestCase()
{
    // With US English, the birthday prints as month/day/year, which is why 2/28/1990 is checked
    // below; cleanupTestCase resets the locale.
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_db = std::make_unique<TestDb>();
    const ContactStore store(m_db->connectionName());
    m_ann = store.insertContact({{"ONOMA", "Ann Smith"},
                                 {"TOWN_HOME", "Athens"},
                                 {"BIRTHDAY", QDate(1990, 2, 28)},
                                 {"NOTES", "Notes of Ann"},
                                 {"EMAIL_WORK", "ann@example.org"}});
    // The markup-like name checks that text is printed literally, and the PIC_AA value has no
    // stored file behind it.
    m_bob = store.insertContact({{"ONOMA", "Bob <b>Bold</b>"}, {"PIC_AA", 424242}}); // a picture long gone
    // Greek and Cyrillic values check that non-Latin text reaches the PDF.
    m_zoe = store.insertContact({{"ONOMA", "Ζωή Παπαδοπούλου"}, {"COMPANY", "Ольга и Ко"}});
    m_gone = store.insertContact({{"ONOMA", "Deleted Later"}});
    ContactFile photo;
    photo.contact = m_zoe;
    photo.fileName = "zoe.png";
    photo.kind = FileKind::Photo;
    m_photo = store.addFile(photo, encodedImage(Qt::red, {40, 40}));
    // The picture is linked only after addFile returns the photo's key.
    store.setPicture(m_zoe, m_photo);
    // Deleted after insertion, so its key is real but no longer has a row.
    store.deleteContact(m_gone);
}

void TestContactReport::cleanupTestCase()
{
    Dates::resetLocale();
}

void TestContactReport::rowsInTheOrderGiven()
{
    // Five keys give four rows: the deleted contact is dropped, the repeated key is kept, and the
    // order is the order given rather than key or name order.
    const ContactReportRows rows(m_db->connectionName(), {m_zoe, m_ann, m_gone, m_bob, m_ann});
    // Every column is fetched, not only the ones a template uses.
    QCOMPARE(rows.fields(), ContactColumns::all());
    QCOMPARE(rows.rowCount(), 4);
    const int name = rows.fieldIndex("ONOMA");
    QStringList names;
    for (int r = 0; r < rows.rowCount(); ++r)
        names << rows.value(r, name).toString();
    QCOMPARE(names, (QStringList{"Ζωή Παπαδοπούλου", "Ann Smith", "Bob <b>Bold</b>", "Ann Smith"}));
    // Row 1 is m_ann, the second key given; columns are looked up by name through fieldIndex.
    QCOMPARE(rows.value(1, rows.fieldIndex("NOTES")), QVariant(QStringLiteral("Notes of Ann")));
    QCOMPARE(rows.value(1, rows.fieldIndex("BIRTHDAY")).toDate(), QDate(1990, 2, 28));
    // A column with nothing stored comes back null.
    QVERIFY(rows.value(1, rows.fieldIndex("COMPANY")).isNull());

    // Keys in groups the database accepts: more than one IN list's worth.
    QList<qint64> many;
    // 3200 keys alternating between two contacts are more than one IN list holds, so they are
    // fetched in several groups; the count shows that no group is lost and that repeats survive.
    for (int i = 0; i < 3200; ++i)
        many << (i % 2 ? m_ann : m_bob);
    QCOMPARE(ContactReportRows(m_db->connectionName(), many).rowCount(), 3200);
}

void TestContactReport::eachRowItsOwnPicture()
{
    const ContactReportRows rows(m_db->connectionName(), {m_zoe, m_bob, m_ann});
    // The source is called with a dataset name, a row index in the order of the keys given, and a
    // size.
    const Report::PictureSource pictures = rows.pictures();
    const QImage none = ContactPictures::noPicture(QSize(50, 50)).convertToFormat(QImage::Format_RGB32);
    const QImage zoe = pictures("EPAFES", 0, QSize(50, 50));
    QCOMPARE(zoe.pixelColor(20, 20), QColor(Qt::red));
    // The dataset name is also matched in lower case; a dangling PIC_AA gives the no-picture
    // image.
    QCOMPARE(pictures("epafes", 1, QSize(50, 50)).convertToFormat(QImage::Format_RGB32), none); // dangling
    QCOMPARE(pictures("EPAFES", 2, QSize(50, 50)).convertToFormat(QImage::Format_RGB32), none); // none stored
    // An empty dataset name belongs to no contact row, so a null image is returned.
    QVERIFY(pictures(QString(), 0, QSize(50, 50)).isNull()); // a title's picture: no contact
}

void TestContactReport::shippedTemplates_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("label"); // a fixed text of the template in its language
    QTest::newRow("contact.en") << "contact" << "en" << "Business";
    QTest::newRow("contact.el") << "contact" << "el" << "Επαγγελματικά";
    QTest::newRow("contact.ru") << "contact" << "ru" << "Работа";
    QTest::newRow("contacts.en") << "contacts" << "en" << "List of contacts";
    QTest::newRow("contacts.el") << "contacts" << "el" << "Κατάλογος επαφών";
    QTest::newRow("contacts.ru") << "contacts" << "ru" << "Список контактов";
}

void TestContactReport::shippedTemplates()
{
    QFETCH(QString, base);
    QFETCH(QString, lang);
    QFETCH(QString, label);
    // The single-contact template gets one key; the list gets three, in an order that is neither
    // key nor name order.
    const QList<qint64> keys = base == QLatin1String("contact") ? QList<qint64>{m_ann}
                                                                 : QList<qint64>{m_zoe, m_ann, m_bob};
    const ContactReportRows rows(m_db->connectionName(), keys);
    Report report;
    // Rows are registered under the dataset name the templates use; rows is declared before
    // report, so it outlives it.
    report.setRows(ContactReportRows::dataSetName, &rows);
    report.setPictureSource(rows.pictures());
    QVERIFY2(report.loadTemplate(base, lang), qPrintable(report.errorString()));
    QVERIFY(!report.isMissing());
    // Each template's data fits on one page.
    QCOMPARE(report.pageCount(), 1);
    const QString pdf = m_out.filePath(base + "." + lang + ".pdf");
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    // The PDF is read back as text, so the checks see what was really printed.
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(label), qPrintable(text));
    QVERIFY2(text.contains("Ann Smith"), qPrintable(text));
    if (base == QLatin1String("contact")) {
        QVERIFY2(text.contains("Athens"), qPrintable(text));
        QVERIFY2(text.contains("2/28/1990"), qPrintable(text));
        QVERIFY2(text.contains("ann@example.org"), qPrintable(text));
    } else {
        QVERIFY2(text.contains("Bob <b>Bold</b>"), qPrintable(text));
        const qsizetype zoe = text.indexOf("Ζωή Παπαδοπούλου");
        const qsizetype ann = text.indexOf("Ann Smith");
        const qsizetype bob = text.indexOf("Bob <b>Bold</b>");
        // The list keeps the order the keys were given in, not alphabetical order.
        QVERIFY2(zoe >= 0 && zoe < ann && ann < bob, qPrintable(text));
        QVERIFY2(text.contains("Ольга и Ко"), qPrintable(text));
    }
}

QTEST_MAIN(TestContactReport)
#include "tst_contactreport.moc"
