// A message written in the editor of the real main window, sent: the editor stores it in Outgoing and starts
// the sending thread, which delivers it to an SMTP server of the test's own over SMTPS and moves it to Sent.
// What the server received is checked as it came (no Bcc header, no 8-bit header byte, no line over 998
// octets), then delivered to a Dovecot mailbox, fetched back over POP3S and read with GMime: every header, body
// and file name as typed; a reply names the answered message.
#include "accountsamples.h"
#include "dovecotpeer.h"
#include "dovecotsession.h"
#include "encodedmail.h"
#include "trustedsink.h"

#include "app/addr.h"
#include "calendar/htmleditorview.h"
#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/email.h"
#include "mail/foldertree.h"
#include "mail/mailfolders.h"
#include "mail/mailpage.h"
#include "mail/mailtables.h"
#include "mail/messagelistmodel.h"
#include "mail/sendmailmsg.h"
#include "platform/prompts.h"

#include "startupwindows.h"
#include "testdb.h"
#include "webscript.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool senderWaits() {
    auto *thread = qobject_cast<TMyThread3 *>(Form2->SendMailThread);
    return thread && thread->isSuspended() && !thread->runUnderWay();
}

// Text as the receiving side gives it back: CR LF line ends and a final CR LF.
QByteArray asReceived(const QString &text) {
    QByteArray out = text.toUtf8().replace("\n", "\r\n");
    return out.endsWith("\r\n") ? out : out + "\r\n";
}

} // namespace

class tst_EditorSend : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TrustedSmtpSink m_sink;
    DovecotPeer m_dovecot;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Prompts::Script> m_prompts;

    QString c() const { return m_db->connectionName(); }

    // Send in the window: it closes, the sending thread delivers the message and waits for its next run. The
    // server's copy; an empty one when it did not come.
    SmtpSinkPeer::Delivery sent(TForm12 *editor) {
        const qsizetype before = m_sink.deliveries().size();
        QPointer<TForm12> w(editor);
        w->SpeedButton4Click();
        if (!QTest::qWaitFor([&] { return !w && m_sink.deliveries().size() > before && senderWaits(); }, 60000))
            return {};
        return m_sink.deliveries().last();
    }

    // The message as a recipient gets it: put in the mailbox of the test's Dovecot, as the server's delivery
    // would, and fetched over POP3S; empty when the fetch failed.
    QByteArray fetchedBack(const QByteArray &delivered) {
        if (!m_dovecot.deliver(delivered))
            return {};
        TestCa::trust(m_dovecot.caFile());
        const QByteArray fetched = DovecotSession::lastMessage(m_dovecot, m_dovecot.user(), m_dovecot.password());
        TestCa::trust(m_sink.ca().caFile());
        return fetched;
    }

private slots:
    void initTestCase() {
        const QString failure = m_sink.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.error()));
        TestCa::trust(m_sink.ca().caFile());
    }

    void init() {
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        MailAccount a = peerAccount(QStringLiteral("Anna"));
        a.email = QStringLiteral("anna@example.gr");
        a.fullName = QStringLiteral("Άννα Παπαδοπούλου");
        a.senderField = QStringLiteral("FULLNAME");
        a.smtpPort = QString::number(m_sink.smtpsPort());
        a.smtpSsl = true;
        AccountStore::makeDefault(c(), storeAccount(c(), a));
        m_prompts = std::make_unique<Prompts::Script>();
    }

    void cleanup() {
        destroyStartupWindows();
        m_prompts.reset();
        m_db.reset();
    }

    // One body of each kind, each with a paragraph longer than a mail line may be.
    void typedMessageGoesOutWhole_data() {
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("body");
        QTest::newRow("Russian plain text")
            << false << QStringLiteral("Привет, Иван!\nВот документ. ") + QStringLiteral("Длинная строка. ").repeated(80);
        QTest::newRow("Greek HTML") << true
                                    << QStringLiteral("<p>Γεια σου, κόσμε!</p><p>") +
                                           QStringLiteral("Καλημέρα σας. ").repeated(80) + QStringLiteral("</p>");
    }
    void typedMessageGoesOutWhole() {
        QFETCH(bool, html);
        QFETCH(QString, body);
        const QString attached = m_dir.filePath(QStringLiteral("Έγγραφο.pdf"));
        const QByteArray pdf("%PDF-1.4\n\0\xff\xfe binary", 20);
        {
            QFile f(attached);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(pdf) == pdf.size());
        }
        const QString subject = QStringLiteral("Καλημέρα σας, ένα θέμα με «εισαγωγικά»");

        createStartupWindows();
        Form2->MenuItem24Click();
        TForm12 *w = loadedMessageEditor();
        QVERIFY(w);
        const QList<std::pair<QPushButton *, QString>> recipients{
            {w->BitBtn4, QStringLiteral("Иван Петров <ivan@example.ru>")},
            {w->BitBtn3, QStringLiteral("\"Smith, John\" <john@example.com>")},
            {w->BitBtn5, QStringLiteral("hidden@example.net")}};
        for (const auto &[add, address] : recipients) {
            w->Edit1->setText(address);
            add->click();
        }
        w->Edit2->setText(subject);
        w->askFilesToAttach = [attached] { return QStringList{attached}; };
        w->SpeedButton3Click();
        if (html) {
            const QString set = QStringLiteral("document.getElementById('document').contentDocument.body.innerHTML = ");
            runScriptAndWait(*w->GeckoBrowser1, set + QStringLiteral("'") + body + QStringLiteral("'"));
        } else {
            m_prompts->answer(true);
            w->RadioButton1->setChecked(true);
            QTRY_VERIFY_WITH_TIMEOUT(w->Memo1->isVisible(), 10000);
            w->Memo1->setPlainText(body);
        }
        const SmtpSinkPeer::Delivery delivery = sent(w);
        QVERIFY(!delivery.message.isEmpty());
        QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT FOLDER FROM EMAILS")).toString(),
                 MailFolders::fixedName(MailFolders::Sent));
        QCOMPARE(delivery.from, QStringLiteral("anna@example.gr"));
        QCOMPARE(delivery.to, (QStringList{"ivan@example.ru", "john@example.com", "hidden@example.net"}));
        const QByteArray raw = delivery.message;
        QCOMPARE(formFault(raw), QString());
        QVERIFY(headerValue(raw, "Bcc").isEmpty());
        QVERIFY(!raw.contains("hidden@example.net"));
        // The parts' headers are 7-bit too (the file's name among them).
        for (const QByteArray &line : raw.split('\n'))
            if (line.startsWith("Content-"))
                QVERIFY2(std::all_of(line.cbegin(), line.cend(), [](char ch) { return uchar(ch) < 0x80; }),
                         line.constData());

        const QByteArray fetched = fetchedBack(raw);
        QVERIFY(!fetched.isEmpty());
        const ReceivedMessage back = readBack(fetched, m_dir.filePath(QStringLiteral("sent.eml")));
        QVERIFY(back.built);
        QCOMPARE(back.subject, subject);
        QCOMPARE(back.sender, QStringLiteral("Άννα Παπαδοπούλου <anna@example.gr>"));
        QCOMPARE(back.to, QStringLiteral("Иван Петров <ivan@example.ru>"));
        QCOMPARE(back.cc, QStringLiteral("\"Smith, John\" <john@example.com>"));
        if (html) {
            QVERIFY(back.text.isEmpty());
            QVERIFY2(QString::fromUtf8(back.html).contains(body), back.html.constData());
        } else {
            QCOMPARE(back.text, asReceived(body));
            QVERIFY(back.html.isEmpty());
        }
        QCOMPARE(back.files.size(), 1);
        QCOMPARE(back.files.first().name, QStringLiteral("Έγγραφο.pdf"));
        QCOMPARE(back.files.first().content, pdf);
    }

    // A reply from the message list: its In-Reply-To names the answered message in angle brackets, as its own
    // Message-ID does, and the answered text goes along quoted.
    void replyKeepsItsReference() {
        const qint64 aa = Db::scalar(c(), QStringLiteral("SELECT AA FROM MAILACCOUNTS")).toLongLong();
        (void)MailTables::insertMessage(c(), {{"ACC_AA", aa},
                                              {"MSGID", "src1@x.gr"},
                                              {"SENDER", "Ann <ann@x.gr>"},
                                              {"TO_RCVRS", "anna@example.gr\r\n"},
                                              {"SUBJECT", "Offer"},
                                              {"MSGHTMLPART", "<html><body><p>Hello from Ann</p></body></html>"},
                                              {"ISREAD", "1"},
                                              {"FOLDER", "Inbox"},
                                              {"IMEROM", QDateTime(QDate(2024, 12, 15), QTime(17, 28))}});
        createStartupWindows();
        MailPage *page = Form2->mailPage;
        page->TreeView1->setCurrentItem(FolderTree::findNode(page->TreeView1, QStringLiteral("Inbox")));
        QTRY_COMPARE(page->messages->rowCount(), 1);
        page->focusWithoutShowing(0);
        Form2->OpenMessageEditor(1);
        TForm12 *w = loadedMessageEditor();
        QVERIFY(w);

        const SmtpSinkPeer::Delivery delivery = sent(w);
        QCOMPARE(delivery.to, QStringList{"ann@x.gr"});
        const QByteArray raw = delivery.message;
        QCOMPARE(formFault(raw), QString());
        QCOMPARE(headerValue(raw, "In-Reply-To"), QByteArray("<src1@x.gr>"));
        const QByteArray id = headerValue(raw, "Message-ID");
        QVERIFY2(id.startsWith('<') && id.endsWith('>') && id.contains('@'), id.constData());
        const QByteArray fetched = fetchedBack(raw);
        QVERIFY(!fetched.isEmpty());
        const ReceivedMessage back = readBack(fetched, m_dir.filePath(QStringLiteral("reply.eml")));
        QCOMPARE(back.subject, QStringLiteral("RE: Offer"));
        QCOMPARE(back.inReplyTo, QStringLiteral("<src1@x.gr>"));
        QVERIFY2(back.html.contains("Hello from Ann"), back.html.constData());
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    tst_EditorSend test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_editorsend.moc"
