// The message editor opened from the real main window's e-mail page over a real database: a received message
// in the Inbox answered and forwarded from the list, the focused message written out first, so that the editor
// opens with its body quoted, its date in the short-date long-time form, its sender in the shown message's
// charset, its files under the preview's names; the list keeps its focus, and a draft saved while the Drafts
// folder is chosen shows in the list.
#include "accountsamples.h"
#include "app/addr.h"
#include "calendar/editordocument.h"
#include "calendar/htmleditorview.h"
#include "data/maindata.h"
#include "mail/accountstore.h"
#include "mail/email.h"
#include "mail/foldertree.h"
#include "mail/mailpage.h"
#include "mail/mailtables.h"
#include "mail/messagelistmodel.h"
#include "mail/mimewalk.h"
#include "mail/previewfiles.h"
#include "mail/receivedstore.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include "startupwindows.h"
#include "testdb.h"
#include "webscript.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

const QByteArray receivedMessage = "From: =?UTF-8?Q?=CE=86=CE=BD=CE=BD=CE=B1?= <ann@x.gr>\r\n"
                                   "To: Home User <home@example.gr>, bob@x.gr\r\n"
                                   "Subject: Offer <now>\r\n"
                                   "Date: Sun, 15 Dec 2024 17:28:00 +0000\r\n"
                                   "Message-ID: <src1@x.gr>\r\n"
                                   "MIME-Version: 1.0\r\n"
                                   "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                                   "\r\n"
                                   "--b\r\n"
                                   "Content-Type: text/html; charset=utf-8\r\n"
                                   "\r\n"
                                   "<html><head><title>t</title></head><body><p>Hello from Ann</p></body></html>\r\n"
                                   "--b\r\n"
                                   "Content-Type: application/pdf; name=\"tmp\"\r\n"
                                   "Content-Disposition: attachment; filename=\"tmp\"\r\n"
                                   "\r\n"
                                   "PDF of the offer\r\n"
                                   "--b--\r\n";

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList itemsOf(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QString frameText(TForm12 *w) {
    return runScriptAndWait(*w->GeckoBrowser1,
                            QStringLiteral("document.getElementById('document').contentDocument.body.textContent"))
        .toString();
}

} // namespace

class tst_MailReply : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Prompts::Script> m_prompts;
    qint64 m_account = 0;

    QString c() const { return m_db->connectionName(); }
    MailPage *page() const { return Form2->mailPage; }

    // The message as the receiving thread stores it.
    qint64 receive(const QByteArray &raw) {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("m.eml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size())
            qFatal("cannot write the message");
        file.close();
        MimeWalker walker(QStringLiteral("en"));
        const ReceivedMessage message = walker.read(file.fileName());
        ReceivedStore::StoreBatch batch(c());
        (void)batch.add(*AccountStore::read(c(), m_account), QStringLiteral("u1"), message, raw.size());
        batch.commit();
        return Db::scalar(c(), QStringLiteral("SELECT MAX(MSGAA) FROM EMAILS")).toLongLong();
    }

    void chooseFolder(const QString &name) {
        page()->TreeView1->setCurrentItem(FolderTree::findNode(page()->TreeView1, name));
        QTRY_VERIFY(page()->messages->rowCount() > 0 || name != QStringLiteral("Inbox"));
    }

    // The editor that the main window's command opened, its page loaded.
    TForm12 *openFromList(int mode) {
        Form2->OpenMessageEditor(mode);
        return loadedMessageEditor();
    }

private slots:
    void init() {
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        MailAccount a = completeAccount(QStringLiteral("Home"));
        a.email = QStringLiteral("home@example.gr");
        a.fullName = QStringLiteral("Home User");
        a.senderField = QStringLiteral("FULLNAME");
        m_account = storeAccount(c(), a);
        AccountStore::makeDefault(c(), m_account);
        m_prompts = std::make_unique<Prompts::Script>();
    }
    void cleanup() {
        destroyStartupWindows();
        Shell::setOpener({});
        m_prompts.reset();
        m_db.reset();
    }

    // Reply to all from the list: the focused message is written out and quoted with its body, its sender,
    // its recipients less the account's own address; the list keeps the focus on that message.
    void replyFromTheList() {
        const qint64 key = receive(receivedMessage);
        createStartupWindows();
        chooseFolder(QStringLiteral("Inbox"));
        page()->focusWithoutShowing(0);
        QFile::remove(PreviewFiles::htmlPagePath()); // nothing shown yet: the command writes it

        TForm12 *w = openFromList(2);
        QVERIFY(w);
        QCOMPARE(w->Edit2->text(), QStringLiteral("RE: Offer <now>"));
        QCOMPARE(w->Label7->text(), QString::number(key));
        QCOMPARE(w->Label9->text(), QStringLiteral("src1@x.gr"));
        QCOMPARE(itemsOf(w->ListView2), (QStringList{QStringLiteral("Άννα <ann@x.gr>"), QStringLiteral("bob@x.gr")}));
        QVERIFY(w->ListView1->count() == 0); // a reply takes no attached files

        const QByteArray document = readAll(EditorDocument::documentPath());
        QVERIFY(document.contains("<p>Hello from Ann</p>"));
        QVERIFY(document.contains("From: </span>" + QStringLiteral("Άννα &lt;ann@x.gr&gt;").toUtf8()));
        const QDateTime received = Db::scalar(c(), QStringLiteral("SELECT IMEROM FROM EMAILS")).toDateTime();
        QVERIFY(document.contains("Sent: </span>" + Dates::formatShortDateLongTime(received).toUtf8() + "<br>"));
        QTRY_VERIFY_WITH_TIMEOUT(frameText(w).contains(QStringLiteral("Hello from Ann")), 10000);
        QVERIFY(frameText(w).contains(QStringLiteral("Subject: Offer <now>")));

        QCOMPARE(page()->focusedRow(), 0);
        QCOMPARE(page()->Label36->text(), QString::number(key));
    }

    // Forward from the list: the attached file is listed under the preview's scratch name (a name the
    // preview keeps for itself gets "_"), opens with the stored content, and is stored with it in the draft,
    // which the list shows when Drafts is the chosen folder.
    void forwardFromTheListAndSave() {
        const qint64 key = receive(receivedMessage);
        createStartupWindows();
        chooseFolder(QStringLiteral("Inbox"));
        page()->focusWithoutShowing(0);

        TForm12 *w = openFromList(3);
        QVERIFY(w);
        QCOMPARE(w->Edit2->text(), QStringLiteral("FW: Offer <now>"));
        QCOMPARE(itemsOf(w->ListView1), QStringList{QStringLiteral("_tmp")});
        QCOMPARE(w->ListBox1, QStringList{PreviewFiles::attachmentsFolder() + QStringLiteral("/_tmp")});
        QCOMPARE(readAll(w->ListBox1.first()), QByteArray("PDF of the offer"));

        QList<QUrl> opened;
        Shell::setOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        w->ListView1->item(0)->setSelected(true);
        w->MenuItem1Click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(readAll(opened.first().toLocalFile()), QByteArray("PDF of the offer"));

        chooseFolder(QStringLiteral("Drafts"));
        QCOMPARE(page()->messages->rowCount(), 0);
        w->Edit1->setText(QStringLiteral("carol@x.gr"));
        w->BitBtn4->click();
        w->SpeedButton7Click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isStoring(), 20000);
        QCOMPARE(page()->messages->rowCount(), 1);
        QCOMPARE(page()->messages->entry(0).Subject, QStringLiteral("FW: Offer <now>"));
        QCOMPARE(page()->focusedRow(), 0);
        const qint64 draft = w->Label7->text().toLongLong();
        QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT FILECONTENT FROM ATTACHMENTS WHERE MSGAA = :K"), {{"K", draft}})
                     .toByteArray(),
                 QByteArray("PDF of the offer"));
        QVERIFY(draft != key);
    }

    // A message whose page is in another charset (stored without a byte-order mark): the quoted sender is
    // written in that charset, as the preview's charset label says.
    void senderInTheShownCharset() {
        const QByteArray page1253 = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                    "charset=windows-1253\"></head>\r\n<body>\r\n<p>Hello</p>\r\n</body></html>";
        MailTables::insertMessage(c(), {{"ACC_AA", m_account},
                                        {"MSGID", "old@x.gr"},
                                        {"SENDER", "Άννα <ann@x.gr>"},
                                        {"TO_RCVRS", "home@example.gr\r\n"},
                                        {"SUBJECT", "Παλιό"},
                                        {"MSGHTMLPART", page1253},
                                        {"ISREAD", "0"},
                                        {"FOLDER", "Inbox"},
                                        {"IMEROM", QDateTime(QDate(2024, 12, 15), QTime(0, 0))}});
        createStartupWindows();
        chooseFolder(QStringLiteral("Inbox"));
        page()->focusWithoutShowing(0);

        TForm12 *w = openFromList(1);
        QVERIFY(w);
        QCOMPARE(page()->Label37->text(), QStringLiteral("WINDOWS-1253"));
        const QByteArray document = readAll(EditorDocument::documentPath());
        QVERIFY(document.contains("<p>Hello</p>"));
        QVERIFY(document.contains("From: </span>\xA2\xED\xED\xE1 &lt;ann@x.gr&gt;<br>"));
        // Midnight: the date alone.
        QVERIFY(document.contains("Sent: </span>" + Dates::formatShortDate(QDate(2024, 12, 15)).toUtf8() + "<br>"));
    }

    // Nothing focused in the list: no window.
    void nothingFocused() {
        createStartupWindows();
        chooseFolder(QStringLiteral("Drafts"));
        Form2->OpenMessageEditor(1);
        QVERIFY(openMessageEditors().isEmpty());
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    tst_MailReply test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mailreply.moc"
