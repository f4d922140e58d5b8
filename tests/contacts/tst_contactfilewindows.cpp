// Files, photos, notes and categories through the windows, offscreen on a real database: the contact editor
// collects them and stores them at OK in its one transaction; the contacts page stores them at once. Dialogs are
// answered by a chooser script, the desktop opener is replaced.

#include "startupwindows.h"
#include "testdb.h"
#include "testimage.h"

#include "app/addr.h"
#include "contacts/contactdetails.h"
#include "contacts/contactfilepages.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "data/maindata.h"
#include "platform/choosers.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "platform/threads.h"

#include <QFile>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Exercises the contact editor (TForm3) and the contacts page's file pages as offscreen windows on
// a real test database. Each test builds a Fixture, which seeds rows through an optional callback,
// then creates the startup windows and replaces the shell opener so that opening a file only
// records its local path. Answers to dialogs are queued on the Choosers and Prompts scripts before
// the click that asks for them, and they are used in the order queued. Results are checked in the
// widgets and by SQL counts. Editor tests close with OK and then wait for the window to be deleted
// before they read what was stored.
QByteArray pngOf(const QColor &colour) {
    return encodedImage(colour, QSize(32, 32));
}

// One per test: a fresh database, fresh startup windows with the contact editor enabled, a scratch
// folder for files to attach, and the list of paths the replaced opener was asked to open.
struct Fixture {
    // The prepare callback runs on the database connection before createStartupWindows, so the
    // windows open on rows that are already seeded.
    explicit Fixture(const std::function<void(const QString &connection)> &prepare = {}) {
        // AppExitState is cleared here before the windows exist, and cleanup() clears it again
        // after each test.
        AppExitState = 0;
        db.dirs().createFolders();
        if (prepare)
            prepare(db.connectionName());
        StartupWindows windows;
        windows.contactEditor = true;
        createStartupWindows(windows);
        // Returning true reports success without launching anything; readOpened later reads the
        // recorded file back to show which stored file was written out.
        Shell::setOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    // Clears the opener and destroys the windows; the TestDb member is destroyed after this body
    // runs.
    ~Fixture() {
        Shell::setOpener({});
        destroyStartupWindows();
    }
    QString c() const { return db.connectionName(); }
    // Returns the first column of the first row as a number, so it serves both for COUNT(*) and
    // for reading a single key such as AA or PIC_AA.
    qint64 count(const QString &sql, const QVariantMap &values = {}) const {
        return Db::scalar(c(), sql, values).toLongLong();
    }
    // Writes the bytes into the scratch folder and stops the whole run if the write is short.
    // WriteOnly truncates, so writing a name again replaces its content, which is how "gone.txt"
    // is brought back.
    QString file(const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QString picture(const QString &name, const QColor &colour) { return file(name, pngOf(colour)); }
    // An index past the end gives an empty path, the open fails, and the result is an empty array.
    QByteArray readOpened(int i) const {
        QFile f(opened.value(i));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TestDb db;
    Prompts::Script prompts;
    Choosers::Script choosers;
    QTemporaryDir files;
    QStringList opened;
};

qint64 addContact(const QString &c, const QString &name) {
    return ContactStore(c).insertContact({{"ONOMA", name}});
}

// Every seeded file gets the same fixed timestamp. The first field is passed as 0, and the key
// that addFile returns is what tests use.
qint64 addFile(const QString &c, qint64 contact, const QString &name, const QString &kind, const QByteArray &bytes,
               const QString &comments = {}) {
    return ContactStore(c).addFile({0, contact, QDateTime(QDate(2026, 1, 2), QTime(3, 4)), name, comments, kind},
                                   bytes);
}

// A contact with a red and then a green photo, both named "same.png".
void addTwoPhotosOfOneName(const QString &c, qint64 *contact, qint64 *red, qint64 *green) {
    *contact = addContact(c, "Ann");
    *red = addFile(c, *contact, "same.png", FileKind::Photo, pngOf(Qt::red), "red");
    *green = addFile(c, *contact, "same.png", FileKind::Photo, pngOf(Qt::green), "green");
}

// Returns null unless exactly one editor is open, so QVERIFY(e) also fails if an editor from an
// earlier step is still around.
TForm3 *openEditor(qint64 key) {
    TForm3::openEditor(int(key));
    const QList<TForm3 *> open = openContactEditors();
    return open.size() == 1 ? open.first() : nullptr;
}

// The selection is cleared first so that buttons acting on selected rows touch only this row.
void selectOnly(QTreeWidget *list, int row) {
    list->clearSelection();
    list->setCurrentItem(list->topLevelItem(row));
}

void selectOnly(QListWidget *list, int row) {
    list->clearSelection();
    list->setCurrentRow(row);
}

ContactFilePages &pages() {
    return Form2->contactsPage->filePages();
}

void showDetailsPage(QWidget *page) {
    Form2->contactsPage->PageControl2->setCurrentWidget(page);
}

} // namespace

class TestContactFileWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void editorStoresItsFilesAtOk();
    void editorActsOnTheChosenOfTwoPhotosOfOneName();
    void editorSaveFailingStoresNothingAndKeepsTheLists();
    void editorCategories();
    void editorNotesNeedAStoredContact();

    void pageAttachesWithNumberedNamesAndOpensTheChosenRow();
    void pagePhotosOfOneName();
    void pageNotesDeleteWithoutAQuestion();
    void pageStopsAtAFileThatCannotBeRead();
};

// The date locale is set once for all tests here. The import tests set en_GB per test instead.
void TestContactFileWindows::initTestCase() {
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestContactFileWindows::cleanup() {
    AppExitState = 0;
}

// Three files are chosen in one dialog, and each then asks for comments in turn. Cancel leaves the
// first without comments, the second gets "for two", and Cancel skips the third. The list shows
// the newest first, so three.txt is row 0.
void TestContactFileWindows::editorStoresItsFilesAtOk() {
    Fixture f;
    TForm3 *e = openEditor(TForm3::NewContact);
    QVERIFY(e);
    e->nameEdit->setText("New one");
    const QString one = f.file("one.txt", "first");
    const QString two = f.file("two.txt", "second");
    const QString three = f.file("three.txt", "third");
    // Queued answers are used in order: the file list, then one comments prompt per file.
    f.choosers.files({one, two, three});
    f.choosers.cancel();       // no comments for the first
    f.choosers.text("for two"); // the second's comments
    f.choosers.cancel();
    QTest::mouseClick(e->BitBtn6, Qt::LeftButton);
    QCOMPARE(e->ListView2->topLevelItemCount(), 3);
    QCOMPARE(e->ListView2->topLevelItem(0)->text(1), QStringLiteral("three.txt"));
    // The third leaves the list before OK: nothing of it is stored.
    selectOnly(e->ListView2, 0);
    QTest::mouseClick(e->BitBtn14, Qt::LeftButton);
    // Comments of a file not stored yet go with it.
    selectOnly(e->ListView2, 1);
    f.choosers.text("edited for one");
    QTest::mouseClick(e->BitBtn16, Qt::LeftButton);
    // A photo that is not stored yet does not show.
    f.choosers.files({f.picture("p.png", Qt::blue)});
    f.choosers.text("photo");
    QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
    QCOMPARE(e->ListView1->count(), 1);
    selectOnly(e->ListView1, 0);
    // By this point a prompt has said the photo is not stored permanently yet. The following click
    // on BitBtn21 opens nothing, and FILES is still empty before OK.
    QVERIFY(f.prompts.texts().join('|').contains("not yet inserted permanently"));
    QTest::mouseClick(e->BitBtn21, Qt::LeftButton);
    QVERIFY(f.opened.isEmpty());
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES"), 0);

    // OK closes and deletes the editor, so the QPointer becomes null. QTRY_VERIFY polls until that
    // happens, and only after that are the stored rows read.
    QPointer<TForm3> guard(e);
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    const qint64 key = f.count("SELECT AA FROM EPAFES");
    const QList<ContactFile> stored = ContactStore(f.c()).files(key);
    QStringList seen;
    // Only the first six bytes of each content are kept. That is the whole of "second" and
    // "first", and only a prefix of the PNG, which is why the photo is checked with startsWith.
    for (const ContactFile &cf : stored)
        seen << cf.kind + ":" + cf.fileName.toString() + "=" + cf.comments.toString() + "=" +
                    ContactStore(f.c()).fileContent(cf.aa).left(6);
    // Stored files come back newest first: the photo added last, then two.txt, then one.txt.
    // Nothing of three.txt reached the database.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[1], QStringLiteral("FILE:two.txt=for two=second"));
    QCOMPARE(seen[2], QStringLiteral("FILE:one.txt=edited for one=first"));
    QVERIFY(seen[0].startsWith("PHOTO:p.png=photo="));
}

// Both photos are named "same.png", so every action must go by the key stored in FileKeyRole and
// not by the name. Opening row 1 must give red's bytes, and the later edit and delete must reach
// green and red.
void TestContactFileWindows::editorActsOnTheChosenOfTwoPhotosOfOneName() {
    qint64 contact = 0, red = 0, green = 0;
    Fixture f([&](const QString &c) { addTwoPhotosOfOneName(c, &contact, &red, &green); });
    TForm3 *e = openEditor(contact);
    QVERIFY(e);
    e->PageControl1->setCurrentWidget(e->TabSheet3);
    QCOMPARE(e->ListView1->count(), 2); // newest first: green, red
    QCOMPARE(e->ListView1->item(1)->data(TForm3::FileKeyRole).toLongLong(), red);

    selectOnly(e->ListView1, 1);
    QTest::mouseClick(e->BitBtn21, Qt::LeftButton);
    QCOMPARE(f.opened.size(), 1);
    // Equal bytes prove that the red row's content was written out, not green's content under the
    // same name.
    QCOMPARE(f.readOpened(0), pngOf(Qt::red));
    QTest::mouseClick(e->BitBtn9, Qt::LeftButton); // set as picture: red
    QCOMPARE(e->PicAa.toLongLong(), red);

    selectOnly(e->ListView1, 0);
    f.choosers.text("new green");
    QTest::mouseClick(e->BitBtn20, Qt::LeftButton);
    selectOnly(e->ListView1, 1);
    QTest::mouseClick(e->BitBtn22, Qt::LeftButton); // delete red
    QCOMPARE(e->ListView1->count(), 1);

    QPointer<TForm3> guard(e);
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    // Deleting the red photo in the editor removes both its FILES row and its FILESCONT content at
    // OK.
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES WHERE AA = :A", {{"A", red}}), 0);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILESCONT WHERE AA = :A", {{"A", red}}), 0);
    QCOMPARE(ContactStore(f.c()).file(green).comments.toString(), QStringLiteral("new green"));
    // A deleted photo leaves PIC_AA as it was set.
    QCOMPARE(f.count("SELECT PIC_AA FROM EPAFES WHERE AA = :A", {{"A", contact}}), red);
}

// kept.txt and gone.txt are added, gone.txt is removed from disk, and then OK is pressed. The
// editor must stay open, name gone.txt in a prompt, store no file and leave the name unchanged,
// and keep both pending rows for a retry.
void TestContactFileWindows::editorSaveFailingStoresNothingAndKeepsTheLists() {
    qint64 contact = 0;
    Fixture f([&](const QString &c) { contact = addContact(c, "Ann"); });
    TForm3 *e = openEditor(contact);
    QVERIFY(e);
    const QString gone = f.file("gone.txt", "soon gone");
    f.choosers.files({f.file("kept.txt", "kept"), gone});
    QTest::mouseClick(e->BitBtn6, Qt::LeftButton);
    QVERIFY(QFile::remove(gone));
    e->nameEdit->setText("Ann renamed");
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
    QVERIFY(e->isVisible());
    QVERIFY2(f.prompts.texts().join('|').contains("gone.txt"), qPrintable(f.prompts.texts().join('|')));
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES"), 0);
    // The rename typed before the failed OK is not in the database, so the name and the files were
    // not stored apart from each other.
    QCOMPARE(ContactStore(f.c()).readContact(contact).value("ONOMA").toString(), QStringLiteral("Ann"));
    QCOMPARE(e->ListView2->topLevelItemCount(), 2);

    // The file is back: a second OK stores everything once.
    f.file("gone.txt", "back");
    QPointer<TForm3> guard(e);
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES"), 2);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILESCONT"), 2);
}

void TestContactFileWindows::editorCategories() {
    qint64 contact = 0;
    // "Work" and "work" are seeded as two categories, so matching by name must tell them apart by
    // case.
    Fixture f([&](const QString &c) {
        contact = addContact(c, "Ann");
        ContactStore store(c);
        store.addCategory("Home");
        store.addCategory("Work");
        store.addCategory("work");
    });
    TForm3 *e = openEditor(contact);
    QVERIFY(e);
    auto item = [e](const QString &name) {
        return e->CheckListBox1->findItems(name, Qt::MatchExactly).value(0);
    };
    item("Work")->setCheckState(Qt::Checked);
    item("Home")->setCheckState(Qt::Checked);
    // A new category rebuilds the lists: the ticks not stored yet still show, and ticking again adds nothing.
    f.choosers.text("Friends");
    QTest::mouseClick(e->BitBtn3, Qt::LeftButton);
    QCOMPARE(e->CheckListBox1->count(), 4);
    QCOMPARE(item("Work")->checkState(), Qt::Checked);
    QCOMPARE(item("work")->checkState(), Qt::Unchecked);
    // The search panel's combo is rebuilt too, and it holds one more entry than the four
    // categories.
    QCOMPARE(Form2->contactsPage->searchPanel()->ComboBox2->count(), 5);
    // Deleting "Home" drops its tick.
    e->CheckListBox1->setCurrentItem(item("Home"));
    // Deleting a category takes effect in KATLIST at once, before OK, and its tick goes with it.
    QTest::mouseClick(e->BitBtn4, Qt::LeftButton);
    QCOMPARE(e->CheckListBox1->count(), 3);
    QCOMPARE(f.count("SELECT COUNT(*) FROM KATLIST WHERE KATIG = 'Home'"), 0);

    QPointer<TForm3> guard(e);
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    // After OK only "Work" is linked to the contact: Home was deleted, and "work" was never
    // ticked.
    QCOMPARE(ContactStore(f.c()).contactCategories(contact), QStringList{"Work"});
}

void TestContactFileWindows::editorNotesNeedAStoredContact() {
    Fixture f;
    TForm3 *e = openEditor(TForm3::NewContact);
    QVERIFY(e);
    e->nameEdit->setText("Typed");
    // BitBtn12 on a contact that has never been stored only prompts, and it writes no row.
    QTest::mouseClick(e->BitBtn12, Qt::LeftButton);
    QVERIFY(f.prompts.texts().join('|').contains("Please finish registering this contact first."));
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES"), 0);
}

void TestContactFileWindows::pageAttachesWithNumberedNamesAndOpensTheChosenRow() {
    qint64 other = 0;
    // A second contact that owns a report.pdf is seeded, so the first contact's list must not show
    // it. Its content accounts for one of the FILESCONT rows counted at the end.
    Fixture f([&](const QString &c) {
        addContact(c, "A first");
        other = addContact(c, "B other");
        addFile(c, other, "report.pdf", FileKind::File, "other's");
    });
    showDetailsPage(Form2->contactsPage->GroupBox5->TabSheet7);
    ContactFilePages &p = pages();
    // The first attach takes report.pdf with "first comments" and readme with no comments. The
    // second attach takes report.pdf again and cancels its comments. The stored names become
    // report(1).pdf and report(2).pdf, and readme, which has no extension, keeps its name.
    f.choosers.files({f.file("report.pdf", "mine 1"), f.file("readme", "r")});
    f.choosers.text("first comments");
    f.choosers.cancel();
    QTest::mouseClick(p.BitBtn6, Qt::LeftButton);
    f.choosers.files({f.files.filePath("report.pdf")});
    f.choosers.cancel();
    QTest::mouseClick(p.BitBtn6, Qt::LeftButton);
    QCOMPARE(p.ListView3->topLevelItemCount(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << p.ListView3->topLevelItem(i)->text(1) + "=" + p.ListView3->topLevelItem(i)->text(2);
    // The newest row comes first, and the column after the name holds the comments.
    QCOMPARE(names, (QStringList{"report(2).pdf=", "readme=", "report(1).pdf=first comments"}));
    QCOMPARE(p.ListView3->currentItem()->text(1), QStringLiteral("report(2).pdf"));

    selectOnly(p.ListView3, 2);
    QTest::mouseClick(p.BitBtn15, Qt::LeftButton);
    QCOMPARE(f.opened.size(), 1);
    // The chosen row is written under a "temp" folder with its stored name, and its bytes are
    // those of the first attach.
    QVERIFY(f.opened[0].endsWith("/temp/report(1).pdf"));
    QCOMPARE(f.readOpened(0), QByteArray("mine 1"));

    // Delete asks; No keeps the file.
    selectOnly(p.ListView3, 0);
    // Only one "No" is queued. The first Delete uses it and keeps the row, and the second Delete
    // removes the row from the list, from FILES and from FILESCONT, leaving three contents.
    f.prompts.answer(false);
    QTest::keyClick(p.ListView3, Qt::Key_Delete);
    QCOMPARE(p.ListView3->topLevelItemCount(), 3);
    QTest::keyClick(p.ListView3, Qt::Key_Delete);
    QCOMPARE(p.ListView3->topLevelItemCount(), 2);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES WHERE FILENAME = 'report(2).pdf'"), 0);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILESCONT"), 3);
}

void TestContactFileWindows::pagePhotosOfOneName() {
    qint64 contact = 0, red = 0, green = 0;
    Fixture f([&](const QString &c) { addTwoPhotosOfOneName(c, &contact, &red, &green); });
    showDetailsPage(Form2->contactsPage->GroupBox5->TabSheet9);
    ContactFilePages &p = pages();
    QCOMPARE(p.ListView2->count(), 2);
    // Row 1 is red because the list is newest first. The preview is checked by a pixel near the
    // top centre of the shown pixmap.
    selectOnly(p.ListView2, 1); // red
    QVERIFY(!p.Image1->pixmap().isNull());
    QCOMPARE(QColor(p.Image1->pixmap().toImage().pixel(p.Image1->pixmap().width() / 2, 5)), QColor(Qt::red));
    // On the page, setting the picture writes PIC_AA at once, with no OK step.
    QTest::mouseClick(p.BitBtn18, Qt::LeftButton);
    QCOMPARE(f.count("SELECT PIC_AA FROM EPAFES WHERE AA = :A", {{"A", contact}}), red);
    QTest::mouseClick(p.BitBtn21, Qt::LeftButton);
    QCOMPARE(f.readOpened(0), pngOf(Qt::red));
    // Deleting here removes the red row at once and leaves green.
    QTest::mouseClick(p.BitBtn22, Qt::LeftButton);
    QCOMPARE(p.ListView2->count(), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES WHERE AA = :A", {{"A", red}}), 0);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES WHERE AA = :A", {{"A", green}}), 1);
    // Inserting the same picture twice stores two rows of one name; no picture stops with its name.
    const QString blue = f.picture("blue.jpe", Qt::blue);
    const QString broken = f.file("broken.png", "no picture");
    // blue is chosen twice before broken.png and once after it. Two blue.jpe rows are stored, the
    // broken file stops the batch with a prompt naming it, and the last blue is never inserted.
    // The list then holds green and two blues.
    f.choosers.files({blue, blue, broken, blue});
    QTest::mouseClick(p.SpeedButton2, Qt::LeftButton);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES WHERE FILENAME = 'blue.jpe'"), 2);
    QVERIFY(f.prompts.texts().join('|').contains("broken.png"));
    QCOMPARE(p.ListView2->count(), 3);
}

void TestContactFileWindows::pageNotesDeleteWithoutAQuestion() {
    qint64 contact = 0;
    QList<qint64> notes;
    // Three notes with subjects "one", "two" and "three" and HTML content are seeded; the keys are
    // kept in seeding order.
    Fixture f([&](const QString &c) {
        contact = addContact(c, "Ann");
        for (const char *subject : {"one", "two", "three"})
            notes << ContactStore(c).addFile({0, contact, QDateTime::currentDateTime(), QVariant(), subject,
                                              FileKind::Note},
                                             "<html><body>note</body></html>");
    });
    showDetailsPage(Form2->contactsPage->GroupBox5->TabSheet5);
    ContactFilePages &p = pages();
    QCOMPARE(p.ListView5->topLevelItemCount(), 3);
    // setSelected adds to the selection, so rows 0 and 2 are deleted together.
    p.ListView5->topLevelItem(0)->setSelected(true);
    p.ListView5->topLevelItem(2)->setSelected(true);
    // The number of prompts asked so far is noted so that the delete can be shown to ask nothing
    // more.
    const int asked = int(f.prompts.asked().size());
    QTest::mouseClick(p.BitBtn2, Qt::LeftButton);
    QCOMPARE(int(f.prompts.asked().size()), asked);
    QCOMPARE(p.ListView5->topLevelItemCount(), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES"), 1);
    // The single row left is the second note seeded, so the two selected rows were the first and
    // third notes.
    QCOMPARE(f.count("SELECT AA FROM FILES"), notes[1]);
}

void TestContactFileWindows::pageStopsAtAFileThatCannotBeRead() {
    Fixture f([&](const QString &c) { addContact(c, "Ann"); });
    showDetailsPage(Form2->contactsPage->GroupBox5->TabSheet7);
    ContactFilePages &p = pages();
    // missing.txt is never written. ok.txt is stored, the missing file stops the batch with a
    // prompt naming it, and after.txt is not stored even though it exists.
    f.choosers.files({f.file("ok.txt", "ok"), f.files.filePath("missing.txt"), f.file("after.txt", "after")});
    QTest::mouseClick(p.BitBtn6, Qt::LeftButton);
    QVERIFY(f.prompts.texts().join('|').contains("missing.txt"));
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILES"), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM FILESCONT"), 1);
    QCOMPARE(p.ListView3->topLevelItemCount(), 1);
}

QTEST_MAIN(TestContactFileWindows)
#include "tst_contactfilewindows.moc"
