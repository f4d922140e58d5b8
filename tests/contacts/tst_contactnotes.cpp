// The notes of a contact under a real X server with the real web views: a stored note is shown with its scripts
// off, and a note written in the appointment editor opened from the contact editor shows in the editor's list and
// on the contacts page.

#include "startupwindows.h"
#include "testdb.h"
#include "webscript.h"

#include "app/addr.h"
#include "app/formbase.h"
#include "app/gradbutton.h"
#include "calendar/editordocument.h"
#include "calendar/htmleditorview.h"
#include "calendar/randevu.h"
#include "contacts/contactdetails.h"
#include "contacts/contactfilepages.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "mail/messageview.h"
#include "platform/choosers.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>


// Each test gets a fresh database, one contact, and the main window with the contact editor
// enabled; init builds this and cleanup takes it down again around every test function.
class TestContactNotes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storedNoteRunsNoScript();
    void noteWrittenFromTheEditorShowsInBothLists();

private:
    // Owned per test and reset last in cleanup, after the windows and the prompts are gone.
    std::unique_ptr<TestDb> m_db;
    // Scripted prompt answers for one test, created before any window exists.
    std::unique_ptr<Prompts::Script> m_prompts;
    // Key of the contact inserted in init; both tests read that contact's notes.
    qint64 m_contact = 0;
};

void TestContactNotes::init() {
    // Reset both here and in cleanup so one test's exit state cannot carry into the next.
    AppExitState = 0;
    m_db = std::make_unique<TestDb>();
    m_db->dirs().createFolders();
    // Inserted before the windows are created, through the test database's own connection.
    m_contact = ContactStore(m_db->connectionName()).insertContact({{"ONOMA", "Ann"}});
    m_prompts = std::make_unique<Prompts::Script>();
    StartupWindows windows;
    windows.contactEditor = true;
    createStartupWindows(windows);
    // Form11 is created in addition to the startup windows, so cleanup has to delete it by hand.
    createForm(Form11);
    Form2->resize(1200, 900);
    Form2->show();
}

void TestContactNotes::cleanup() {
    // Deleted and nulled before the startup windows go, so the global is left with no dangling
    // pointer.
    delete Form11;
    Form11 = nullptr;
    destroyStartupWindows();
    // Waits for any page still being read into an editor document before the prompts and database
    // are released.
    QTRY_VERIFY(!EditorDocument::pageReading());
    m_prompts.reset();
    m_db.reset();
    AppExitState = 0;
}

void TestContactNotes::storedNoteRunsNoScript() {
    // The note is stored straight through the store; its HTML has a script that would change both
    // the title and the paragraph, plus a remote image.
    ContactStore(m_db->connectionName())
        .addFile({0, m_contact, QDateTime::currentDateTime(), QVariant(), "scripted", FileKind::Note},
                 "<html><head><title>note</title></head><body><p id='p'>plain</p>"
                 "<script>document.title = 'ran'; document.getElementById('p').textContent = 'changed';</script>"
                 "<img src='http://198.51.100.1/x.png'></body></html>");
    Form2->contactsPage->PageControl2->setCurrentWidget(Form2->contactsPage->GroupBox5->TabSheet5);
    ContactFilePages &p = Form2->contactsPage->filePages();
    // The page was filled in init, before this note existed, so its show handler is called again
    // to reload the list.
    p.TabSheet5Show(); // the note came after the page was filled
    QCOMPARE(p.ListView5->topLevelItemCount(), 1);
    // Attached before the item is selected so the load cannot finish unseen.
    QSignalSpy loaded(p.GeckoBrowser2, &MessageView::loadFinished);
    p.ListView5->setCurrentItem(p.ListView5->topLevelItem(0));
    // Selecting the note shows a page under the temp folder, not the stored row itself.
    QVERIFY(p.GeckoBrowser2->shownPage().endsWith("/temp/note.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    // Had the script run, the paragraph would read "changed" and the title "ran"; the query is
    // retried because scripts may only answer a little after loadFinished.
    QTRY_COMPARE_WITH_TIMEOUT(runScriptAndWait(*p.GeckoBrowser2, "document.getElementById('p').textContent").toString(),
                              QStringLiteral("plain"), 10000);
    QCOMPARE(runScriptAndWait(*p.GeckoBrowser2, "document.title").toString(), QStringLiteral("note"));
}

void TestContactNotes::noteWrittenFromTheEditorShowsInBothLists() {
    Form2->contactsPage->PageControl2->setCurrentWidget(Form2->contactsPage->GroupBox5->TabSheet5);
    TForm3::openEditor(int(m_contact));
    const QList<TForm3 *> editors = openContactEditors();
    QCOMPARE(editors.size(), 1);
    TForm3 *e = editors.first();
    // Starts empty because init stored no notes.
    QCOMPARE(e->ListView5->topLevelItemCount(), 0);
    // Opens the note dialog modally, so the test polls for the active modal widget instead of
    // blocking.
    e->BitBtn12->click();
    // A QPointer becomes null once the dialog is deleted, which is how its closing is detected
    // below.
    QPointer<TForm11> note;
    QTRY_VERIFY_WITH_TIMEOUT((note = qobject_cast<TForm11 *>(QApplication::activeModalWidget())) != nullptr, 10000);
    QCOMPARE(note->windowTitle(), QStringLiteral("Melvaro - New note"));
    // Text is typed only once the editor document has stopped reading and the web view shows a
    // local file.
    QTRY_VERIFY_WITH_TIMEOUT(!EditorDocument::pageReading() && note->GeckoBrowser1->url().isLocalFile(), 20000);
    note->Edit1->setText("Written in the editor");
    // Saves the note and closes the dialog.
    note->GradButton1->click();
    QTRY_VERIFY_WITH_TIMEOUT(note.isNull(), 10000);
    // Both lists are polled because they refresh after the save rather than at once.
    QTRY_COMPARE(e->ListView5->topLevelItemCount(), 1);
    QCOMPARE(e->ListView5->topLevelItem(0)->text(1), QStringLiteral("Written in the editor"));
    ContactFilePages &p = Form2->contactsPage->filePages();
    // The contacts page picks up the new note with no manual refresh, unlike the stored note in
    // the other test.
    QTRY_COMPARE(p.ListView5->topLevelItemCount(), 1);
    QCOMPARE(p.ListView5->topLevelItem(0)->text(1), QStringLiteral("Written in the editor"));
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestContactNotes test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_contactnotes.moc"
