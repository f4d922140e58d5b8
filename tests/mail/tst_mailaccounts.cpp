// The accounts dialog as a user sees it, offscreen against a fake main window on a real database file:
// browse and editing states, the rose fields, typing and saving, the new-account question, the messages,
// the "Check/Send mail" buttons, the settings box, the captions of another language, and its opening from
// the main window's menu.

#include "accountsamples.h"
#include "fakemainwindow.h"
#include "startupwindows.h"
#include "testdb.h"

#include "app/addr.h"
#include "app/localization.h"
#include "data/database.h"
#include "data/maindata.h"
#include "mail/accountstore.h"
#include "mail/mailaccounts.h"
#include "platform/appsettings.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

using L10n::Key;

namespace {

const QColor rose(255, 232, 255);

// The dialog on a fake main window whose datasets are open as the main window's creation leaves them.
struct Fixture {
    explicit Fixture(const QStringList &accounts = {QStringLiteral("home")}) {
        for (const QString &name : accounts)
            keys << storeAccount(db.connectionName(), completeAccount(name));
        main = std::make_unique<FakeMainWindow>(db.path());
        main->data().MAILACCOUNTS.open();
        main->data().MAIL_ACC_DET.open();
        form = std::make_unique<TForm17>();
        form->FormCreate();
        form->show();
    }
    ~Fixture() {
        form.reset();
        main.reset();
    }
    template <class T> T *child(const char *name) const {
        T *w = form->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QString conn() const { return db.connectionName(); }

    TestDb db;
    QList<qint64> keys;
    std::unique_ptr<FakeMainWindow> main;
    std::unique_ptr<TForm17> form;
};

const char *const requiredFields[] = {"DBEdit12", "DBEdit3", "DBEdit5", "DBEdit9",
                                      "DBEdit7",  "DBEdit8", "DBEdit6", "DBEdit10"};
const char *const detailFields[] = {"DBEdit12", "DBEdit1", "DBEdit2", "DBEdit3",  "DBEdit4",  "DBEdit5",  "DBEdit9",
                                    "DBEdit7",  "DBEdit8", "DBEdit6", "DBEdit10", "DBEdit13", "DBEdit14", "DBEdit11"};
const char *const dataCheckBoxes[] = {"DBCheckBox5", "DBCheckBox7", "DBCheckBox1",
                                      "DBCheckBox2", "DBCheckBox3", "DBCheckBox4"};

} // namespace

class TestMailAccountsWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { L10n::resetToEnglish(); }

    void browseAndEditingStates();
    void roseBackgroundOnTheEightRequiredFields();
    void typedValuesAreSaved();
    void newAccountQuestion_data();
    void newAccountQuestion();
    void refusedSaveShowsItsMessageAndOkStaysOpen();
    void checkSendMailFollowsDeleteAndSave();
    void gridShowsTheAccountsAndTheDefaultMark();
    void emptyTrashBoxWritesTheSettingsAtOnce();
    void captionsOfAnotherLanguage();
    void openedModallyFromTheMenu();
};

void TestMailAccountsWindow::browseAndEditingStates() {
    Fixture f({QStringLiteral("home"), QStringLiteral("work")});
    const auto check = [&](bool editing) {
        for (const char *name : detailFields)
            QVERIFY2(f.child<QLineEdit>(name)->isReadOnly() == !editing, name);
        for (const char *name : dataCheckBoxes)
            QVERIFY2(f.child<QCheckBox>(name)->isEnabled() == editing, name);
        for (const char *name : {"BitBtn4", "BitBtn3", "BitBtn5"})
            QVERIFY2(f.child<QPushButton>(name)->isEnabled() == !editing, name);
        QCOMPARE(f.child<QTableView>("DBGrid1")->isEnabled(), !editing);
        for (const char *name : {"BitBtn7", "Button1"})
            QVERIFY2(f.child<QPushButton>(name)->isEnabled() == editing, name);
        QCOMPARE(f.child<QCheckBox>("CheckBox1")->isEnabled(), editing);
        QCOMPARE(f.child<QCheckBox>("CheckBox2")->isEnabled(), editing);
        QCOMPARE(f.child<QPushButton>("BitBtn6")->text(), editing ? QStringLiteral("Save") : QStringLiteral("Edit"));
        QVERIFY(f.child<QPushButton>("BitBtn6")->isEnabled());
    };
    check(false);
    QCOMPARE(f.child<QLineEdit>("DBEdit12")->text(), QStringLiteral("home"));
    QCOMPARE(f.child<QLineEdit>("DBEdit8")->echoMode(), QLineEdit::Password);
    QCOMPARE(f.child<QLineEdit>("DBEdit14")->echoMode(), QLineEdit::Password);
    QVERIFY(!f.child<QLineEdit>("DBEdit8")->displayText().contains(QLatin1String("secret")));
    QTest::mouseClick(f.child<QPushButton>("BitBtn6"), Qt::LeftButton);
    check(true);
    QTest::mouseClick(f.child<QPushButton>("BitBtn7"), Qt::LeftButton);
    check(false);

    // The SMTP login follows "Use the settings of the incoming mail server" with its labels.
    QTest::mouseClick(f.child<QPushButton>("BitBtn6"), Qt::LeftButton);
    f.child<QCheckBox>("CheckBox2")->click();
    for (const char *name : {"DBEdit13", "DBEdit14", "smtpUserLabel", "smtpPasswordLabel"})
        QVERIFY2(!f.child<QWidget>(name)->isEnabled(), name);
    QCOMPARE(f.child<QLineEdit>("DBEdit13")->text(), QStringLiteral("home-pop"));
    QVERIFY(f.child<QWidget>("Label5")->isEnabled());
}

void TestMailAccountsWindow::roseBackgroundOnTheEightRequiredFields() {
    Fixture f;
    int rosy = 0;
    for (QLineEdit *edit : f.form->findChildren<QLineEdit *>()) {
        const bool required = std::any_of(std::begin(requiredFields), std::end(requiredFields),
                                          [&](const char *n) { return edit->objectName() == QLatin1String(n); });
        QVERIFY2((edit->palette().color(QPalette::Base) == rose) == required, qPrintable(edit->objectName()));
        rosy += required;
    }
    QCOMPARE(rosy, 8);
}

void TestMailAccountsWindow::typedValuesAreSaved() {
    Fixture f;
    Prompts::Script script;
    QTest::mouseClick(f.child<QPushButton>("BitBtn6"), Qt::LeftButton);
    QLineEdit *email = f.child<QLineEdit>("DBEdit3");
    email->selectAll();
    QTest::keyClicks(email, "new@example.org");
    QLineEdit *password = f.child<QLineEdit>("DBEdit8");
    password->selectAll();
    QTest::keyClicks(password, "typed-pass");
    // The ports take digits only.
    QLineEdit *port = f.child<QLineEdit>("DBEdit9");
    port->selectAll();
    QTest::keyClicks(port, "9a9x5");
    QCOMPARE(port->text(), QStringLiteral("995"));
    f.child<QCheckBox>("DBCheckBox5")->click();
    QTest::mouseClick(f.child<QPushButton>("BitBtn6"), Qt::LeftButton);

    QVERIFY(script.asked().isEmpty());
    QVERIFY(!f.form->controller()->editing());
    const MailAccount stored = AccountStore::read(f.conn(), f.keys.first()).value();
    QCOMPARE(stored.email, QStringLiteral("new@example.org"));
    QCOMPARE(stored.pop3Password, QStringLiteral("typed-pass"));
    QCOMPARE(stored.pop3Port, QStringLiteral("995"));
    QVERIFY(stored.pop3Ssl);
    QCOMPARE(f.child<QLineEdit>("DBEdit3")->text(), QStringLiteral("new@example.org"));
}

void TestMailAccountsWindow::newAccountQuestion_data() {
    QTest::addColumn<bool>("answered");
    QTest::newRow("cancelled") << false;
    QTest::newRow("answered") << true;
}

void TestMailAccountsWindow::newAccountQuestion() {
    QFETCH(bool, answered);
    Fixture f;
    f.form->activateWindow();
    int asked = 0;
    f.form->askAccountName = [&]() -> std::optional<QString> {
        ++asked;
        return answered ? std::optional<QString>(QStringLiteral("work")) : std::nullopt;
    };
    QTest::mouseClick(f.child<QPushButton>("BitBtn4"), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(AccountStore::count(f.conn()), answered ? 2 : 1);
    QCOMPARE(f.form->controller()->editing(), answered);
    if (!answered)
        return;
    QCOMPARE(f.child<QLineEdit>("DBEdit12")->text(), QStringLiteral("work"));
    QCOMPARE(f.child<QLineEdit>("DBEdit9")->text(), QString());
    QCOMPARE(f.form->focusWidget(), f.child<QLineEdit>("DBEdit3"));
    QCOMPARE(f.child<QTableView>("DBGrid1")->model()->rowCount(), 2);
    QCOMPARE(f.child<QTableView>("DBGrid1")->currentIndex().row(), 1);

    // The close box drops the new account.
    f.form->reject();
    QVERIFY(!f.form->isVisible());
    QCOMPARE(AccountStore::count(f.conn()), 1);
}

void TestMailAccountsWindow::refusedSaveShowsItsMessageAndOkStaysOpen() {
    Fixture f;
    Prompts::Script script;
    QTest::mouseClick(f.child<QPushButton>("BitBtn6"), Qt::LeftButton);
    f.child<QLineEdit>("DBEdit7")->clear();
    emit f.child<QLineEdit>("DBEdit7")->textEdited(QString());
    QTest::mouseClick(f.child<QPushButton>("BitBtn1"), Qt::LeftButton);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Fields with rose backgroud must be filled in.")});
    QVERIFY(f.form->isVisible());
    QVERIFY(f.form->controller()->saveRefused());
    QCOMPARE(f.child<QPushButton>("BitBtn6")->text(), QStringLiteral("Save"));

    // "Your name" chosen with the name empty.
    QComboBox *sender = f.child<QComboBox>("ComboBox1");
    sender->setCurrentIndex(1);
    emit sender->activated(1);
    QCOMPARE(script.texts().last(), QStringLiteral("Fill in the corresponding field first."));
    QCOMPARE(sender->currentIndex(), 0);

    QTest::keyClicks(f.child<QLineEdit>("DBEdit7"), "home");
    QTest::mouseClick(f.child<QPushButton>("BitBtn1"), Qt::LeftButton);
    QVERIFY(!f.form->isVisible());
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
}

void TestMailAccountsWindow::checkSendMailFollowsDeleteAndSave() {
    Fixture f;
    QTest::mouseClick(f.child<QPushButton>("BitBtn3"), Qt::LeftButton);
    QCOMPARE(f.main->requests, QStringList{QStringLiteral("setCheckSendMailEnabled 0")});
    QCOMPARE(AccountStore::count(f.conn()), 0);
    for (const char *name : {"BitBtn3", "BitBtn5", "BitBtn6"})
        QVERIFY2(!f.child<QPushButton>(name)->isEnabled(), name);

    f.form->askAccountName = [] { return std::optional<QString>(QStringLiteral("again")); };
    QTest::mouseClick(f.child<QPushButton>("BitBtn4"), Qt::LeftButton);
    for (const auto &[name, text] : {std::pair{"DBEdit3", "again@example.org"},
                                     {"DBEdit5", "pop.example.org"},
                                     {"DBEdit7", "again"},
                                     {"DBEdit8", "p"},
                                     {"DBEdit6", "smtp.example.org"}})
        QTest::keyClicks(f.child<QLineEdit>(name), text);
    QTest::mouseClick(f.child<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(f.child<QLineEdit>("DBEdit9")->text(), QStringLiteral("110"));
    QCOMPARE(f.child<QLineEdit>("DBEdit10")->text(), QStringLiteral("25"));
    QTest::mouseClick(f.child<QPushButton>("BitBtn6"), Qt::LeftButton);
    QCOMPARE(f.main->requests.last(), QStringLiteral("setCheckSendMailEnabled 1"));
    QCOMPARE(AccountStore::count(f.conn()), 1);
}

void TestMailAccountsWindow::gridShowsTheAccountsAndTheDefaultMark() {
    Fixture f({QStringLiteral("home"), QStringLiteral("work")});
    QTableView *grid = f.child<QTableView>("DBGrid1");
    QAbstractItemModel *model = grid->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ACCOUNT NAME"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("DEFAULT"));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("POP3"));
    QCOMPARE(model->index(1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(!(model->flags(model->index(1, 2)) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)));

    // Choosing a row makes it the current account, whose details the fields show.
    grid->setCurrentIndex(model->index(1, 0));
    QCOMPARE(f.child<QLineEdit>("DBEdit12")->text(), QStringLiteral("work"));
    QCOMPARE(f.main->data().MAIL_ACC_DET.asInt(QStringLiteral("AA")), f.keys.at(1));
    QTest::mouseClick(f.child<QPushButton>("BitBtn5"), Qt::LeftButton);
    QCOMPARE(model->index(1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(grid->currentIndex().row(), 1);
}

void TestMailAccountsWindow::emptyTrashBoxWritesTheSettingsAtOnce() {
    Fixture f;
    const auto stored = [] {
        QFile file(AppSettings::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QCheckBox *box = f.child<QCheckBox>("CheckBox3");
    QVERIFY(!box->isChecked());
    QVERIFY(box->isEnabled());
    box->click();
    QVERIFY2(stored().contains(QLatin1String("EMPTY_TRASH_ONEXIT=1")), qPrintable(stored()));
    box->click();
    QVERIFY2(stored().contains(QLatin1String("EMPTY_TRASH_ONEXIT=0")), qPrintable(stored()));

    QVERIFY(AppSettings().setFlag(SettingsKeys::EMPTY_TRASH_ONEXIT, true));
    f.form->hide();
    f.form->show();
    QVERIFY(box->isChecked());
}

void TestMailAccountsWindow::captionsOfAnotherLanguage() {
    Fixture f;
    QVERIFY(L10n::loadLanguage(QStringLiteral("el")));
    f.form->applyTranslation();
    const QList<QPair<const char *, Key>> captions{{"BitBtn4", Key::form17bitbtn4caption},
                                                   {"BitBtn6", Key::form17bitbtn6captionedit},
                                                   {"Button1", Key::form17button1caption},
                                                   {"CheckBox3", Key::form17checkbox3caption}};
    for (const auto &[name, key] : captions) {
        QAbstractButton *b = f.child<QAbstractButton>(name);
        QCOMPARE(b->text(), L10n::str(key));
        QVERIFY2(b->text() != L10n::englishText(key), name);
    }
    QCOMPARE(f.child<QLabel>("Label8")->text(), L10n::str(Key::form17label8caption));
    QCOMPARE(f.child<QLabel>("smtpPasswordLabel")->text(), L10n::str(Key::form17label6caption));
    QCOMPARE(f.child<QGroupBox>("GroupBox1")->title(), L10n::str(Key::form17groupbox1caption));
    QCOMPARE(f.child<QComboBox>("ComboBox1")->itemText(1), L10n::str(Key::form17combobox1item1));
    QCOMPARE(f.child<QTableView>("DBGrid1")->model()->headerData(0, Qt::Horizontal).toString(),
             L10n::str(Key::form17dbgrid1column0caption));
    // Fixed texts.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Melvaro - Email accounts"));
    QCOMPARE(f.child<QCheckBox>("DBCheckBox5")->text(), QStringLiteral("Connect with SSL"));
    QCOMPARE(f.child<QCheckBox>("DBCheckBox7")->text(), QStringLiteral("Connect with SSL"));
    // The editing caption is the language's too.
    QTest::mouseClick(f.child<QPushButton>("BitBtn6"), Qt::LeftButton);
    QCOMPARE(f.child<QPushButton>("BitBtn6")->text(), L10n::str(Key::form17bitbtn6captionsave));
}

void TestMailAccountsWindow::openedModallyFromTheMenu() {
    TestDb db;
    createStartupWindows();
    createForm(Form17);
    bool shownModally = false;
    bool fixedSize = false;
    QTimer::singleShot(0, Form17, [&] {
        shownModally = Form17->isVisible() && QApplication::activeModalWidget() == Form17;
        fixedSize = Form17->minimumSize() == Form17->maximumSize() && Form17->size() == Form17->minimumSize();
        Form17->reject();
    });
    Form2->MenuItem56Click();
    delete Form17;
    Form17 = nullptr;
    destroyStartupWindows();
    QVERIFY(shownModally);
    QVERIFY(fixedSize);
}

QTEST_MAIN(TestMailAccountsWindow)
#include "tst_mailaccounts.moc"
