// The message editor window on a real database file and the real editing page: opening a new message and a
// reply, recipients with the recent addresses, Send's checks, Save and Send storing one row, each window with
// its own account.
#include "accountsamples.h"
#include "app/guiprompts.h"
#include "app/localization.h"
#include "eventwait.h"
#include "fakemainwindow.h"
#include "testdb.h"
#include "webscript.h"

#include "calendar/editordocument.h"
#include "calendar/htmleditorview.h"
#include "contacts/contactlist.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "contacts/selcontact.h"
#include "data/dataset.h"
#include "mail/accountstore.h"
#include "mail/email.h"
#include "mail/mailtables.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "smallfilesystem.h"
#include "testimage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; the recent-address checks compare whole contents byte for byte.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, so tests can write into a temp folder or a nested path that does
// not exist yet. A failed open or a short write stops the whole run through qFatal, not just the
// current test.
void writeAll(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Collects the item texts in list order, so each comparison checks the order as well as the
// entries.
QStringList itemsOf(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A window counts as loaded only when no page read is in progress and the browser's URL is a local
// file. Both conditions must hold at once.
bool pageLoaded(TForm12 *w) {
    return !EditorDocument::pageReading() && w->GeckoBrowser1->url().isLocalFile();
}

// Runs the script in the window's browser and waits for its result. A script that yields nothing
// comes back as a null QVariant, which the script-did-not-run check relies on.
QVariant js(TForm12 *w, const QString &script) {
    return runScriptAndWait(*w->GeckoBrowser1, script);
}

// Types text key by key as a keyboard of its script would (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget *w, const QString &text) {
    // Each character goes out as its own click with Key_unknown and the character as the event
    // text, so Greek text reaches the widget as typed input.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Every test starts from init's fresh database with two accounts, Work as the default, a fake main
// window and scripted prompts. cleanup deletes the editor windows still open before tearing those
// down.
class tst_MessageEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Records what the windows ask of the main window in requests, and holds the folder its list
    // shows in chosenFolder.
    std::unique_ptr<FakeMainWindow> m_main;
    // Gives the scripted answers and records the prompts shown. closingQuestionBox drops it so
    // that real message boxes appear.
    std::unique_ptr<Prompts::Script> m_prompts;
    // The keys storeAccount returned for the Home and Work accounts, compared with what windows
    // and stored rows report.
    qint64 m_home = 0, m_work = 0;

    // The connection name of this test's database, used by every Db query and Dataset below.
    QString c() const { return m_db->connectionName(); }

    qint64 addAccount(const QString &name, bool isDefault) {
        MailAccount a = completeAccount(name);
        a.email = name.toLower() + QStringLiteral("@example.gr");
        a.fullName = name + QStringLiteral(" User");
        a.senderField = QStringLiteral("FULLNAME");
        const qint64 aa = storeAccount(c(), a);
        // Only the account asked for becomes the default; init adds Home with false and then Work
        // with true, so Work is the default.
        if (isDefault)
            AccountStore::makeDefault(c(), aa);
        return aa;
    }

    // The tests pass 0 for a new message, 1 or 2 for a reply, 3 for a forward and 4 for a stored
    // draft reopened.
    TForm12 *open(int mode, const QString &address = {}, const MessageSource *source = nullptr) {
        TForm12 *w = TForm12::OpenMessageEditor(mode, address, source);
        // Waits up to 30 s for the page. A timeout only warns and still returns the window, so the
        // test's own checks are what fail afterwards.
        if (w && !waitUntil([w] { return pageLoaded(w); }, 30000))
            qWarning("the editing page did not load");
        return w;
    }

    // Calls the given button slot through the member pointer, then waits up to 20 s until storing
    // has ended or the window is gone. The QPointer matters because Send closes and deletes the
    // window, which would leave a raw pointer dangling. Returns false on a timeout.
    bool stored(TForm12 *w, void (TForm12::*button)()) {
        QPointer<TForm12> window(w);
        (w->*button)();
        return waitUntil([window] { return !window || !window->isStoring(); }, 20000);
    }

    // The condition is appended to the query as is; the tests pass "1 = 1" to count every row.
    int rows(const QString &where) {
        return Db::scalar(c(), QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE ") + where).toInt();
    }

private slots:
    // The accounts are stored before the main window is made on the database path. resetPriority
    // is called because a priority chosen in one window carries to later windows, so one test's
    // high priority would otherwise reach the next test.
    void init() {
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        m_home = addAccount(QStringLiteral("Home"), false);
        m_work = addAccount(QStringLiteral("Work"), true);
        m_main = std::make_unique<FakeMainWindow>(m_db->path());
        m_prompts = std::make_unique<Prompts::Script>();
        TForm12::resetPriority();
    }
    // Gathers every top-level editor as a QPointer before deleting. A window that disappears while
    // another is deleted turns to null, and deleting null does nothing. Windows go first, then
    // prompts, main window and database, the reverse of init's order.
    void cleanup() {
        QList<QPointer<TForm12>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<TForm12 *>(w))
                windows << editor;
        qDeleteAll(windows);
        m_prompts.reset();
        m_main.reset();
        m_db.reset();
    }

    // A new message given one address shows that address as its only To entry and takes the
    // default account.
    void newMessageToAnAddress() {
        TForm12 *w = open(0, QStringLiteral("ann@x.gr"));
        QVERIFY(w);
        QVERIFY(w->objectName().startsWith(QStringLiteral("mailform")));
        QCOMPARE(w->windowTitle(), QStringLiteral("Melvaro - New e-mail message"));
        QCOMPARE(w->mode(), 0);
        QCOMPARE(itemsOf(w->ListView2), QStringList{"ann@x.gr"});
        QCOMPARE(w->account().aa, m_work); // the default
        QVERIFY(w->RadioButton2->isChecked());
        // Neither the CC list nor the attachment list is shown on a new message, and the document
        // on disk is exactly the blank one.
        QVERIFY(!w->ListView3->isVisible() && !w->ListView1->isVisible());
        QCOMPARE(readAll(EditorDocument::documentPath()), EditorDocument::blankDocument());
    }

    // Recipients typed and added: the recent list in its file, suggestions by the case typed, the rows shown
    // and hidden with their lists, an empty input adding nothing (not even a line to the file).
    void recipientsAndRecentAddresses() {
        const QString recent = Paths::userFile(QStringLiteral("rcntaddr.txt"));
        // The file is written before the window opens, so the window reads these three lines when
        // it opens.
        writeAll(recent, "bob@x.com\r\nann@y.gr\r\nAnna <an@z.gr>\r\n");
        TForm12 *w = open(0);
        QTest::keyClicks(w->Edit1, QStringLiteral("a"));
        QVERIFY(w->LB->isVisibleTo(w));
        QCOMPARE(w->LB->count(), 1);
        QCOMPARE(w->LB->item(0)->text(), QStringLiteral("ann@y.gr"));
        // The address is added in the case typed, but the file gets no new line. The existing
        // lowercase line moves to the top and bob drops to second, so the match against the file
        // ignores case and the file keeps the lines most recent first.
        w->Edit1->setText(QStringLiteral("ANN@Y.GR"));
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(itemsOf(w->ListView2), QStringList{"ANN@Y.GR"});
        QCOMPARE(readAll(recent), QByteArray("ann@y.gr\r\nbob@x.com\r\nAnna <an@z.gr>\r\n"));

        // The second Return is expected to find the input empty after the add. It prompts and
        // leaves the file byte for byte as it was.
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(m_prompts->texts(), QStringList{"Type in the field \"Recipient:\" an e-mail address first."});
        QCOMPARE(readAll(recent), QByteArray("ann@y.gr\r\nbob@x.com\r\nAnna <an@z.gr>\r\n"));

        // The trailing CR LF is dropped from the address. Adding the first CC entry shows the CC
        // list.
        w->Edit1->setText(QStringLiteral("cc@x.gr\r\n"));
        w->BitBtn3->click();
        QCOMPARE(itemsOf(w->ListView3), QStringList{"cc@x.gr"});
        QVERIFY(w->ListView3->isVisibleTo(w));
        // BitBtn5 adds to ListView4, which is shown the same way.
        w->Edit1->setText(QStringLiteral("bcc@x.gr"));
        w->BitBtn5->click();
        QVERIFY(w->ListView4->isVisibleTo(w));
        // Removing the only CC entry hides the CC list but leaves ListView4 shown, so each list's
        // visibility follows its own entries.
        w->ListView3->item(0)->setSelected(true);
        w->removeRecipients(w->ListView3);
        QVERIFY(!w->ListView3->isVisibleTo(w));
        QVERIFY(w->ListView4->isVisibleTo(w));
    }

    // Send refuses a message with only a CC entry, storing no row. With a To entry added but no
    // subject, it asks whether to send without a subject.
    void sendChecks() {
        TForm12 *w = open(0);
        w->Edit1->setText(QStringLiteral("cc@x.gr"));
        w->BitBtn3->click();
        w->SpeedButton4Click();
        QCOMPARE(m_prompts->texts().last(), QStringLiteral("You have not added any e-mail address as recipient!"));
        QCOMPARE(rows("1 = 1"), 0);
        w->Edit1->setText(QStringLiteral("to@x.gr"));
        w->BitBtn4->click();
        // The No answer is queued before Send so the script has it ready when the question comes;
        // after No, nothing is stored and the window stays open.
        m_prompts->answer(false);
        w->SpeedButton4Click();
        QCOMPARE(m_prompts->texts().last(), QStringLiteral("Send message without a Subject?"));
        QCOMPARE(rows("1 = 1"), 0);
        QVERIFY(w->isVisible());
    }

    // Save twice keeps one draft; Send then moves that very row to Outgoing and closes the window.
    void saveTwiceThenSend() {
        m_main->chosenFolder = QStringLiteral("OUTGOING"); // the main window's list shows Outgoing
        TForm12 *w = open(0, QStringLiteral("to@x.gr"));
        w->Edit2->setText(QStringLiteral("Θέμα"));
        // This is the priority toggle that resetPriority in init clears between tests.
        w->SpeedButton1->click(); // priority high, for every later window too
        // The second save updates the row the first made, leaving one Drafts row. No list reload
        // is asked for, because the main window shows Outgoing, not Drafts.
        QVERIFY(stored(w, &TForm12::SpeedButton7Click));
        QVERIFY(stored(w, &TForm12::SpeedButton7Click));
        QCOMPARE(rows("FOLDER = 'Drafts'"), 1);
        QVERIFY(!m_main->requests.contains(QStringLiteral("ReloadMessageList")));
        // After the first save the window is in mode 4, and Label7 holds the stored row's key,
        // read here to follow that row through Send.
        QCOMPARE(w->mode(), 4);
        const qint64 key = w->Label7->text().toLongLong();
        QVERIFY(m_prompts->texts().contains(QStringLiteral("Message saved to \"Drafts\" folder")));
        QPointer<TForm12> window(w);
        // Send stores the same key with folder Outgoing, with still one row in all, and the window
        // deletes itself, which the QPointer shows.
        QVERIFY(stored(w, &TForm12::SpeedButton4Click));
        QTRY_VERIFY(!window);
        QCOMPARE(rows("1 = 1"), 1);
        QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT FOLDER FROM EMAILS WHERE MSGAA = %1").arg(key)).toString(),
                 QStringLiteral("Outgoing"));
        // The priority is stored as the text "MP_high".
        QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT PRIORITY FROM EMAILS")).toString(), QStringLiteral("MP_high"));
        QVERIFY(m_main->requests.contains(QStringLiteral("RefreshFolderUnreadCounts")));
        // Send starts the sending run of the window's account once the row is stored; Save starts none.
        QCOMPARE(m_main->requests.filter(QStringLiteral("SendMail")), QStringList{QStringLiteral("SendMail %1").arg(m_work)});
        // Stored into the folder the list shows: the list is read again, on its first message.
        QCOMPARE(m_main->requests.filter(QRegularExpression("^(ReloadMessageList|SelectFirstMessage)$")),
                 (QStringList{"ReloadMessageList", "SelectFirstMessage"}));

        // No priority button is pressed here, yet the second window's draft is also stored high,
        // because the choice outlives its window until resetPriority.
        TForm12 *next = open(0, QStringLiteral("to@x.gr"));
        next->Edit2->setText(QStringLiteral("second"));
        QVERIFY(stored(next, &TForm12::SpeedButton7Click));
        QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT PRIORITY FROM EMAILS WHERE SUBJECT = 'second'")).toString(),
                 QStringLiteral("MP_high"));
    }

    // Two windows, two accounts: each stores its own sender and account.
    void windowsKeepTheirAccounts() {
        // Both windows are open at once. Only a switches its account, through ComboBox4's "Home"
        // text, while b keeps the default Work.
        TForm12 *a = open(0, QStringLiteral("to@x.gr"));
        TForm12 *b = open(0, QStringLiteral("to@x.gr"));
        a->ComboBox4->setCurrentIndex(a->ComboBox4->findText(QStringLiteral("Home")));
        a->Edit2->setText(QStringLiteral("from home"));
        b->Edit2->setText(QStringLiteral("from work"));
        QVERIFY(stored(a, &TForm12::SpeedButton7Click));
        QVERIFY(stored(b, &TForm12::SpeedButton7Click));
        // Ordered by subject, "from home" sorts before "from work", so the first row is a's and
        // the second is b's. Each carries its own account's sender and key.
        Dataset d(QStringLiteral("D"), c());
        d.setSql(QStringLiteral("SELECT SUBJECT, SENDER, ACC_AA FROM EMAILS ORDER BY SUBJECT"));
        d.open();
        QCOMPARE(d.text("SUBJECT"), QStringLiteral("from home"));
        QCOMPARE(d.text("SENDER"), QStringLiteral("Home User <home@example.gr>"));
        QCOMPARE(d.asInt("ACC_AA"), m_home);
        d.next();
        QCOMPARE(d.text("SENDER"), QStringLiteral("Work User <work@example.gr>"));
        QCOMPARE(d.asInt("ACC_AA"), m_work);
    }

    // A reply to an HTML message: its script does not run, its inline image shows, the quoted header is
    // there, and the stored reply names the image by its bare name with the source row's content.
    void replyToAnHtmlMessage() {
        // The body references the image by bare name and carries a script that would set data-ran
        // on the body if it ran.
        const QByteArray png = encodedImage(Qt::red, QSize(8, 8));
        const QByteArray html = "\xEF\xBB\xBF<html><head><title>t</title></head>\r\n<body>\r\n<p id=\"p\">Hello</p>"
                                "<img src=\"pic.png\"><script>document.body.setAttribute('data-ran','1')</script>"
                                "\r\n</body></html>";
        const qint64 key = MailTables::insertMessage(c(), {{"ACC_AA", m_home},
                                                           {"MSGID", "SRC@host"},
                                                           {"SENDER", "Ann <ann@x.gr>"},
                                                           {"TO_RCVRS", "home@example.gr\r\n"},
                                                           {"SUBJECT", "Offer <now>"},
                                                           {"MSGHTMLPART", html},
                                                           {"FOLDER", "Inbox"},
                                                           {"IMEROM", QDateTime(QDate(2024, 12, 15), QTime(17, 28))}});
        // The last argument marks pic.png as inline; the stored reply must end with exactly one
        // inline attachment holding these bytes.
        MailTables::insertAttachment(c(), key, QStringLiteral("pic.png"), png, true);
        // What the preview wrote for the shown message.
        const QString temp = QDir(Paths::commonDataDir()).filePath(QStringLiteral("temp"));
        writeAll(temp + QStringLiteral("/htmlfile.htm"), html);
        writeAll(temp + QStringLiteral("/pic.png"), png);

        // The display text passed for the date goes into the quoted header of the reply.
        const MessageSource source = MessageSource::read(c(), key, QStringLiteral("15/12/2024 17:28"));
        // Mode 2 prefixes the subject with "RE: " and puts the source's sender as the only To
        // entry.
        TForm12 *w = open(2, {}, &source);
        QVERIFY(w);
        QCOMPARE(w->Edit2->text(), QStringLiteral("RE: Offer <now>"));
        QCOMPARE(itemsOf(w->ListView2), QStringList{"Ann <ann@x.gr>"}); // the own address skipped
        QCOMPARE(w->account().aa, m_home);
        // Recipients the opener fills in are not remembered as recently used.
        QVERIFY(!readAll(Paths::userFile(QStringLiteral("rcntaddr.txt"))).contains("ann@x.gr"));
        // The editable content lives in the element with id 'document', and every page check reads
        // its contentDocument.
        const QString frame = QStringLiteral("document.getElementById('document').contentDocument");
        // Waits up to 10 s for one image with a nonzero natural width, meaning the inline picture
        // loaded. The null data-ran shows the script never ran, and the raw subject text shows the
        // quoted header.
        QTRY_COMPARE_WITH_TIMEOUT(js(w, frame + QStringLiteral(".images.length")).toInt(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(js(w, frame + QStringLiteral(".images[0].naturalWidth")).toInt() > 0, 10000);
        QVERIFY(js(w, frame + QStringLiteral(".body.getAttribute('data-ran')")).isNull());
        QVERIFY(js(w, frame + QStringLiteral(".body.textContent")).toString().contains(QStringLiteral("Offer <now>")));

        // The scratch pic.png is overwritten before the save. The stored attachment below still
        // equals png, so the save takes the content from the source row, not from the scratch
        // file.
        writeAll(temp + QStringLiteral("/pic.png"), "another message's picture");
        QVERIFY(stored(w, &TForm12::SpeedButton7Click));
        Dataset d(QStringLiteral("R"), c());
        d.setSql(QStringLiteral("SELECT * FROM EMAILS WHERE FOLDER = 'Drafts'"));
        d.open();
        // INREPLYTO is the source row's MSGID.
        QCOMPARE(d.text("INREPLYTO"), QStringLiteral("SRC@host"));
        const QString stored = d.text("MSGHTMLPART");
        // The stored body names the image by its bare name, holds no contentEditable.js, and
        // escapes the subject as entities.
        QVERIFY(stored.contains(QStringLiteral("src=\"pic.png\"")));
        QVERIFY(!stored.contains(QStringLiteral("contentEditable.js")));
        QVERIFY(stored.contains(QStringLiteral("Offer &lt;now&gt;")));
        QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT COUNT(*) FROM ATTACHMENTS WHERE MSGAA = %1 AND ISINLINE = 1")
                                     .arg(d.asInt("MSGAA")))
                     .toInt(),
                 1);
        QCOMPARE(Db::scalar(
                     c(), QStringLiteral("SELECT FILECONTENT FROM ATTACHMENTS WHERE MSGAA = %1").arg(d.asInt("MSGAA")))
                     .toByteArray(),
                 png);
    }

    // A forward takes the source's files from its rows (two of one name kept apart, the scratch copies
    // rewritten by the preview meanwhile); the draft opened again keeps them and gets no second quoted header.
    void forwardThenReopenTheDraft() {
        const QByteArray html = "\xEF\xBB\xBF<html><head></head>\r\n<body>\r\n<p>Body</p>\r\n</body></html>";
        const qint64 key = MailTables::insertMessage(c(), {{"ACC_AA", m_home},
                                                           {"MSGID", "SRC@host"},
                                                           {"SENDER", "Ann <ann@x.gr>"},
                                                           {"TO_RCVRS", "home@example.gr\r\n"},
                                                           {"SUBJECT", "Files"},
                                                           {"MSGHTMLPART", html},
                                                           {"FOLDER", "Inbox"}});
        // Two attachments share the name doc.pdf but differ in content.
        MailTables::insertAttachment(c(), key, QStringLiteral("doc.pdf"), "first", false);
        MailTables::insertAttachment(c(), key, QStringLiteral("doc.pdf"), "second", false);
        const QString temp = QDir(Paths::commonDataDir()).filePath(QStringLiteral("temp"));
        writeAll(temp + QStringLiteral("/htmlfile.htm"), html);
        const MessageSource source = MessageSource::read(c(), key);
        // The scratch copies are written before the window opens and overwritten again after it
        // opens. The draft still holds "first" and "second", so both reads came from the rows.
        for (const MessageSource::File &f : source.files)
            writeAll(f.scratchPath, "the preview's copy");
        TForm12 *w = open(3, {}, &source);
        QCOMPARE(w->Edit2->text(), QStringLiteral("FW: Files"));
        QCOMPARE(itemsOf(w->ListView2), QStringList{});
        // A forward has no recipients, and the second doc.pdf is shown as "doc (2).pdf" so the two
        // stay apart. The attachment list is shown.
        QCOMPARE(itemsOf(w->ListView1), (QStringList{"doc.pdf", "doc (2).pdf"}));
        QVERIFY(w->ListView1->isVisibleTo(w));
        for (const MessageSource::File &f : source.files)
            writeAll(f.scratchPath, "another message's file");
        QVERIFY(stored(w, &TForm12::SpeedButton7Click));
        const qint64 draft = w->Label7->text().toLongLong();
        // Lists "name=content" for each attachment row of a message. The query has no ORDER BY, so
        // the expected lists follow the order the rows come back in.
        auto contents = [this](qint64 msgaa) {
            Dataset d(QStringLiteral("F"), c());
            d.setSql(QStringLiteral("SELECT FILENAME, FILECONTENT FROM ATTACHMENTS WHERE MSGAA = %1").arg(msgaa));
            d.open();
            QStringList out;
            for (d.first(); !d.eof(); d.next())
                out << d.text("FILENAME") + QLatin1Char('=') + QString::fromUtf8(d.bytes("FILECONTENT"));
            return out;
        };
        QCOMPARE(contents(draft), (QStringList{"doc.pdf=first", "doc (2).pdf=second"}));
        // The window is deleted directly; the reopened draft below is read from the stored row.
        delete w;

        // The draft's body holds the quoted header once, counted by its "Subject: </span>" text.
        // The body is written to the scratch file as the preview would before the draft is
        // reopened.
        const QString stored1 =
            Db::scalar(c(), QStringLiteral("SELECT MSGHTMLPART FROM EMAILS WHERE MSGAA = %1").arg(draft)).toString();
        QCOMPARE(stored1.count(QStringLiteral("Subject: </span>")), 1);
        writeAll(temp + QStringLiteral("/htmlfile.htm"), stored1.toUtf8());
        const MessageSource again = MessageSource::read(c(), draft);
        for (const MessageSource::File &f : again.files)
            writeAll(f.scratchPath, "the preview's copy");
        // Mode 4 keeps "FW: Files" without another prefix and shows Drafts in Label8. Saving again
        // leaves two rows (source and draft), the same two files and still one header, so
        // reopening neither inserts a row nor quotes again.
        TForm12 *reopened = open(4, {}, &again);
        QCOMPARE(reopened->Edit2->text(), QStringLiteral("FW: Files"));
        QCOMPARE(reopened->Label8->text(), QStringLiteral("Drafts"));
        QVERIFY(stored(reopened, &TForm12::SpeedButton7Click));
        QCOMPARE(rows("1 = 1"), 2);
        QCOMPARE(contents(draft), (QStringList{"doc.pdf=first", "doc (2).pdf=second"}));
        const QString stored2 =
            Db::scalar(c(), QStringLiteral("SELECT MSGHTMLPART FROM EMAILS WHERE MSGAA = %1").arg(draft)).toString();
        QCOMPARE(stored2.count(QStringLiteral("Subject: </span>")), 1);
    }

    // The plain-text question answered No keeps the HTML body; Yes shows the body as text in the memo.
    void plainTextSwitch() {
        TForm12 *w = open(0, QStringLiteral("to@x.gr"));
        // The body gets an entity and a bold tag so the plain-text conversion has something to
        // decode and strip.
        js(w, QStringLiteral("document.getElementById('document').contentDocument.body.innerHTML = "
                             "'<p>A &amp; B <b>bold</b></p>'"));
        // With No queued, checking RadioButton1 is undone: RadioButton2 stays checked and the page
        // stays shown.
        m_prompts->answer(false);
        w->RadioButton1->setChecked(true);
        QVERIFY(w->RadioButton2->isChecked());
        QVERIFY(w->GeckoBrowser1->isVisible());
        // With nothing queued the script answers Yes, so the memo appears in place of the page.
        w->RadioButton1->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(w->Memo1->isVisible(), 10000);
        // The memo holds "A & B bold", with the entity decoded and the tag dropped, compared after
        // trimming.
        QCOMPARE(w->Memo1->toPlainText().trimmed(), QStringLiteral("A & B bold"));
        QVERIFY(!w->GeckoBrowser1->isVisible());
    }

    // Attached files: a symbolic link gets an icon of its own, two files of one name stay two items.
    void attachmentItems() {
        // Two files named same.txt in different folders, plus a symbolic link to the first.
        QTemporaryDir dir;
        writeAll(dir.filePath(QStringLiteral("a/same.txt")), "a");
        writeAll(dir.filePath(QStringLiteral("b/same.txt")), "b");
        QFile::link(dir.filePath(QStringLiteral("a/same.txt")), dir.filePath(QStringLiteral("link.txt")));
        TForm12 *w = open(0);
        // The hook is set to return the three paths, which SpeedButton3Click then attaches.
        w->askFilesToAttach = [&dir] {
            return QStringList{dir.filePath(QStringLiteral("a/same.txt")), dir.filePath(QStringLiteral("b/same.txt")),
                               dir.filePath(QStringLiteral("link.txt"))};
        };
        w->SpeedButton3Click();
        // Items show bare names with the duplicate kept, while ListBox1 holds the full paths in
        // the same order, so index 1 is b/same.txt.
        QCOMPARE(itemsOf(w->ListView1), (QStringList{"same.txt", "same.txt", "link.txt"}));
        QCOMPARE(w->ListBox1.at(1), dir.filePath(QStringLiteral("b/same.txt")));
        // A screenshot is saved only when MELVARO_SHOTS names a folder.
        if (const QString shots = qEnvironmentVariable("MELVARO_SHOTS"); !shots.isEmpty())
            w->grab().save(shots + QStringLiteral("/editor_attachments.png"));
        // The link's icon, compared as a 16×16 image, differs from a regular file's.
        QVERIFY(w->ListView1->item(2)->icon().pixmap(16, 16).toImage() !=
                w->ListView1->item(0)->icon().pixmap(16, 16).toImage());
        // "Open" (and a double click) opens the last selected item's own file.
        QList<QUrl> opened;
        // The opener is replaced to record each URL and report success.
        Shell::setOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        // With items 0 and 1 selected, Open opens only item 1, b/same.txt. The double click on
        // item 2 opens link.txt itself, not the file it links to.
        w->ListView1->item(0)->setSelected(true);
        w->ListView1->item(1)->setSelected(true);
        w->MenuItem1Click();
        w->ListView1->clearSelection();
        w->ListView1->item(2)->setSelected(true);
        emit w->ListView1->itemDoubleClicked(w->ListView1->item(2));
        // The opener is reset before the comparison, because a failing QCOMPARE returns from the
        // test at once.
        Shell::setOpener({});
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("b/same.txt"))),
                                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("link.txt")))}));
        // Removing all three items empties ListBox1 and hides the attachment list.
        for (int i = 0; i < 3; ++i)
            w->ListView1->item(i)->setSelected(true);
        w->MenuItem2Click();
        QVERIFY(!w->ListView1->isVisibleTo(w));
        QVERIFY(w->ListBox1.isEmpty());
    }

    // "Insert from Contacts": the chooser opens with its e-mail choice; OK puts the contact's name and the
    // chosen address into the recipient input only; a contact without that address gets the message;
    // Cancel changes nothing; the chooser is left closed, its choice hidden.
    void insertFromContacts_data() {
        QTest::addColumn<QString>("contact");
        // The columns define the row cases; "message" is the single prompt expected, or empty for
        // none.
        QTest::addColumn<bool>("work");   // the "Work Email:" choice instead of the one the chooser made
        QTest::addColumn<bool>("accept"); // OK, else Cancel
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("home") << "Both Addresses" << false << true << "Both Addresses <home@example.org>" << "";
        QTest::newRow("work") << "Both Addresses" << true << true << "Both Addresses <work@example.com>" << "";
        QTest::newRow("no-address") << "No Address" << false << true << ""
                                    << "The choosen contact does not have e-mail address";
        QTest::newRow("cancel") << "Both Addresses" << false << false << "" << "";
    }
    void insertFromContacts() {
        QFETCH(QString, contact);
        QFETCH(bool, work);
        QFETCH(bool, accept);
        QFETCH(QString, input);
        QFETCH(QString, message);
        // Both contacts are stored each row; only the row's contact is located in the chooser.
        ContactStore store(c());
        (void)store.insertContact(
            {{"ONOMA", "Both Addresses"}, {"EMAIL_HOME", "home@example.org"}, {"EMAIL_WORK", "work@example.com"}});
        (void)store.insertContact({{"ONOMA", "No Address"}});
        // The chooser lives on the stack and is set as the global Form9 that the editor's BitBtn1
        // uses. It is cleared before any check, since a failing check returns and the chooser is
        // then destroyed.
        TForm9 chooser;
        chooser.FormCreate();
        Form9 = &chooser;
        TForm12 *w = open(0);
        bool choiceShown = false, located = false;
        // The timer is queued before the click, so it runs while the click is still in progress.
        // It waits up to 5 s for the chooser, records GroupBox2's visibility and whether the
        // contact was located, picks the work address when asked, then presses OK only when
        // accepting and located, else Cancel.
        QTimer::singleShot(0, &chooser, [&] {
            if (QTest::qWaitFor([&] { return chooser.isVisible(); }, 5000)) {
                choiceShown = chooser.GroupBox2->isVisible();
                located = chooser.list()->locateName(contact);
                if (work)
                    QTest::mouseClick(chooser.RadioButton3, Qt::LeftButton);
            }
            QTest::mouseClick(accept && located ? chooser.BitBtn1 : chooser.BitBtn2, Qt::LeftButton);
        });
        w->BitBtn1->click();
        Form9 = nullptr;
        QVERIFY(choiceShown);
        QVERIFY(located);
        QCOMPARE(w->Edit1->text(), input);
        // The chosen address goes to the input only; no recipient is added.
        QCOMPARE(w->ListView2->count(), 0);
        QCOMPARE(m_prompts->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Afterwards the chooser is closed and its e-mail choice box hidden.
        QVERIFY(!chooser.isContactsOpen());
        QVERIFY(chooser.GroupBox2->isHidden());
    }

    // A contact created in the contact editor after the chooser was made (at start-up) is offered by the first
    // "Insert from Contacts", and its address taken.
    void insertFromContactsOffersAContactJustCreated() {
        // The chooser is made before the contact exists, as at start-up.
        TForm9 chooser;
        chooser.FormCreate();
        Form9 = &chooser;
        // The guard clears Form9 on every way out, failed checks included.
        const auto forget = qScopeGuard([] { Form9 = nullptr; });
        const QString name = QStringLiteral("Νέα Επαφή");
        {
            // Mode 0 opens the editor for a new contact. The Greek name goes through typeText
            // because keyClicks takes Latin-1 only. BitBtn1 is expected to close and delete the
            // editor, which the QPointer shows.
            QPointer<TForm3> editor(TForm3::openEditor(0));
            QVERIFY(editor);
            typeText(editor->fieldEdit(QStringLiteral("ONOMA")), name);
            QTest::keyClicks(editor->fieldEdit(QStringLiteral("EMAIL_HOME")), QStringLiteral("nea@example.gr"));
            QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
            QTRY_VERIFY(!editor);
        }
        TForm12 *w = open(0);
        QVERIFY(w);
        bool listed = false;
        QTimer::singleShot(0, &chooser, [&] {
            if (QTest::qWaitFor([&] { return chooser.isVisible(); }, 5000)) {
                // Scans the chooser's rows for the new name and clicks the centre of its first
                // cell to select it. If the name is absent, listed stays false, Cancel is pressed
                // and the check below fails.
                for (int row = 0; row < chooser.list()->recordCount() && !listed; ++row) {
                    if (chooser.list()->textAt(row, QStringLiteral("ONOMA")) != name)
                        continue;
                    listed = true;
                    QTableView *grid = chooser.dbGrid2;
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->visualRect(chooser.list()->index(row, 0)).center());
                }
            }
            QTest::mouseClick(listed ? chooser.BitBtn1 : chooser.BitBtn2, Qt::LeftButton);
        });
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QVERIFY(listed);
        QCOMPARE(w->Edit1->text(), name + QStringLiteral(" <nea@example.gr>"));
    }

    // An unreadable recent-addresses file: its error shown, no suggestions, never written over.
    void unreadableRecentAddresses() {
        const QString recent = Paths::userFile(QStringLiteral("rcntaddr.txt"));
        QVERIFY(QDir().mkpath(recent)); // a folder where the file should be: it cannot be read
        TForm12 *w = open(0);
        // Opening shows exactly one prompt, naming the file. Typing offers no entries, yet Return
        // still adds the address, and the path stays a folder, never replaced by a file.
        QCOMPARE(m_prompts->texts().size(), 1);
        QVERIFY(m_prompts->texts().first().contains(QStringLiteral("rcntaddr.txt")));
        QTest::keyClicks(w->Edit1, QStringLiteral("a@x.gr"));
        QVERIFY(!w->LB->isVisibleTo(w));
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(itemsOf(w->ListView2), QStringList{"a@x.gr"});
        QVERIFY(QFileInfo(recent).isDir());
    }

    // Closing a window whose message changed since it was opened asks what becomes of it: saved to Drafts and
    // closed, discarded and closed, or back to the window, which stays as it was.
    void closingAChangedMessageAsks_data() {
        // The choice numbers follow the order of the choices checked below: 0 Save to Drafts, 1
        // Discard, 2 Go back.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("drafts");
        QTest::newRow("save to drafts") << 0 << true << 1;
        QTest::newRow("discard") << 1 << true << 0;
        QTest::newRow("go back") << 2 << false << 0;
    }
    void closingAChangedMessageAsks() {
        QFETCH(int, choice);
        QFETCH(bool, closes);
        QFETCH(int, drafts);
        TForm12 *w = open(0, QStringLiteral("to@x.gr"));
        QPointer<TForm12> window(w);
        w->Edit2->setText(QStringLiteral("typed subject"));
        js(w, QStringLiteral("document.getElementById('document').contentDocument.body.innerHTML = "
                             "'<p>typed body</p>'"));
        // The choice is queued before close so the script has it when the question comes.
        m_prompts->choose(choice);
        w->close();
        // Waited for with QTRY, since the question may come after close() has returned.
        QTRY_VERIFY(!m_prompts->asked().isEmpty());
        const Prompts::Request asked = m_prompts->asked().first();
        QCOMPARE(asked.kind, Prompts::Kind::Choice);
        QCOMPARE(asked.text, QStringLiteral("The message has changes that are not saved. Save it to the \"Drafts\" "
                                            "folder before the window closes?"));
        QCOMPARE(asked.choices, (QStringList{"Save to Drafts", "Discard", "Go back"}));
        if (closes) {
            QTRY_VERIFY(!window);
        } else {
            // For Go back the test waits 300 ms and then finds the window still shown, with its
            // subject untouched.
            QTest::qWait(300);
            QVERIFY(window && window->isVisible());
            QCOMPARE(w->Edit2->text(), QStringLiteral("typed subject"));
        }
        // The Drafts count equals the total, so nothing else is stored. A saved draft holds the
        // subject and the body typed through the script.
        QCOMPARE(rows("FOLDER = 'Drafts'"), drafts);
        QCOMPARE(rows("1 = 1"), drafts);
        if (drafts) {
            QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT SUBJECT FROM EMAILS")).toString(),
                     QStringLiteral("typed subject"));
            QVERIFY(
                Db::scalar(c(), QStringLiteral("SELECT MSGHTMLPART FROM EMAILS")).toString().contains("typed body"));
        }
    }

    // A window whose message is as it was opened or last stored closes without a question: a new message with
    // its address, a reply as it opened, a draft just saved. A change of the body alone, in the page or in the
    // memo, is a change.
    void closingAnUnchangedMessageAsksNothing() {
        // A new message holding only the address it was opened with closes at once.
        TForm12 *fresh = open(0, QStringLiteral("to@x.gr"));
        QPointer<TForm12> window(fresh);
        fresh->close();
        QTRY_VERIFY(!window);

        const QByteArray html = "<html><head></head>\r\n<body>\r\n<p>Hello</p>\r\n</body></html>";
        // The reply's source row; the scratch page is written so the reply has a body to quote.
        const qint64 key = MailTables::insertMessage(c(), {{"MSGID", "SRC@host"},
                                                           {"SENDER", "Ann <ann@x.gr>"},
                                                           {"SUBJECT", "Hi"},
                                                           {"MSGHTMLPART", html},
                                                           {"FOLDER", "Inbox"}});
        writeAll(QDir(Paths::commonDataDir()).filePath(QStringLiteral("temp/htmlfile.htm")), html);
        const MessageSource source = MessageSource::read(c(), key);
        TForm12 *reply = open(1, {}, &source);
        window = reply;
        // Waits until the quoted text shows in the page before closing; closing then asks nothing.
        QTRY_VERIFY(js(reply, QStringLiteral("document.getElementById('document').contentDocument.body.textContent"))
                        .toString()
                        .contains(QStringLiteral("Hello")));
        reply->close();
        QTRY_VERIFY(!window);
        QCOMPARE(m_prompts->asked().size(), 0);

        TForm12 *draft = open(0, QStringLiteral("to@x.gr"));
        window = draft;
        draft->Edit2->setText(QStringLiteral("draft"));
        QVERIFY(stored(draft, &TForm12::SpeedButton7Click));
        // Counts the prompts so far, including the save notice, as the base for the checks that
        // follow.
        const qsizetype saved = m_prompts->asked().size(); // the notice of the save
        // A body-only change in the page makes close ask. With no choice queued, the window stays
        // open.
        js(draft,
           QStringLiteral("document.getElementById('document').contentDocument.body.innerHTML += '<p>more</p>'"));
        draft->close(); // the way back: nothing is queued for the question
        QTRY_COMPARE(m_prompts->asked().size(), saved + 1);
        QCOMPARE(m_prompts->asked().last().kind, Prompts::Kind::Choice);
        QVERIFY(window);
        // Once saved again, close asks nothing, adding only the save's notice. The two rows are
        // the reply's source and this draft.
        QVERIFY(stored(draft, &TForm12::SpeedButton7Click));
        draft->close();
        QTRY_VERIFY(!window);
        QCOMPARE(m_prompts->asked().size(), saved + 2); // the second save's notice, no question
        QCOMPARE(rows("1 = 1"), 2);

        // The plain-text body: the switch itself, then each edit of the memo.
        TForm12 *plain = open(0, QStringLiteral("to@x.gr"));
        window = plain;
        plain->RadioButton1->setChecked(true); // the script answers Yes
        QTRY_VERIFY_WITH_TIMEOUT(plain->Memo1->isVisible(), 10000);
        // After the switch the draft is stored. Appending to the memo makes close ask, and putting
        // the stored text back makes it close silently, so the memo's text is compared, not
        // whether it was edited.
        QVERIFY(stored(plain, &TForm12::SpeedButton7Click));
        const qsizetype plainSaved = m_prompts->asked().size();
        const QString savedText = plain->Memo1->toPlainText();
        plain->Memo1->appendPlainText(QStringLiteral("typed"));
        plain->close();
        QTRY_COMPARE(m_prompts->asked().size(), plainSaved + 1);
        QVERIFY(window);
        plain->Memo1->setPlainText(savedText); // as stored again
        plain->close();
        QTRY_VERIFY(!window);
        QCOMPARE(m_prompts->asked().size(), plainSaved + 1);
    }

    // The question as the program shows it: a box with the three buttons in the language of the moment, "Save
    // to Drafts" the default, Escape going back to the window.
    void closingQuestionBox_data() {
        QTest::addColumn<QString>("language");
        // The same box is checked in three interface languages.
        QTest::newRow("en") << "en";
        QTest::newRow("el") << "el";
        QTest::newRow("ru") << "ru";
    }
    void closingQuestionBox() {
        QFETCH(QString, language);
        // The guard puts English back on every way out.
        QVERIFY(L10n::loadLanguage(language));
        const auto english = qScopeGuard([] { L10n::resetToEnglish(); });
        // The scripted prompts are dropped and the GUI prompts installed, so a real QMessageBox
        // appears. The guard removes the handler afterwards.
        m_prompts.reset();
        GuiPrompts::install();
        const auto noBoxes = qScopeGuard([] { Prompts::setHandler({}); });
        TForm12 *w = open(0, QStringLiteral("to@x.gr"));
        QPointer<TForm12> window(w);
        // The typed subject makes the message count as changed.
        w->Edit2->setText(QStringLiteral("Θέμα"));
        QStringList captions;
        QString defaultCaption;
        QTimer poll;
        // Every 20 ms looks for a visible modal QMessageBox. Once it finds one, it stops, collects
        // the button captions and the default with '&' removed, optionally saves screenshots, and
        // presses Escape.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            for (QAbstractButton *b : box->buttons())
                captions << b->text().remove(QLatin1Char('&'));
            defaultCaption = box->defaultButton() ? box->defaultButton()->text().remove(QLatin1Char('&')) : QString();
            if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty()) {
                w->grab().save(dir + QStringLiteral("/editor_closing_") + language + QStringLiteral("_window.png"));
                box->grab().save(dir + QStringLiteral("/editor_closing_") + language + QStringLiteral(".png"));
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        poll.start(20);
        w->close();
        // Waits up to 10 s for the box to be handled, then 200 ms more; the window still shown
        // means Escape went back.
        QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive(), 10000);
        QTest::qWait(200);
        QVERIFY(window && window->isVisible());
        const QStringList expected{L10n::str(L10n::Key::form12closesavecaption),
                                   L10n::str(L10n::Key::form12closediscardcaption),
                                   L10n::str(L10n::Key::form12closebackcaption)};
        // Compared as sets, so the order the box lays out its buttons is not checked. The default
        // must be the save caption, and nothing is stored.
        QCOMPARE(QSet<QString>(captions.cbegin(), captions.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
        QCOMPARE(defaultCaption, expected.first());
        QCOMPARE(rows("1 = 1"), 0);
    }

    // The recent addresses on a full disk: the file keeps its lines, the user is told the file and the system's
    // reason, and the recipient is added all the same.
    void recentAddressesOnAFullDisk() {
        const QString recent = Paths::userFile(QStringLiteral("rcntaddr.txt"));
        // One line in the file before the disk is filled.
        writeAll(recent, "bob@x.com\r\n");
        // Only the recent addresses are written there: the database open already stays on the disk below.
        SmallFileSystem disk(Paths::userDataDir(), 32 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        QVERIFY(disk.fill());
        TForm12 *w = open(0);
        QVERIFY(w);
        w->Edit1->setText(QStringLiteral("ann@y.gr"));
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        // The exact prompt carries the file path and the system text for ENOSPC. The file keeps
        // its one line, and the recipient is added anyway.
        QCOMPARE(
            m_prompts->texts(),
            QStringList{QStringLiteral("The file \"%1\" can't be saved: %2").arg(recent, qt_error_string(ENOSPC))});
        QCOMPARE(readAll(recent), QByteArray("bob@x.com\r\n"));
        QCOMPARE(itemsOf(w->ListView2), QStringList{"ann@y.gr"});
    }

    // A source message with no body part: the reply opens without a document, its fields filled.
    void replyWithoutBody() {
        // The source has no body part, and the temp folder is removed so no scratch page exists.
        const qint64 key = MailTables::insertMessage(
            c(), {{"MSGID", "SRC@host"}, {"SENDER", "Ann <ann@x.gr>"}, {"SUBJECT", "RE:x"}, {"FOLDER", "Inbox"}});
        QDir(QDir(Paths::commonDataDir()).filePath(QStringLiteral("temp"))).removeRecursively();
        const MessageSource source = MessageSource::read(c(), key);
        // OpenMessageEditor is called directly, waiting only for page reading to end, not for the
        // local URL that open() also requires.
        TForm12 *w = TForm12::OpenMessageEditor(1, {}, &source);
        QVERIFY(w);
        QTRY_VERIFY(!EditorDocument::pageReading());
        QCOMPARE(w->Edit2->text(), QStringLiteral("RE:x"));
        QCOMPARE(itemsOf(w->ListView2), QStringList{"Ann <ann@x.gr>"});
        // No document file is written and no prompt is shown, while the subject and recipient are
        // still filled.
        QVERIFY(!QFile::exists(EditorDocument::documentPath()));
        QCOMPARE(m_prompts->texts(), QStringList{});
    }
};

int main(int argc, char **argv) {
    // QApplication is needed for the widgets; qExec runs each private slot with init and cleanup
    // around it.
    QApplication app(argc, argv);
    tst_MessageEditor test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_messageeditor.moc"
