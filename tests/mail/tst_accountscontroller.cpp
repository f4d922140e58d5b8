// The accounts dialog's logic without its window, on the main window's datasets over a real database file:
// new account and cancel, edit and save with the required fields, the default mark, the sender choice, the
// SMTP login taken from the POP3 one, the days box, passwords, and failed commands.

#include "mail/accountscontroller.h"

#include "accountsamples.h"
#include "data/database.h"
#include "data/maindata.h"
#include "mail/accountstore.h"
#include "platform/appsettings.h"
#include "platform/secrets.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Text = AccountsController::Text;
using Notice = AccountsController::Notice;

// Registering Text lets QSignalSpy arguments be read back with value<Text>() and lets Text serve
// as a QTest data column type in the data functions below.
Q_DECLARE_METATYPE(AccountsController::Text)

namespace {

// Counts the details rows of one account key straight from the table. A cancelled new account must
// leave none behind, so a result of 0 shows that its row was removed as well as hidden.
int detailRows(const QString &connection, qint64 aa) {
    return Db::scalar(connection, QStringLiteral("SELECT COUNT(*) FROM MAIL_ACC_DET WHERE AA = :AA"),
                      {{QStringLiteral("AA"), aa}})
        .toInt();
}

} // namespace

class TestAccountsController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newAccountThenCancelLeavesOthersEditable();
    void failedNewAccountStaysInBrowse();
    void deletingTheDefaultPassesIt();
    void checkSendFollowsTheNumberOfAccounts();
    void emptyListDisablesTheAccountCommands();
    void saveRefusedWhileARoseFieldIsEmpty_data();
    void saveRefusedWhileARoseFieldIsEmpty();
    void failedSaveStaysInEditing();
    void smtpLoginOfTheIncomingServer();
    void senderChoice_data();
    void senderChoice();
    void daysBox();
    void showingAnAccountWritesNothing();
    void passwordsShownPlainAndAskedAgainWhenUnreadable();
    void makeDefaultMarksTheCurrentAccount();

private:
    // Accounts stored before the datasets open, as the main window finds them at start-up.
    QList<qint64> seed(const QList<MailAccount> &accounts);
    // Seeding has to come before this call, because the datasets read their rows when they open.
    // The controller is built on the opened datasets, and show() fills its fields from the current
    // record.
    void openDatasets();
    QString c() const { return m_db->connectionName(); }
    // The key of the record the accounts dataset is positioned on. After newAccount this is the
    // key of the row that was just created.
    qint64 currentAa() const { return m_data->MAILACCOUNTS.asInt(QStringLiteral("AA")); }

    // Destroyed in reverse order in cleanup: the controller first, because it is built on the
    // datasets owned by MainData, and MainData before the database file it is connected to.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MainData> m_data;
    std::unique_ptr<AccountsController> m_ctl;
};

void TestAccountsController::init() {
    m_db = std::make_unique<TestDb>();
    m_data = std::make_unique<MainData>();
    // MainData gets its own connection to the same file, so accounts seeded through c() are
    // visible to it once its datasets open.
    m_data->connectDatabase(m_db->path());
}

void TestAccountsController::cleanup() {
    // The controller goes first; it must not outlive the datasets it was given.
    m_ctl.reset();
    m_data.reset();
    m_db.reset();
}

// Returns the stored keys in the order of the given accounts, so keys.at(i) is the i-th sample.
QList<qint64> TestAccountsController::seed(const QList<MailAccount> &accounts) {
    QList<qint64> keys;
    for (const MailAccount &a : accounts)
        keys << storeAccount(c(), a);
    return keys;
}

void TestAccountsController::openDatasets() {
    m_data->MAILACCOUNTS.open();
    m_data->MAIL_ACC_DET.open();
    m_ctl = std::make_unique<AccountsController>(m_data->MAILACCOUNTS, m_data->MAIL_ACC_DET);
    m_ctl->show();
}

void TestAccountsController::newAccountThenCancelLeavesOthersEditable() {
    const QList<qint64> keys = seed({completeAccount(QStringLiteral("one")), completeAccount(QStringLiteral("two"))});
    openDatasets();
    // The spy is created after openDatasets, so it counts only the focus requests made by
    // newAccount.
    QSignalSpy focus(m_ctl.get(), &AccountsController::focusRequested);

    m_ctl->newAccount(QStringLiteral("three"));
    QVERIFY(m_ctl->editing());
    QVERIFY(m_ctl->newAccountInProgress());
    QVERIFY(!m_ctl->canCreate());
    // newAccount has already written a row. Its key differs from both seeded keys, and that key is
    // what the cancel below has to clean up.
    const qint64 added = currentAa();
    QVERIFY(!keys.contains(added));
    QCOMPARE(m_ctl->text(Text::AccountName), QStringLiteral("three"));
    QCOMPARE(m_ctl->text(Text::Pop3Port), QString());
    QCOMPARE(m_ctl->text(Text::SmtpPort), QString());
    QCOMPARE(m_ctl->account().senderField, QStringLiteral("ACCOUNT_NAME"));
    QCOMPARE(focus.size(), 1);
    QCOMPARE(focus.at(0).at(0).value<Text>(), Text::Email);

    // Cancelling a new account removes it from storage as well as from the form. The store, the
    // details table and the grid are each back to the two seeded accounts.
    m_ctl->cancel();
    QVERIFY(!m_ctl->editing() && !m_ctl->newAccountInProgress());
    QCOMPARE(AccountStore::count(c()), 2);
    QCOMPARE(detailRows(c(), added), 0);
    QCOMPARE(m_data->MAILACCOUNTS.recordCount(), 2);

    // Another account: Edit starts editing, and its Cancel keeps it as stored.
    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(0)));
    m_ctl->editOrSave();
    QVERIFY(m_ctl->editing());
    QVERIFY(!m_ctl->newAccountInProgress());
    // A change made in memory only. The cancel below must drop it, so neither the stored email nor
    // the shown email changes.
    m_ctl->setText(Text::Email, QStringLiteral("changed@example.org"));
    m_ctl->cancel();
    QVERIFY(!m_ctl->editing());
    QCOMPARE(AccountStore::count(c()), 2);
    QCOMPARE(AccountStore::read(c(), keys.at(0))->email, QStringLiteral("one@example.org"));
    QCOMPARE(m_ctl->text(Text::Email), QStringLiteral("one@example.org"));
}

void TestAccountsController::failedNewAccountStaysInBrowse() {
    seed({completeAccount(QStringLiteral("one"))});
    openDatasets();
    // A test-only trigger that makes every insert into the details table fail, so newAccount fails
    // partway through.
    Db::exec(c(), QStringLiteral("CREATE EXCEPTION TEST_FAILURE 'test failure'"));
    Db::exec(c(), QStringLiteral("CREATE TRIGGER TEST_FAIL FOR MAIL_ACC_DET BEFORE INSERT AS BEGIN EXCEPTION "
                                 "TEST_FAILURE; END"));
    QSignalSpy notices(m_ctl.get(), &AccountsController::notice);

    // The notice carries the database's message text. The store count stays at 1, so the account
    // row is not kept either. The form stays in browse mode and shows the account it showed
    // before.
    m_ctl->newAccount(QStringLiteral("two"));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).value<Notice>(), Notice::Failure);
    QVERIFY2(notices.at(0).at(1).toString().contains(QLatin1String("test failure")),
             qPrintable(notices.at(0).at(1).toString()));
    QVERIFY(!m_ctl->editing() && !m_ctl->newAccountInProgress());
    QCOMPARE(AccountStore::count(c()), 1);
    QCOMPARE(m_ctl->text(Text::AccountName), QStringLiteral("one"));
}

void TestAccountsController::deletingTheDefaultPassesIt() {
    const QList<qint64> keys = seed({completeAccount(QStringLiteral("one")), completeAccount(QStringLiteral("two")),
                                     completeAccount(QStringLiteral("three"))});
    AccountStore::makeDefault(c(), keys.at(0));
    openDatasets();
    // With no explicit position, the datasets open on the first seeded account, which here is the
    // default.
    QCOMPARE(currentAa(), keys.at(0));

    // Deleting the default passes the mark to keys.at(1) and not to keys.at(2). The dataset shows
    // the same mark the store reads.
    m_ctl->deleteAccount();
    QCOMPARE(AccountStore::count(c()), 2);
    QVERIFY(AccountStore::read(c(), keys.at(1))->isDefault);
    QVERIFY(!AccountStore::read(c(), keys.at(2))->isDefault);
    // The grid's rows are the stored ones.
    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(1)));
    QCOMPARE(m_data->MAILACCOUNTS.text(QStringLiteral("DEFLT")), QStringLiteral("1"));
    QCOMPARE(m_ctl->text(Text::AccountName), QStringLiteral("two"));
}

void TestAccountsController::checkSendFollowsTheNumberOfAccounts() {
    seed({completeAccount(QStringLiteral("only"))});
    openDatasets();
    QSignalSpy available(m_ctl.get(), &AccountsController::mailCommandsAvailable);

    // Deleting the only account emits false exactly once, and hasAccounts then reports none.
    m_ctl->deleteAccount();
    QCOMPARE(available.size(), 1);
    QCOMPARE(available.at(0).at(0).toBool(), false);
    QVERIFY(!m_ctl->hasAccounts());

    m_ctl->newAccount(QStringLiteral("again"));
    QCOMPARE(available.size(), 1); // a new account counts once it is saved
    const MailAccount filled = completeAccount(QStringLiteral("again"));
    // Only the fields the save check requires are set here. The account name already came from
    // newAccount.
    for (const auto &[field, value] : {std::pair{Text::Email, filled.email},
                                       {Text::Pop3Server, filled.pop3Server},
                                       {Text::Pop3User, filled.pop3User},
                                       {Text::Pop3Password, filled.pop3Password},
                                       {Text::SmtpServer, filled.smtpServer}})
        m_ctl->setText(field, value);
    // Fills the empty port fields with 110 for POP3 and 25 for SMTP, which makes the required
    // ports valid.
    m_ctl->setDefaultPorts();
    QCOMPARE(m_ctl->text(Text::Pop3Port), QStringLiteral("110"));
    QCOMPARE(m_ctl->text(Text::SmtpPort), QStringLiteral("25"));
    QVERIFY(m_ctl->save());
    QCOMPARE(available.size(), 2);
    QCOMPARE(available.at(1).at(0).toBool(), true);

    // Cancelling a new account that was the only one leaves none again.
    m_ctl->deleteAccount();
    m_ctl->newAccount(QStringLiteral("short-lived"));
    m_ctl->cancel();
    QCOMPARE(available.size(), 4);
    QCOMPARE(available.at(3).at(0).toBool(), false);
}

void TestAccountsController::emptyListDisablesTheAccountCommands() {
    // No accounts are seeded, so every command that needs a current account is disabled and only
    // creating one is allowed.
    openDatasets();
    QVERIFY(!m_ctl->canDelete());
    QVERIFY(!m_ctl->canEditOrSave());
    QVERIFY(m_ctl->canCreate());
    QSignalSpy notices(m_ctl.get(), &AccountsController::notice);
    // Each disabled command is a silent no-op: it neither enters editing nor emits a notice, and
    // ok() with nothing being edited succeeds.
    m_ctl->editOrSave();
    m_ctl->deleteAccount();
    m_ctl->makeDefault();
    QVERIFY(!m_ctl->editing());
    QCOMPARE(notices.size(), 0);
    QVERIFY(m_ctl->ok());
}

// Each row changes one field of a complete account. A whitespace-only account name is refused, yet
// a single space is an accepted POP3 password. Ports must lie within 1 to 65535, so 0 and 65536
// are refused and 65535 saves. The SMTP login and the full name may be empty.
void TestAccountsController::saveRefusedWhileARoseFieldIsEmpty_data() {
    QTest::addColumn<Text>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<QString>("fix"); // a value that a refused save then takes
    QTest::newRow("account-name") << Text::AccountName << "" << false << "one";
    QTest::newRow("account-name-blanks") << Text::AccountName << "   " << false << "one";
    QTest::newRow("email") << Text::Email << "" << false << "one@example.org";
    QTest::newRow("pop3-server") << Text::Pop3Server << "" << false << "pop";
    QTest::newRow("pop3-port") << Text::Pop3Port << "" << false << "995";
    QTest::newRow("pop3-port-zero") << Text::Pop3Port << "0" << false << "1";
    QTest::newRow("pop3-user") << Text::Pop3User << "" << false << "u";
    QTest::newRow("pop3-password") << Text::Pop3Password << "" << false << " ";
    QTest::newRow("smtp-server") << Text::SmtpServer << "" << false << "smtp";
    QTest::newRow("smtp-port") << Text::SmtpPort << "" << false << "587";
    QTest::newRow("smtp-port-too-high") << Text::SmtpPort << "65536" << false << "65535";
    QTest::newRow("smtp-user-empty-no-authentication") << Text::SmtpUser << "" << true << "";
    QTest::newRow("smtp-password-empty") << Text::SmtpPassword << "" << true << "";
    QTest::newRow("full-name-empty") << Text::FullName << "" << true << "";
    QTest::newRow("highest-port") << Text::Pop3Port << "65535" << true << "";
}

void TestAccountsController::saveRefusedWhileARoseFieldIsEmpty() {
    QFETCH(Text, field);
    QFETCH(QString, value);
    QFETCH(bool, saves);
    QFETCH(QString, fix);
    const qint64 aa = seed({completeAccount(QStringLiteral("one"))}).first();
    openDatasets();
    QSignalSpy notices(m_ctl.get(), &AccountsController::notice);

    m_ctl->editOrSave();
    // A change in another field serves as a marker: it reaches the database only if the save goes
    // through.
    m_ctl->setText(Text::ReplyTo, QStringLiteral("replies@example.org"));
    m_ctl->setText(field, value);
    QCOMPARE(m_ctl->text(field), value);
    // ok() saves while editing and reports whether it saved. A refused save leaves the controller
    // editing and sets saveRefused.
    QCOMPARE(m_ctl->ok(), saves);
    QCOMPARE(m_ctl->editing(), !saves);
    QCOMPARE(m_ctl->saveRefused(), !saves);
    const MailAccount stored = AccountStore::read(c(), aa).value();
    if (saves) {
        QCOMPARE(notices.size(), 0);
        QCOMPARE(stored.replyTo, QStringLiteral("replies@example.org"));
        // After a successful save the details dataset shows the saved value too, not just the
        // store.
        QCOMPARE(m_data->MAIL_ACC_DET.text(QStringLiteral("REPLYTO")), QStringLiteral("replies@example.org"));
    } else {
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).value<Notice>(), Notice::RequiredFieldsEmpty);
        QCOMPARE(stored.replyTo, QString());
        // Still editing with the edits kept; a later save that is complete goes through.
        QCOMPARE(m_ctl->text(Text::ReplyTo), QStringLiteral("replies@example.org"));
        // Giving the refused field its fix value lets the same editing session save, with the
        // marker still in place.
        m_ctl->setText(field, fix);
        QVERIFY(m_ctl->ok());
        QVERIFY(!m_ctl->editing() && !m_ctl->saveRefused());
        QCOMPARE(AccountStore::read(c(), aa)->replyTo, QStringLiteral("replies@example.org"));
    }
}

void TestAccountsController::failedSaveStaysInEditing() {
    const qint64 aa = seed({completeAccount(QStringLiteral("one"))}).first();
    openDatasets();
    Db::exec(c(), QStringLiteral("CREATE EXCEPTION TEST_FAILURE 'test failure'"));
    // Every update of the details table now fails, so the save reaches the database and then fails
    // there. It is not refused by the form's own checks.
    Db::exec(c(), QStringLiteral("CREATE TRIGGER TEST_FAIL FOR MAIL_ACC_DET BEFORE UPDATE AS BEGIN EXCEPTION "
                                 "TEST_FAILURE; END"));
    QSignalSpy notices(m_ctl.get(), &AccountsController::notice);

    m_ctl->editOrSave();
    m_ctl->setText(Text::AccountName, QStringLiteral("renamed"));
    // The failure is handled like a refused save: editing continues, saveRefused is set, the typed
    // name is kept, and the stored name is unchanged.
    QVERIFY(!m_ctl->ok());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).value<Notice>(), Notice::Failure);
    QVERIFY(m_ctl->editing());
    QVERIFY(m_ctl->saveRefused());
    QCOMPARE(m_ctl->text(Text::AccountName), QStringLiteral("renamed"));
    QCOMPARE(AccountStore::read(c(), aa)->accountName, QStringLiteral("one"));
    // The message is the database's; no password in it.
    QVERIFY(!notices.at(0).at(1).toString().contains(QLatin1String("secret")));
}

void TestAccountsController::smtpLoginOfTheIncomingServer() {
    MailAccount same = completeAccount(QStringLiteral("same"));
    // With the SMTP login equal to the POP3 one, the controller shows the use-incoming box ticked
    // and the SMTP login fields disabled.
    same.smtpUser = same.pop3User;
    same.smtpPassword = same.pop3Password;
    const QList<qint64> keys = seed({same, completeAccount(QStringLiteral("different"))});
    openDatasets();
    QVERIFY(m_ctl->useIncomingSettings());
    QVERIFY(!m_ctl->smtpLoginEnabled());

    // Moving to another record recomputes both states from that account's own stored login.
    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(1)));
    QVERIFY(!m_ctl->useIncomingSettings());
    QVERIFY(m_ctl->smtpLoginEnabled());

    // Ticked while editing: the POP3 login is copied once.
    m_ctl->editOrSave();
    // Ticking copies the POP3 user and password into the SMTP fields once. A later POP3 change, as
    // the next lines show, is not carried over.
    m_ctl->setUseIncomingSettings(true);
    QCOMPARE(m_ctl->text(Text::SmtpUser), QStringLiteral("different-pop"));
    QCOMPARE(m_ctl->text(Text::SmtpPassword), QStringLiteral("pop-secret"));
    QVERIFY(!m_ctl->smtpLoginEnabled());
    m_ctl->setText(Text::Pop3Password, QStringLiteral("new-pop-secret"));
    QCOMPARE(m_ctl->text(Text::SmtpPassword), QStringLiteral("pop-secret"));
    // Unticking enables the SMTP fields again and keeps the values that were copied. Those values
    // are what the save stores.
    m_ctl->setUseIncomingSettings(false);
    QVERIFY(m_ctl->smtpLoginEnabled());
    QVERIFY(m_ctl->save());
    const MailAccount stored = AccountStore::read(c(), keys.at(1)).value();
    QCOMPARE(stored.smtpUser, QStringLiteral("different-pop"));
    QCOMPARE(stored.smtpPassword, QStringLiteral("pop-secret"));
    QCOMPARE(stored.pop3Password, QStringLiteral("new-pop-secret"));
}

// Items 0, 1 and 2 stand for the account name, the full name and the organization. Picking an item
// whose text is empty is refused: the choice falls back to 0 and ACCOUNT_NAME, with one
// SenderFieldEmpty notice. A non-Latin full name counts as filled.
void TestAccountsController::senderChoice_data() {
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("org");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("expectedItem");
    QTest::addColumn<QString>("expectedField");
    QTest::addColumn<bool>("refused");
    QTest::newRow("your-name-empty") << ""
                                     << "Org" << 1 << 0 << "ACCOUNT_NAME" << true;
    QTest::newRow("your-name") << "Μαρία"
                               << "" << 1 << 1 << "FULLNAME" << false;
    QTest::newRow("organization-empty") << "Μαρία"
                                        << "" << 2 << 0 << "ACCOUNT_NAME" << true;
    QTest::newRow("organization") << ""
                                  << "Org" << 2 << 2 << "ORG" << false;
    QTest::newRow("account-name") << ""
                                  << "" << 0 << 0 << "ACCOUNT_NAME" << false;
}

void TestAccountsController::senderChoice() {
    QFETCH(QString, fullName);
    QFETCH(QString, org);
    QFETCH(int, item);
    QFETCH(int, expectedItem);
    QFETCH(QString, expectedField);
    QFETCH(bool, refused);
    MailAccount a = completeAccount(QStringLiteral("one"));
    // Storing ORG with a non-empty organization makes the form open with the organization choice.
    a.senderField = QStringLiteral("ORG");
    a.org = QStringLiteral("Stored org");
    const qint64 aa = seed({a}).first();
    openDatasets();
    QCOMPARE(m_ctl->senderChoice(), int(AccountsController::SenderOrganization));

    // Outside editing the choice returns to the stored value.
    m_ctl->chooseSender(AccountsController::SenderAccountName);
    QCOMPARE(m_ctl->senderChoice(), int(AccountsController::SenderOrganization));

    QSignalSpy notices(m_ctl.get(), &AccountsController::notice);
    m_ctl->editOrSave();
    m_ctl->setText(Text::FullName, fullName);
    m_ctl->setText(Text::Org, org);
    m_ctl->chooseSender(item);
    QCOMPARE(m_ctl->senderChoice(), expectedItem);
    QCOMPARE(m_ctl->account().senderField, expectedField);
    QCOMPARE(notices.size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(notices.at(0).at(0).value<Notice>(), Notice::SenderFieldEmpty);
    // The save succeeds even in refused rows, because the fallback to the account name is always a
    // valid sender.
    QVERIFY(m_ctl->save());
    QCOMPARE(AccountStore::read(c(), aa)->senderField, expectedField);
}

void TestAccountsController::daysBox() {
    MailAccount a = completeAccount(QStringLiteral("one"));
    a.delAfterDays = 30;
    const qint64 aa = seed({a}).first();
    openDatasets();
    // A stored delAfterDays above 0 shows the box ticked, the field enabled and the number as
    // text.
    QVERIFY(m_ctl->daysTicked());
    QVERIFY(m_ctl->daysFieldEnabled());
    QCOMPARE(m_ctl->text(Text::Days), QStringLiteral("30"));

    m_ctl->editOrSave();
    // Typing 0 unticks the box and disables the field. It is ticked again by hand on the next
    // line.
    m_ctl->setText(Text::Days, QStringLiteral("0"));
    QVERIFY(!m_ctl->daysTicked());
    QVERIFY(!m_ctl->daysFieldEnabled());
    m_ctl->setDaysTicked(true);
    m_ctl->setText(Text::Days, QString()); // an emptied field leaves the box as it is
    QVERIFY(m_ctl->daysTicked());
    // Text with anything but digits is rejected whole. The field becomes empty; it does not keep
    // 7.
    m_ctl->setText(Text::Days, QStringLiteral("7x")); // digits only
    QCOMPARE(m_ctl->text(Text::Days), QString());
    m_ctl->setText(Text::Days, QStringLiteral("7"));
    QVERIFY(m_ctl->daysTicked());
    QVERIFY(m_ctl->save());
    QCOMPARE(AccountStore::read(c(), aa)->delAfterDays, 7);

    // Unticking while editing sets the days to 0.
    m_ctl->editOrSave();
    // Unticking while editing writes 0 into the field, and the save then stores 0.
    m_ctl->setDaysTicked(false);
    QCOMPARE(m_ctl->text(Text::Days), QStringLiteral("0"));
    QVERIFY(m_ctl->save());
    QCOMPARE(AccountStore::read(c(), aa)->delAfterDays, 0);
}

void TestAccountsController::showingAnAccountWritesNothing() {
    MailAccount withDays = completeAccount(QStringLiteral("with-days"));
    withDays.delAfterDays = 10;
    const QList<qint64> keys = seed({withDays, completeAccount(QStringLiteral("no-days"))});
    openDatasets();
    QVERIFY(m_ctl->daysTicked());

    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(1)));
    // show() is called again after moving, to check that refreshing the form on another record
    // writes nothing back. The first account still has 10 stored, and moving back shows 10.
    m_ctl->show();
    QVERIFY(!m_ctl->daysTicked());
    QVERIFY(!m_ctl->daysFieldEnabled());
    QCOMPARE(AccountStore::read(c(), keys.at(0))->delAfterDays, 10);
    QCOMPARE(AccountStore::read(c(), keys.at(1))->delAfterDays, 0);
    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(0)));
    QCOMPARE(m_ctl->text(Text::Days), QStringLiteral("10"));
}

void TestAccountsController::passwordsShownPlainAndAskedAgainWhenUnreadable() {
    const QList<qint64> keys =
        seed({completeAccount(QStringLiteral("plain")), completeAccount(QStringLiteral("damaged"))});
    // The first account gets a plain, unprotected password. The second gets a stored value that
    // cannot be read back as a password.
    Db::exec(c(), QStringLiteral("UPDATE MAIL_ACC_DET SET POP3_PASSWRD = 'typed-long-ago' WHERE AA = :AA"),
             {{QStringLiteral("AA"), keys.at(0)}});
    Db::exec(c(), QStringLiteral("UPDATE MAIL_ACC_DET SET POP3_PASSWRD = 'mvp1:AAAAbroken' WHERE AA = :AA"),
             {{QStringLiteral("AA"), keys.at(1)}});
    openDatasets();
    // A plain stored password is shown as is. Merely reading it through the datasets already
    // rewrote the column in protected form.
    QCOMPARE(m_ctl->text(Text::Pop3Password), QStringLiteral("typed-long-ago"));
    QVERIFY(Secrets::isProtected(
        Db::scalar(c(), QStringLiteral("SELECT POP3_PASSWRD FROM MAIL_ACC_DET WHERE AA = :AA"), {{"AA", keys.at(0)}})
            .toString()));

    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(1)));
    // An unreadable POP3 password shows as empty while the SMTP password of the same account still
    // reads. Because the POP3 password is required, the save is refused until it is typed again.
    QCOMPARE(m_ctl->text(Text::Pop3Password), QString());
    QCOMPARE(m_ctl->text(Text::SmtpPassword), QStringLiteral("smtp-secret"));
    m_ctl->editOrSave();
    QVERIFY(!m_ctl->save());
    m_ctl->setText(Text::Pop3Password, QStringLiteral("typed-again"));
    QVERIFY(m_ctl->save());
    QCOMPARE(AccountStore::read(c(), keys.at(1))->pop3Password, QStringLiteral("typed-again"));
}

void TestAccountsController::makeDefaultMarksTheCurrentAccount() {
    const QList<qint64> keys = seed({completeAccount(QStringLiteral("one")), completeAccount(QStringLiteral("two")),
                                     completeAccount(QStringLiteral("three"))});
    AccountStore::makeDefault(c(), keys.at(0));
    openDatasets();
    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(2)));

    // The mark moves to the current account while the dataset stays on it. Exactly one row is
    // marked in the table, and the dataset rows show the new marks for both accounts.
    m_ctl->makeDefault();
    QCOMPARE(currentAa(), keys.at(2));
    QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT COUNT(*) FROM MAILACCOUNTS WHERE DEFLT = '1'")).toInt(), 1);
    QVERIFY(AccountStore::read(c(), keys.at(2))->isDefault);
    QCOMPARE(m_data->MAILACCOUNTS.text(QStringLiteral("DEFLT")), QStringLiteral("1"));
    QVERIFY(m_data->MAILACCOUNTS.locate(QStringLiteral("AA"), keys.at(0)));
    QCOMPARE(m_data->MAILACCOUNTS.text(QStringLiteral("DEFLT")), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestAccountsController)
#include "tst_accountscontroller.moc"
