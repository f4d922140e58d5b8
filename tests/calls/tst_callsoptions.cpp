// The calls options dialog offscreen over a fake main window on a real database: the fields loaded from
// prepared settings files, the enabled states, the presets, OK with and without the listener at start-up, the
// notice's account copied from a mail account, the checks of OK, and a modem chosen from a fake list.

#include "accountsamples.h"
#include "app/localization.h"
#include "calls/callsoptions.h"
#include "calls/modemlist.h"
#include "data/maindata.h"
#include "fakemainwindow.h"
#include "mail/accountstore.h"
#include "platform/appsettings.h"
#include "platform/prompts.h"
#include "platform/secrets.h"
#include "platform/threads.h"
#include "testdb.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

using Key = SettingsKeys::Key;

// Stands in for the system's modem list: ports() returns a copy of whatever the test has put in
// list at the moment the dialog asks. A test can therefore fill the list, let the dialog read it,
// and then change the list to see whether the dialog asks again.
class FakeModems : public ModemEnumerator {
public:
    QList<ModemPort> list;
    QList<ModemPort> ports() const override { return list; }
};

// A worker that runs until it is told to end, standing in for the listener that holds the port.
class HoldingThread : public TThreadBase {
public:
    // The worker is stopped and waited for here, so a listener that a failing test leaves running
    // ends before its object goes.
    ~HoldingThread() override { stopAndWait(); }

protected:
    // The loop body is empty. The thread only wakes between short sleeps to see whether it has
    // been told to end, so a stop request ends it within one sleep.
    void Execute() override {
        while (sleepUnlessTerminated(20)) {
        }
    }
};

// Returns the settings file's raw bytes, or an empty array when the file cannot be opened, as
// after QFile::remove. Tests compare these bytes before and after OK to show that nothing was
// written, and search them for a password in plain text.
QByteArray fileBytes() {
    QFile f(AppSettings::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test starts from what init builds: a fresh database, a fake main window on it, a prompt
// script that collects the dialog's messages, and the dialog itself. cleanup tears all of these
// down again.
class TestCallsOptions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsTheSettings();
    void missingStartKeyShowsTicked();
    void enabledStates_data();
    void enabledStates();
    void presetClickedTwice();
    void okUnticked();
    void okTicked();
    void badNoticeFields_data();
    void badNoticeFields();
    void noticesOffSkipsTheChecks();
    void existingAccountCopied();
    void accountPortNoNumber();
    void modemChosen();
    void modemTyped();
    void translated();
    void screenshot();

private:
    void writeSettings(const QList<QPair<Key, QString>> &values);
    void open();
    void fillValidNotice();
    void clickOk();

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FakeMainWindow> m_main;
    std::unique_ptr<TForm19> m_form;
    // Gathers every prompt the dialog raises. Tests read them through asked() and texts() to count
    // the messages and match their wording.
    std::unique_ptr<Prompts::Script> m_prompts;
    // A member of the test object, so it outlives m_form, which is given its address in init.
    FakeModems m_modems;
    // These three are filled by the restartProgram hook set in init. A value of -1 in the last two
    // means the hook never ran in this test.
    int m_restarts = 0;
    int m_runningAtRestart = -1;
    int m_exitStateAtRestart = -1;
};

// modemChosen leaves the global exit state changed, so it is reset first. The database comes
// before the main window that opens its path, and FormCreate comes before the enumerator and the
// hook are attached.
void TestCallsOptions::init() {
    AppExitState = 0;
    m_db = std::make_unique<TestDb>();
    m_main = std::make_unique<FakeMainWindow>(m_db->path());
    m_prompts = std::make_unique<Prompts::Script>();
    m_form = std::make_unique<TForm19>();
    m_form->FormCreate();
    m_form->setModemEnumerator(&m_modems);
    m_restarts = 0;
    m_runningAtRestart = -1;
    // The dialog's restart is replaced, so choosing a modem does not restart the test process. The
    // hook counts the calls and records how many threads were running, and the exit state, at the
    // moment of the restart.
    m_form->restartProgram = [this] {
        ++m_restarts;
        m_runningAtRestart = Threads::runningCount();
        m_exitStateAtRestart = AppExitState.load();
    };
}

// Tears down in the reverse order of init, then resets the global exit state for the next test.
void TestCallsOptions::cleanup() {
    m_form.reset();
    m_prompts.reset();
    m_main.reset();
    m_db.reset();
    AppExitState = 0;
}

// Writes the keys straight into the settings file before the dialog opens, so what the dialog
// shows comes only from its own loading.
void TestCallsOptions::writeSettings(const QList<QPair<Key, QString>> &values) {
    AppSettings settings;
    for (const auto &[key, value] : values)
        QVERIFY(settings.setValue(key, value));
}

// As MenuItem57 opens it.
void TestCallsOptions::open() {
    m_form->loadSettings();
    m_form->show();
}

// Ticks notices and fills From, server, port and To with values that pass OK's checks. Tests then
// spoil a single field, or replace one, to isolate a single check.
void TestCallsOptions::fillValidNotice() {
    m_form->CheckBox3->setChecked(true);
    m_form->Edit1->setText(QStringLiteral("calls@melvaro.test"));
    m_form->Edit2->setText(QStringLiteral("smtp.melvaro.test"));
    m_form->Edit3->setText(QStringLiteral("587"));
    m_form->Edit6->setText(QStringLiteral("owner@home.test"));
}

// A real mouse click, so the button's clicked signal runs as it would for a user.
void TestCallsOptions::clickOk() {
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
}

void TestCallsOptions::loadsTheSettings() {
    writeSettings({{SettingsKeys::CID_STARTUP, "1"},
                   {SettingsKeys::OPEN_OUTLOOK_CONTACT, "1"},
                   {SettingsKeys::DOCALLSNOTIF, "1"},
                   {SettingsKeys::MODEMDESC, "USB Modem"},
                   {SettingsKeys::MODEMPORT, "ttyACM0"},
                   {SettingsKeys::MODEM_CID_AT, "AT+VCID=1\\nAT\\\\N3"},
                   {SettingsKeys::EMAIL, "calls@melvaro.test"},
                   {SettingsKeys::SMTP_SRVR, "smtp.melvaro.test"},
                   {SettingsKeys::SMTPPORT, "465"},
                   {SettingsKeys::SMTP_SSL, "1"},
                   {SettingsKeys::SMTP_USRNAME, "alice"},
                   {SettingsKeys::NOTIF_TO, "a@x.test, \"B, C\" <b@y.test>"},
                   {SettingsKeys::NOTIF_SUBJ, "Call"}});
    // Stored as a secret, so loading has to turn it back into plain text. The non-ASCII letter
    // checks that the text round-trips intact.
    QVERIFY(AppSettings().setSecret(SettingsKeys::SMTP_PASSWRD, QStringLiteral("pässword")));
    open();
    QVERIFY(m_form->CheckBox4->isChecked());
    QVERIFY(m_form->CheckBox9->isChecked());
    // There is no directory to look in: the stored choice shows, disabled, with the reason as its tip.
    QVERIFY(!m_form->CheckBox9->isEnabled());
    QCOMPARE(m_form->CheckBox9->toolTip(), QStringLiteral("There is no MS-Outlook address book on this computer."));
    QVERIFY(m_form->CheckBox3->isChecked());
    // The modem box joins the stored description and port as "<description> on <port>".
    QCOMPARE(m_form->ComboBox1->currentText(), QStringLiteral("USB Modem on ttyACM0"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("AT+VCID=1\nAT\\N3"));
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("calls@melvaro.test"));
    QCOMPARE(m_form->Edit2->text(), QStringLiteral("smtp.melvaro.test"));
    QCOMPARE(m_form->Edit3->text(), QStringLiteral("465"));
    QVERIFY(m_form->CheckBox1->isChecked());
    QCOMPARE(m_form->Edit4->text(), QStringLiteral("alice"));
    QCOMPARE(m_form->Edit5->text(), QStringLiteral("pässword"));
    QCOMPARE(m_form->Edit5->echoMode(), QLineEdit::Password);
    // A To list whose quoted display name holds a comma comes back whole, not split at that comma.
    QCOMPARE(m_form->Edit6->text(), QStringLiteral("a@x.test, \"B, C\" <b@y.test>"));
    QCOMPARE(m_form->Edit7->text(), QStringLiteral("Call"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Melvaro - Calls options"));
    // The preset list is fixed and does not come from the settings.
    QCOMPARE(m_form->ListBox1->count(), 2);
    QCOMPARE(m_form->ListBox1->item(0)->text(), QStringLiteral("AT#CID=1"));
    QCOMPARE(m_form->ListBox1->item(1)->text(), QStringLiteral("AT+VCID=1"));

    // Loaded afresh at every opening: what the last opening showed does not stay.
    m_form->close();
    // With the file removed, every field that was filled must come back empty. This shows that
    // loadSettings clears the fields instead of keeping the last opening's values.
    QFile::remove(AppSettings::filePath());
    open();
    QCOMPARE(m_form->ComboBox1->currentText(), QString());
    QCOMPARE(m_form->Memo1->toPlainText(), QString());
    QCOMPARE(m_form->Edit5->text(), QString());
    QCOMPARE(m_form->Edit7->text(), QString());
    QVERIFY(!m_form->CheckBox3->isChecked());
}

// With no settings at all, an absent start-up key reads as ticked, so the modem group and the
// notices tab start enabled.
void TestCallsOptions::missingStartKeyShowsTicked() {
    open();
    QVERIFY(m_form->CheckBox4->isChecked());
    QVERIFY(m_form->GroupBox2->isEnabled());
    QVERIFY(m_form->TabSheet2->isEnabled());
}

// The states follow the loaded values even where a box keeps the value it had (and so says nothing), and
// follow every later click.
void TestCallsOptions::enabledStates_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("notices");
    QTest::newRow("start-off-notices-off") << "0" << "0";
    QTest::newRow("start-on-notices-on") << "1" << "1";
    QTest::newRow("start-off-notices-on") << "0" << "1";
}

// For example, in the row start "0" and notices "1": on is false, so GroupBox2 and the tab are
// disabled and GroupBox1 is disabled too. isEnabledTo(TabSheet2) still reports GroupBox1 as
// enabled, because that call looks only at the box's own state below the tab.
void TestCallsOptions::enabledStates() {
    QFETCH(QString, start);
    QFETCH(QString, notices);
    writeSettings({{SettingsKeys::CID_STARTUP, start}, {SettingsKeys::DOCALLSNOTIF, notices}});
    open();
    const bool on = start == "1";
    QCOMPARE(m_form->GroupBox2->isEnabled(), on);
    QCOMPARE(m_form->TabSheet2->isEnabled(), on);
    QCOMPARE(m_form->GroupBox1->isEnabled(), on && notices == "1");
    QCOMPARE(m_form->GroupBox1->isEnabledTo(m_form->TabSheet2), notices == "1");

    // click() toggles the start-up box, so each dependent state flips from the loaded one.
    m_form->CheckBox4->click();
    QCOMPARE(m_form->GroupBox2->isEnabled(), !on);
    QCOMPARE(m_form->TabSheet2->isEnabled(), !on);
    // The tab may be disabled now: its boxes are set as the program sets them, not clicked.
    m_form->CheckBox3->setChecked(!m_form->CheckBox3->isChecked());
    // Toggling notices flips GroupBox1's own state, whether or not the tab above it is disabled.
    QCOMPARE(m_form->GroupBox1->isEnabledTo(m_form->TabSheet2), notices != "1");
    // The account box follows CheckBox2 alone, within GroupBox1.
    m_form->CheckBox2->setChecked(true);
    QVERIFY(m_form->ComboBox2->isEnabledTo(m_form->GroupBox1));
    m_form->CheckBox2->setChecked(false);
    QVERIFY(!m_form->ComboBox2->isEnabledTo(m_form->GroupBox1));
}

// A preset click appends its command as a new line and does not replace the memo's text, so two
// clicks on the same row give that line twice. The row's rectangle is taken again before each
// click.
void TestCallsOptions::presetClickedTwice() {
    open();
    for (int i = 0; i < 2; ++i) {
        const QRect cell = m_form->ListBox1->visualItemRect(m_form->ListBox1->item(0));
        QTest::mouseClick(m_form->ListBox1->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("AT#CID=1\nAT#CID=1"));
}

// Unticked, OK stores only CID_STARTUP "0": what was typed elsewhere is lost, the file keeps the rest.
void TestCallsOptions::okUnticked() {
    writeSettings({{SettingsKeys::MODEM_CID_AT, "AT+VCID=1"}, {SettingsKeys::EMAIL, "old@x.test"}});
    open();
    // Set, not clicked, so start-up is off before the other fields are changed.
    m_form->CheckBox4->setChecked(false);
    m_form->Memo1->setPlainText(QStringLiteral("AT#CID=1"));
    m_form->Edit1->setText(QStringLiteral("Melvaro"));
    clickOk();
    QVERIFY(!m_form->isVisible());
    AppSettings settings;
    QCOMPARE(settings.value(SettingsKeys::CID_STARTUP), QStringLiteral("0"));
    QCOMPARE(settings.value(SettingsKeys::MODEM_CID_AT), QStringLiteral("AT+VCID=1"));
    QCOMPARE(settings.value(SettingsKeys::EMAIL), QStringLiteral("old@x.test"));
    // DOCALLSNOTIF was never written, although the form still holds a notice setting.
    QVERIFY(!settings.has(SettingsKeys::DOCALLSNOTIF));
    // No prompt is raised, although Edit1 holds a From that OK would reject with notices on (row
    // from-default of badNoticeFields).
    QVERIFY(m_prompts->asked().isEmpty());
}

// Ticked, OK stores every field: the commands one a line (empty lines dropped), a To with a comma as it
// stands, the password protected and read back plain at the next opening.
void TestCallsOptions::okTicked() {
    open();
    // For example, "AT+VCID=1\n\n  AT#CID=1  \n" is stored as AT+VCID=1\nAT#CID=1: the blank line
    // is dropped, the surrounding spaces are trimmed, and the lines are joined by an escaped \n.
    m_form->Memo1->setPlainText(QStringLiteral("AT+VCID=1\n\n  AT#CID=1  \n"));
    m_form->CheckBox9->setChecked(true);
    fillValidNotice();
    m_form->Edit6->setText(QStringLiteral("owner@home.test, \"Office, Athens\" <office@work.test>"));
    m_form->Edit4->setText(QStringLiteral("alice"));
    m_form->Edit5->setText(QStringLiteral("s3cret=,;"));
    m_form->Edit7->setText(QStringLiteral("Κλήση"));
    m_form->CheckBox1->setChecked(true);
    clickOk();
    // On failure the message lists every prompt text, showing which check kept the dialog open.
    QVERIFY2(!m_form->isVisible(), qPrintable(m_prompts->texts().join('|')));

    AppSettings settings;
    QCOMPARE(settings.value(SettingsKeys::CID_STARTUP), QStringLiteral("1"));
    QCOMPARE(settings.value(SettingsKeys::MODEM_CID_AT), QStringLiteral("AT+VCID=1\\nAT#CID=1"));
    QCOMPARE(settings.value(SettingsKeys::OPEN_OUTLOOK_CONTACT), QStringLiteral("1"));
    QCOMPARE(settings.value(SettingsKeys::DOCALLSNOTIF), QStringLiteral("1"));
    QCOMPARE(settings.value(SettingsKeys::EMAIL), QStringLiteral("calls@melvaro.test"));
    QCOMPARE(settings.value(SettingsKeys::SMTP_SRVR), QStringLiteral("smtp.melvaro.test"));
    QCOMPARE(settings.value(SettingsKeys::SMTPPORT), QStringLiteral("587"));
    QCOMPARE(settings.value(SettingsKeys::SMTP_SSL), QStringLiteral("1"));
    QCOMPARE(settings.value(SettingsKeys::SMTP_USRNAME), QStringLiteral("alice"));
    QCOMPARE(settings.value(SettingsKeys::NOTIF_TO), QStringLiteral("owner@home.test, \"Office, Athens\" <office@work.test>"));
    QCOMPARE(settings.value(SettingsKeys::NOTIF_SUBJ), QStringLiteral("Κλήση"));
    const QString stored = settings.value(SettingsKeys::SMTP_PASSWRD);
    // The stored value carries the protected form, and the raw file bytes do not contain the typed
    // word.
    QVERIFY(Secrets::isProtected(stored));
    QVERIFY(!fileBytes().contains("s3cret"));
    QString plain;
    QVERIFY(settings.secret(SettingsKeys::SMTP_PASSWRD, &plain));
    QCOMPARE(plain, QStringLiteral("s3cret=,;"));
    // The modem is chosen in its own box, never by OK.
    QVERIFY(!settings.has(SettingsKeys::MODEMPORT));

    // Opening again reads the secret back into plain text and splits the commands into lines.
    open();
    QCOMPARE(m_form->Edit5->text(), QStringLiteral("s3cret=,;"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("AT+VCID=1\nAT#CID=1"));
    // Stored again unchanged: protected once, not twice.
    clickOk();
    QString again;
    QVERIFY(AppSettings().secret(SettingsKeys::SMTP_PASSWRD, &again));
    QCOMPARE(again, QStringLiteral("s3cret=,;"));
}

// With notices on, OK checks the account first: the failing field is named, the dialog stays, the file is
// untouched.
void TestCallsOptions::badNoticeFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");
    // A From that is not an address fails the same way as an empty one.
    QTest::newRow("from-default") << "Edit1" << "Melvaro" << "\"From:\"";
    QTest::newRow("from-empty") << "Edit1" << "" << "\"From:\"";
    QTest::newRow("to-empty") << "Edit6" << "" << "\"To:\"";
    // One bad entry in a comma-separated To fails the whole field.
    QTest::newRow("to-one-bad") << "Edit6" << "a@x.test, nobody" << "\"To:\"";
    QTest::newRow("server-empty") << "Edit2" << "" << "\"SMTP server:\"";
    QTest::newRow("port-text") << "Edit3" << "smtp" << "\"SMTP Port:\"";
    // 65536 is one above the largest TCP port number.
    QTest::newRow("port-too-large") << "Edit3" << "65536" << "\"SMTP Port:\"";
}

void TestCallsOptions::badNoticeFields() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, named);
    writeSettings({{SettingsKeys::EMAIL, "old@x.test"}});
    const QByteArray before = fileBytes();
    open();
    fillValidNotice();
    // The field is found by its object name from the data row, so each row spoils just one line
    // edit after fillValidNotice.
    m_form->findChild<QLineEdit *>(field)->setText(value);
    clickOk();
    QVERIFY(m_form->isVisible());
    // Exactly one message, which begins with the failing field's quoted label. The file's bytes
    // are unchanged, and the notices tab is made current.
    QCOMPARE(m_prompts->asked().size(), 1);
    QVERIFY2(m_prompts->texts().value(0).startsWith(named), qPrintable(m_prompts->texts().value(0)));
    QCOMPARE(fileBytes(), before);
    QCOMPARE(m_form->PageControl1->currentWidget(), m_form->TabSheet2);
}

// With notices unticked, none of OK's notice checks run: a From that would otherwise be rejected
// is stored as typed, with no prompt.
void TestCallsOptions::noticesOffSkipsTheChecks() {
    open();
    m_form->CheckBox3->setChecked(false);
    m_form->Edit1->setText(QStringLiteral("Melvaro"));
    clickOk();
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_prompts->asked().isEmpty());
    QCOMPARE(AppSettings().value(SettingsKeys::EMAIL), QStringLiteral("Melvaro"));
}

// The account names in key order; choosing one copies its sending fields (the password plain) and leaves
// the main window's current account where it was.
void TestCallsOptions::existingAccountCopied() {
    const QString c = m_db->connectionName();
    storeAccount(c, completeAccount(QStringLiteral("Home")));
    MailAccount second = completeAccount(QStringLiteral("Work"));
    second.email = QStringLiteral("me@work.test");
    second.smtpServer = QStringLiteral("smtp.work.test");
    // A leading zero in the account's port is dropped when it is copied: "0465" shows as "465".
    second.smtpPort = QStringLiteral("0465");
    second.smtpSsl = true;
    second.smtpUser = QStringLiteral("me");
    second.smtpPassword = QStringLiteral("w0rk");
    storeAccount(c, second);
    // Records the main window's current account row before the copy, to show that choosing an
    // account in the dialog does not move that row.
    Dataset &accounts = m_main->data().MAILACCOUNTS;
    accounts.open();
    accounts.first();
    const qint64 current = accounts.asInt(QStringLiteral("AA"));

    open();
    fillValidNotice();
    // Ticking CheckBox2 fills ComboBox2 with the stored accounts.
    m_form->CheckBox2->click();
    QCOMPARE(m_form->ComboBox2->count(), 2);
    QCOMPARE(m_form->ComboBox2->itemText(0), QStringLiteral("Home"));
    QCOMPARE(m_form->ComboBox2->itemText(1), QStringLiteral("Work"));
    m_form->ComboBox2->setCurrentIndex(1);
    // setCurrentIndex does not emit QComboBox::activated, which Qt raises only for a user's
    // choice, so the signal is emitted by hand.
    emit m_form->ComboBox2->activated(1);

    QCOMPARE(m_form->Edit1->text(), QStringLiteral("me@work.test"));
    QCOMPARE(m_form->Edit2->text(), QStringLiteral("smtp.work.test"));
    QCOMPARE(m_form->Edit3->text(), QStringLiteral("465"));
    QVERIFY(m_form->CheckBox1->isChecked());
    QCOMPARE(m_form->Edit4->text(), QStringLiteral("me"));
    QCOMPARE(m_form->Edit5->text(), QStringLiteral("w0rk"));
    // To and Subject are the notice's own.
    QCOMPARE(m_form->Edit6->text(), QStringLiteral("owner@home.test"));
    QCOMPARE(accounts.asInt(QStringLiteral("AA")), current);
    // Nothing is stored before OK.
    QVERIFY(!AppSettings().has(SettingsKeys::SMTP_SRVR));
}

// A port that is not a number is copied exactly as it was stored, not converted. OK then rejects
// it, naming the SMTP Port field.
void TestCallsOptions::accountPortNoNumber() {
    const QString c = m_db->connectionName();
    MailAccount account = completeAccount(QStringLiteral("Odd"));
    account.smtpPort = QStringLiteral("submission");
    storeAccount(c, account);
    open();
    fillValidNotice();
    m_form->CheckBox2->click();
    // Index 0 is the only stored account.
    emit m_form->ComboBox2->activated(0);
    QCOMPARE(m_form->Edit3->text(), QStringLiteral("submission"));
    clickOk();
    QVERIFY(m_form->isVisible());
    QVERIFY(m_prompts->texts().value(0).startsWith("\"SMTP Port:\""));
}

// A modem chosen from the list is stored with its own description and port, the workers (the listener
// holding the port) are stopped and joined, and then the program starts again.
void TestCallsOptions::modemChosen() {
    m_modems.list = {{QStringLiteral("Serial port"), QStringLiteral("ttyS0")},
                     {QStringLiteral("U.S.Robotics on USB"), QStringLiteral("ttyACM0")}};
    writeSettings({{SettingsKeys::MODEMDESC, "Old"}, {SettingsKeys::MODEMPORT, "ttyS1"}});
    // A running worker holds the port the way a listener would. The restart hook must see it
    // stopped, so m_runningAtRestart becomes 0.
    HoldingThread listener;
    listener.start();
    open();
    QCOMPARE(m_form->ComboBox1->currentText(), QStringLiteral("Old on ttyS1"));
    // Opening the popup reads the enumerator at that moment. The stored modem stays the current
    // text until a line is chosen.
    m_form->ComboBox1->showPopup();
    QCOMPARE(m_form->ComboBox1->count(), 2);
    QCOMPARE(m_form->ComboBox1->itemText(1), QStringLiteral("U.S.Robotics on USB on ttyACM0"));
    QCOMPARE(m_form->ComboBox1->currentText(), QStringLiteral("Old on ttyS1"));
    m_form->ComboBox1->hidePopup();
    // The list changes after it was filled: the line chosen is still the modem it showed.
    m_modems.list.clear();
    m_form->ComboBox1->setCurrentIndex(1);
    emit m_form->ComboBox1->activated(1);

    // The hook ran exactly once, after every worker had stopped, and the listener itself has
    // finished.
    QCOMPARE(m_restarts, 1);
    QCOMPARE(m_runningAtRestart, 0);
    QCOMPARE(m_exitStateAtRestart, 2);
    QVERIFY(listener.isFinished());
    QVERIFY(!m_form->isVisible());
    AppSettings settings;
    QCOMPARE(settings.value(SettingsKeys::MODEMDESC), QStringLiteral("U.S.Robotics on USB"));
    QCOMPARE(settings.value(SettingsKeys::MODEMPORT), QStringLiteral("ttyACM0"));
}

// Typed text that matches no listed modem is refused with one prompt. The box goes back to the
// stored modem, the program is not restarted, and the settings file keeps its bytes.
void TestCallsOptions::modemTyped() {
    m_modems.list = {{QStringLiteral("Serial port"), QStringLiteral("ttyS0")}};
    writeSettings({{SettingsKeys::MODEMDESC, "Old"}, {SettingsKeys::MODEMPORT, "ttyS1"}});
    const QByteArray before = fileBytes();
    open();
    m_form->ComboBox1->setFocus();
    m_form->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(m_form->ComboBox1->lineEdit(), QStringLiteral("My modem on ttyS7"));
    QTest::keyClick(m_form->ComboBox1->lineEdit(), Qt::Key_Return);
    QCOMPARE(m_prompts->asked().size(), 1);
    QVERIFY(m_prompts->texts().value(0).contains("from the list"));
    QCOMPARE(m_form->ComboBox1->currentText(), QStringLiteral("Old on ttyS1"));
    QCOMPARE(m_restarts, 0);
    QCOMPARE(fileBytes(), before);
}

// A language change re-applies the dialog's texts from the string table; the fixed texts stay.
void TestCallsOptions::translated() {
    // The translated texts are captured before the language is reset. Only then can they be
    // compared with the English ones.
    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    m_form->applyTranslation();
    const QString caption = m_form->windowTitle();
    const QString general = m_form->PageControl1->tabText(0);
    const QString port = m_form->Label7->text();
    QCOMPARE(caption, L10n::str(L10n::Key::form19caption));
    L10n::resetToEnglish();
    QVERIFY(caption != QStringLiteral("Melvaro - Calls options"));
    QVERIFY(general != QStringLiteral("General"));
    QVERIFY(port != QStringLiteral("SMTP Port: "));
    // The SSL box's text was not changed by the Greek translation, so it is one of the fixed
    // texts.
    QCOMPARE(m_form->CheckBox1->text(), QStringLiteral("Connect with SSL"));
    // Applying again after the reset brings the English caption back.
    m_form->applyTranslation();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Melvaro - Calls options"));
}

// The dialog as a user sees it, both tabs (MELVARO_SCREENSHOTS names a folder for the pictures).
void TestCallsOptions::screenshot() {
    // Skipped unless the environment variable names a folder, so ordinary runs write no pictures.
    const QString folder = qEnvironmentVariable("MELVARO_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("MELVARO_SCREENSHOTS is not set");
    writeSettings({{SettingsKeys::MODEMDESC, "U.S.Robotics USB Modem"},
                   {SettingsKeys::MODEMPORT, "ttyACM0"},
                   {SettingsKeys::MODEM_CID_AT, "AT+VCID=1"},
                   {SettingsKeys::DOCALLSNOTIF, "1"},
                   {SettingsKeys::EMAIL, "calls@melvaro.test"},
                   {SettingsKeys::SMTP_SRVR, "smtp.melvaro.test"},
                   {SettingsKeys::SMTPPORT, "587"},
                   {SettingsKeys::NOTIF_TO, "owner@home.test"},
                   {SettingsKeys::NOTIF_SUBJ, "Melvaro: Incoming call"}});
    QVERIFY(AppSettings().setSecret(SettingsKeys::SMTP_PASSWRD, QStringLiteral("secret")));
    open();
    // Waits until the window is exposed, so grab() captures a painted dialog.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->grab().save(QDir(folder).filePath(QStringLiteral("callsoptions-general.png"))));
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet2);
    // Gives the tab switch time to paint before the second grab.
    QTest::qWait(100);
    QVERIFY(m_form->grab().save(QDir(folder).filePath(QStringLiteral("callsoptions-notifications.png"))));
}

QTEST_MAIN(TestCallsOptions)
#include "tst_callsoptions.moc"
