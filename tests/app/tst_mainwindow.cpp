#include "app/addr.h"
#include "app/gradbutton.h"
#include "app/layoutstore.h"
#include "calendar/calc_namedays.h"
#include "calendar/calendarpage.h"
#include "calendar/randevu.h"
#include "calls/melvaro_main.h"
#include "contacts/contactspage.h"
#include "data/maindata.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "platform/appsettings.h"
#include "platform/autostart.h"
#include "platform/inifile.h"
#include "app/localization.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "platform/threads.h"

#include "smallfilesystem.h"
#include "startupwindows.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStatusBar>
#include <QLabel>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace {

// A main window on a fresh database (plus the incoming-call window, whose Tag requests the exit).
struct Fixture {
    explicit Fixture(const std::function<void(const QString &connection)> &prepare = {})
    {
        if (prepare)
            prepare(db.connectionName());
        createStartupWindows();
    }
    ~Fixture() { destroyStartupWindows(); }
    TestDb db;
};

void addAccount(const QString &connection, const QString &check, const QString &send)
{
    const QVariant aa = Db::insertReturning(connection,
                                            "INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE, DEFLT) VALUES (:N, 'POP3', '1') RETURNING AA",
                                            {{"N", QStringLiteral("acc")}});
    Db::exec(connection, "INSERT INTO MAIL_ACC_DET (AA, STARTUP_CHECK, STARTUP_SEND) VALUES (:AA, :C, :S)",
             {{"AA", aa}, {"C", check}, {"S", send}});
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool looksInFront(GradButton *b)
{
    return b->height() == 37 && b->baseColor() == QColor(Qt::white) && b->captionColor() == QColor(Qt::black) &&
           !b->bottomBorder();
}

bool looksBehind(GradButton *b)
{
    return b->height() == 33 && b->baseColor() == QColor(255, 0, 0) && b->captionColor() == QColor(Qt::white) &&
           b->bottomBorder();
}

void click(QWidget *w, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(w, button, {}, QPoint(5, 5));
    QTest::mouseRelease(w, button, {}, QPoint(5, 5));
}

// The server-deletion thread's stand-in: it works until released, then takes the work list's lock.
class ListReadingThread : public TThreadBase {
public:
    ListReadingThread(QSemaphore &release, QMutex *lock, std::atomic<bool> &listed)
        : m_release(release), m_lock(lock), m_listed(listed)
    {
    }
    ~ListReadingThread() override { stopAndWait(); }

protected:
    void Execute() override
    {
        while (!m_release.tryAcquire(1, 20)) {
        }
        QMutexLocker locked(m_lock);
        m_listed = true;
    }

private:
    QSemaphore &m_release;
    QMutex *m_lock;
    std::atomic<bool> &m_listed;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { AppExitState = 0; }
    void createsOnFirstRun();
    void mailTimerFromFirstAccount_data();
    void mailTimerFromFirstAccount();
    void pageButtons();
    void storedLookReturnsAtNextStart();
    void createAppointmentNeedsAContact();
    void rightClickOpensOnlyCreate();
    void closeHides();
    void settingNotStoredKeepsItsCheckMark();
    void settingsOnAFullDiskKeepTheirFiles();
    void leftSpoolFilesGoAtStart();
    void requestedExitSavesLayouts();
    void deletionThreadOutlastingTheExitWaitKeepsItsLock();
    void emptyTrashWipesQueuesAndStartsOneDeletion();
    void startUpRunQueuesWhatWasLeftBlanked();
    void dataExitSavesNoColumns();
    void helpAsksForLanguagePage();
    void resizeSetsDetailsHeight();
    void nonsenseLayoutComesUpWithDefaults_data();
    void nonsenseLayoutComesUpWithDefaults();
};

void TestMainWindow::createsOnFirstRun()
{
    Fixture f;
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Melvaro 3.4"));
    QVERIFY(Form2->data().EPAFES.isActive());
    QVERIFY(Form2->data().INCOMING.isActive());
    QVERIFY(!Form2->data().EMAILS.isActive());
    QVERIFY(!Form2->mailPage->GradButton21->isEnabled()); // no account
    QVERIFY(Form2->Timer4->isActive());
    QCOMPARE(Form2->Timer4Tag, 0);
    QTreeWidget *tree = Form2->mailPage->TreeView1;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 6);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0)->child(0));
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form2->PageControl1->currentIndex(), int(TForm2::ContactsPageIndex));
}

void TestMainWindow::mailTimerFromFirstAccount_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("send");
    QTest::addColumn<int>("tag");
    QTest::newRow("neither") << "0" << "0" << 0;
    QTest::newRow("check") << "1" << "0" << 1;
    QTest::newRow("check-and-send") << "1" << "1" << 2;
    QTest::newRow("send") << "0" << "1" << 3;
}

void TestMainWindow::mailTimerFromFirstAccount()
{
    QFETCH(QString, check);
    QFETCH(QString, send);
    QFETCH(int, tag);
    Fixture f([&](const QString &c) {
        addAccount(c, check, send);
        addAccount(c, "1", "1"); // the second account never decides
    });
    QCOMPARE(Form2->Timer4Tag, tag);
    QVERIFY(Form2->Timer4->isActive());
    QVERIFY(Form2->mailPage->GradButton21->isEnabled());
    QVERIFY(Form2->mailPage->GradButton20->isEnabled());
}

void TestMainWindow::pageButtons()
{
    Fixture f;
    const QList<QPair<QString, int>> pages{{"GradButton23", 0}, {"GradButton24", 1}, {"GradButton25", 2}, {"GradButton22", 3}};
    for (const auto &[name, index] : pages) {
        auto *pressed = Form2->findChild<GradButton *>(name);
        QVERIFY(pressed);
        QTest::mousePress(pressed, Qt::RightButton); // any mouse button chooses
        QCOMPARE(Form2->PageControl1->currentIndex(), index);
        for (auto *b : {Form2->GradButton22, Form2->GradButton23, Form2->GradButton24, Form2->GradButton25})
            QVERIFY2(b == pressed ? looksInFront(b) : looksBehind(b), qPrintable(b->objectName()));
    }
}

void TestMainWindow::storedLookReturnsAtNextStart()
{
    TestDb db;
    Form1 = new TForm1;
    {
        TForm2 first;
        Form2 = &first;
        first.FormCreate();
        first.show();
        QTest::mousePress(first.GradButton25, Qt::LeftButton);
        first.calendarPage->RadioButton13->setChecked(true);
        first.hide();
    } // the stored properties are saved as the window goes
    {
        TForm2 second;
        Form2 = &second;
        second.FormCreate();
        second.show();
        QCOMPARE(second.PageControl1->currentIndex(), int(TForm2::EmailPageIndex));
        QVERIFY(looksInFront(second.GradButton25));
        QVERIFY(looksBehind(second.GradButton22));
        // The kind checked last time is the one the appointments list shows.
        QCOMPARE(second.calendarPage->kind(), Randevu::ListKind::All);
        QVERIFY(!second.calendarPage->VirtualStringTree2->isColumnHidden(0));
    }
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

// Create > Appointment is for the contact chosen in the contacts list: with the list empty it says so and
// opens no editor.
void TestMainWindow::createAppointmentNeedsAContact()
{
    Fixture f;
    Form2->show();
    const auto editors = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<TForm11 *>(w) && w->isVisible();
        return n;
    };
    Prompts::Script prompts;
    Form2->MenuItem13Click();
    QTest::qWait(100);
    QCOMPARE(prompts.texts(), QStringList{"Please select one contact first."});
    QCOMPARE(editors(), 0);
}

void TestMainWindow::rightClickOpensOnlyCreate()
{
    Fixture f;
    Form2->show();
    QCursor::setPos(QPoint(1, 1));
    const QList<QPair<QString, QMenu *>> buttons{{"BCButton1", Form2->data_menu},
                                                 {"BCButton2", Form2->settings_menu},
                                                 {"BCButton3", Form2->help_menu}};
    for (const auto &[name, menu] : buttons) {
        click(Form2->findChild<QWidget *>(name), Qt::RightButton);
        QTest::qWait(50);
        QVERIFY2(!menu->isVisible(), qPrintable(name));
        click(Form2->findChild<QWidget *>(name), Qt::RightButton); // the Tag toggles back; nothing opens
    }
    click(Form2->GradButton1, Qt::RightButton);
    QTRY_VERIFY(Form2->PopupMenu4->isVisible());
    Form2->PopupMenu4->hide();
}

void TestMainWindow::closeHides()
{
    Fixture f;
    Form2->show();
    Form2->mailPage->VirtualStringTree1->header()->resizeSection(2, 321);
    QVERIFY(!Form2->close());
    QVERIFY(!Form2->isVisible());
    QVERIFY(IniFile(LayoutStore::layoutFilePath()).readString(LayoutStore::MessageListSection, "Item2_Width") != "321");
}

// A settings entry whose value could not be stored says so and keeps its old check mark, in both menus.
void TestMainWindow::settingNotStoredKeepsItsCheckMark()
{
    Fixture f;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Neither the autostart entry nor the settings file can be written: folders stand in their place.
    QVERIFY(QDir().mkpath(Autostart::entryPath() + "/inside"));
    QVERIFY(QFile::remove(AppSettings::filePath()));
    QVERIFY(QDir().mkpath(AppSettings::filePath()));
    Prompts::Script prompts;
    for (auto [entry, twin] : {std::pair{Form2->MenuItem4, Form2->MenuItem58}, std::pair{Form2->MenuItem90, Form2->MenuItem59}}) {
        const bool before = entry->isChecked();
        entry->trigger();
        QCOMPARE(entry->isChecked(), before);
        QCOMPARE(twin->isChecked(), before);
    }
    QCOMPARE(prompts.asked().size(), 2);
    qunsetenv("XDG_CONFIG_HOME");
}

// On a full disk the settings and the layout keep their files whole: each write that fails tells the user the
// file and the system's reason, in the program's language of the moment, and the check marks stay as stored.
void TestMainWindow::settingsOnAFullDiskKeepTheirFiles()
{
    TestDb db(false);
    SmallFileSystem disk(db.dirs().userDir(), 32 * 1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    struct Windows {
        Windows() { createStartupWindows(); }
        ~Windows() { destroyStartupWindows(); }
    } windows;
    Form2->show();
    Form2->MenuItem54->trigger(); // Greek, while there is room
    QCOMPARE(AppSettings().value(SettingsKeys::LANG), QStringLiteral("el"));
    QTRY_VERIFY_WITH_TIMEOUT(!TMyThread6::RunUnderWay(), 60000); // the start-up's name-day run wrote LASTDATE
    const QByteArray settings = readAll(AppSettings::filePath());
    const QByteArray layout = readAll(LayoutStore::layoutFilePath());
    QVERIFY(disk.fill());

    Prompts::Script prompts;
    const bool checked = Form2->MenuItem90->isChecked();
    Form2->MenuItem59->trigger();
    QCOMPARE(Form2->MenuItem90->isChecked(), checked);
    QCOMPARE(Form2->MenuItem59->isChecked(), checked);
    Form2->MenuItem55->trigger(); // Russian for this run only
    QCOMPARE(readAll(AppSettings::filePath()), settings);
    Form1->Tag = 1;
    QTimer::singleShot(0, [] { Form2->close(); });
    QTimer::singleShot(5000, [] { QApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(readAll(LayoutStore::layoutFilePath()), layout);

    const QString greek = QStringLiteral("Δεν είναι δυνατή η αποθήκευση του αρχείου \"%1\": %2");
    const QString russian = QStringLiteral("Не удаётся сохранить файл \"%1\": %2");
    const QString reason = qt_error_string(ENOSPC);
    QCOMPARE(prompts.texts(),
             (QStringList{greek.arg(AppSettings::filePath(), reason), greek.arg(AppSettings::filePath(), reason),
                          russian.arg(LayoutStore::layoutFilePath(), reason)}));
}

// Receives killed on their way left the files they fetched into: the start removes those, and nothing else.
void TestMainWindow::leftSpoolFilesGoAtStart()
{
    const QStringList names{"receiving-Ab3dE9.eml", "receiving-zzzzzz.eml", "receiving-notes.eml"};
    Fixture f([&names](const QString &) {
        for (const QString &name : names) {
            QFile file(Paths::userFile(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("From: a@b\r\n"), 11);
        }
    });
    QCOMPARE(QDir(Paths::userDataDir()).entryList({"receiving-*"}, QDir::Files), QStringList{"receiving-notes.eml"});
}

// A server-deletion thread still at work when the requested exit stops waiting for it goes on using the work
// list and its lock (as TMyThread4 takes the lock for each account): both stay until the thread has ended.
void TestMainWindow::deletionThreadOutlastingTheExitWaitKeepsItsLock()
{
    Fixture f;
    QSemaphore release;
    std::atomic<bool> listed{false};
    Form2->newDeleteThread = [&] { return new ListReadingThread(release, Form2->DelemailsLock.get(), listed); };
    QVERIFY(Form2->StartDeleteThread());
    QPointer<QThread> thread = Form2->DeleteThread;
    Form2->DeleteThreadJoinMs = 200;
    Form1->Tag = 1;
    QTimer::singleShot(0, [] { Form2->close(); });
    QTimer::singleShot(5000, [] { QApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(thread && thread->isRunning());
    QVERIFY(Form2->DelemailsLock);
    release.release();
    QVERIFY(Threads::joinServingEvents(thread, 5000));
    QVERIFY(listed);
}

// "Empty Trash": the list emptied, one Trash thread at a time with the wipe request (back to 0 once taken), the
// Trash blanked, its keys queued for the account that asks, one deletion thread asked for.
void TestMainWindow::emptyTrashWipesQueuesAndStartsOneDeletion()
{
    Fixture f([](const QString &c) {
        const QVariant aa = Db::insertReturning(
            c, "INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE, DEFLT) VALUES ('acc', 'POP3', '1') RETURNING AA");
        Db::exec(c, "INSERT INTO MAIL_ACC_DET (AA, DEL_AFTER_TRASH_DEL) VALUES (:AA, '1')", {{"AA", aa}});
        Db::exec(c, "INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, SUBJECT, FOLDER, DELETED_FROM_SRVR) "
                    "VALUES (:AA, '1 k', '<k@x>', 'in the Trash', 'Trash', 0)", {{"AA", aa}});
    });
    QTRY_VERIFY(!Form2->EmptyTrashThread); // nothing blanked yet: the start-up runs no thread
    int trashThreads = 0, deletionThreads = 0;
    const auto makeTrashThread = Form2->newEmptyTrashThread;
    QList<bool> wipes;
    Form2->newEmptyTrashThread = [&](bool wipe) {
        ++trashThreads;
        wipes << wipe;
        return makeTrashThread(wipe);
    };
    // The real deletion thread: the account has no server, so its login fails and the keys leave the list.
    const auto makeDeleteThread = Form2->newDeleteThread;
    QStringList queued;
    Form2->newDeleteThread = [&] {
        ++deletionThreads;
        QMutexLocker lock(Form2->DelemailsLock.get());
        queued = Form2->delemailsList();
        return makeDeleteThread();
    };
    Form2->StartEmptyTrash();
    Form2->StartEmptyTrash(); // while one runs: no second
    QCOMPARE(Form2->mailPage->messages->rowCount(), 0);
    QCOMPARE(Form2->mailPage->MenuItem37->data().toInt(), 0);
    QTRY_VERIFY(!Form2->EmptyTrashThread);
    QCOMPARE(trashThreads, 1);
    QCOMPARE(wipes, QList<bool>{true});
    QCOMPARE(deletionThreads, 1);
    QCOMPARE(queued.value(1), QStringLiteral("1 k"));
    QTRY_VERIFY(!Form2->DeleteThread);
    QCOMPARE(Form2->StatusPanel0->text(), QStringLiteral("Logged out"));
    QVERIFY(!Form2->DelemailsList);
    QCOMPARE(Db::scalar(f.db.connectionName(), "SELECT COUNT(*) FROM EMAILS WHERE MSGID IS NULL AND FOLDER = 'Trash'")
                 .toInt(),
             1);
}

// A start finds a blanked Trash message still on its server (an earlier deletion did not get through): the
// start-up run queues it without a wipe.
void TestMainWindow::startUpRunQueuesWhatWasLeftBlanked()
{
    Fixture f([](const QString &c) {
        const QVariant aa = Db::insertReturning(
            c, "INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE, DEFLT) VALUES ('acc', 'POP3', '1') RETURNING AA");
        Db::exec(c, "INSERT INTO MAIL_ACC_DET (AA, DEL_AFTER_TRASH_DEL) VALUES (:AA, '1')", {{"AA", aa}});
        Db::exec(c, "INSERT INTO EMAILS (ACC_AA, UIDL, FOLDER, DELETED_FROM_SRVR) VALUES (:AA, '1 b', 'Trash', 0)",
                 {{"AA", aa}});
        Db::exec(c, "INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, FOLDER, DELETED_FROM_SRVR) "
                    "VALUES (:AA, '2 m', '<m@x>', 'Trash', 0)", {{"AA", aa}});
    });
    QTRY_VERIFY(!Form2->EmptyTrashThread);
    QTRY_VERIFY(!Form2->DeleteThread);
    // The deletion thread took the line (its server cannot be reached: the row stays, blanked).
    QVERIFY(!Form2->DelemailsList);
    QCOMPARE(Db::scalar(f.db.connectionName(), "SELECT COUNT(*) FROM EMAILS").toInt(), 2);
    QCOMPARE(Db::scalar(f.db.connectionName(), "SELECT COUNT(*) FROM EMAILS WHERE MSGID IS NOT NULL").toInt(), 1);
}

void TestMainWindow::requestedExitSavesLayouts()
{
    Fixture f;
    Form2->show();
    Form2->mailPage->VirtualStringTree1->header()->resizeSection(2, 321);
    Form1->Tag = 1;
    QTimer::singleShot(0, [] { Form2->close(); });
    QTimer::singleShot(2000, [] { QApplication::exit(1); }); // the close must end the loop itself
    QCOMPARE(QApplication::exec(), 0);
    IniFile ini(LayoutStore::layoutFilePath());
    QCOMPARE(ini.readString(LayoutStore::MessageListSection, "Item2_Width"), QStringLiteral("321"));
    QVERIFY(ini.hasKey(LayoutStore::GridSection, "Item0_Width"));
}

void TestMainWindow::dataExitSavesNoColumns()
{
    Fixture f;
    Form2->show();
    Form2->mailPage->VirtualStringTree1->header()->resizeSection(2, 321);
    const QByteArray before = [] {
        QFile file(LayoutStore::layoutFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QTimer::singleShot(0, [] { Form2->MenuItem26Click(); });
    QTimer::singleShot(3000, [] { QApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(AppExitState.load(), 2);
    QCOMPARE(Threads::runningCount(), 0);
    QVERIFY(IniFile(LayoutStore::layoutFilePath()).readString(LayoutStore::MessageListSection, "Item2_Width") != "321");
    QFile file(LayoutStore::layoutFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestMainWindow::helpAsksForLanguagePage()
{
    Fixture f;
    QList<QUrl> opened;
    bool viewerThere = true;
    Shell::setOpener([&](const QUrl &u) {
        opened << u;
        return viewerThere && QFile::exists(u.toLocalFile());
    });
    Prompts::Script prompts;
    // A language without a help page gets the English one.
    Form2->LangCode = "de";
    Form2->MenuItem7Click();
    Form2->LangCode = "el";
    Form2->MenuItem7Click();
    QCOMPARE(prompts.texts(), QStringList());
    // Nothing on the desktop shows pages: the user is told, with the page's path.
    viewerThere = false;
    Form2->MenuItem7Click();
    Shell::setOpener({});
    QCOMPARE(opened.size(), 3);
    QVERIFY(opened[0].toLocalFile().endsWith("/Documentation/Melvaro_en.htm"));
    QVERIFY(opened[1].toLocalFile().endsWith("/Documentation/Melvaro_el.htm"));
    for (const QUrl &u : opened)
        QVERIFY(QFile::exists(u.toLocalFile()));
    QCOMPARE(prompts.texts(), QStringList{L10n::str(L10n::Key::mainmenu1menuitem7clicknoviewer).arg(opened[2].toLocalFile())});
}

void TestMainWindow::resizeSetsDetailsHeight()
{
    Fixture f;
    Form2->resize(1200, 800);
    Form2->show();
    QTRY_COMPARE(Form2->findChild<QWidget *>("PageControl2")->height(), (Form2->height() - 155) / 2);
}


void TestMainWindow::nonsenseLayoutComesUpWithDefaults_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("negative") << "-500";
    QTest::newRow("beyond-32-bits") << "99999999999";
    QTest::newRow("text") << "abc";
    QTest::newRow("2^31") << "2147483648";
    QTest::newRow("2^31-1") << "2147483647";
    QTest::newRow("-2^31") << "-2147483648";
    QTest::newRow("empty") << "";
}

// Every width, position, height, index, colour and message-list visibility of addr_form_stngs.conf holds the
// value: the window is made and shown without a box, with each of them at its default.
void TestMainWindow::nonsenseLayoutComesUpWithDefaults()
{
    QFETCH(QString, value);
    TestDb db;
    for (const QString &name : {QStringLiteral("addr_form_stngs.conf"), QStringLiteral("app_stngs.conf")})
        db.dirs().installInitialFile(name);
    QList<IniFile::Entry> nonsense;
    for (int i = 0; i < 40; ++i) {
        nonsense.append({LayoutStore::GridSection, QStringLiteral("Item%1_Width").arg(i), value});
        nonsense.append({LayoutStore::GridSection, QStringLiteral("Item%1_Position").arg(i), value});
    }
    for (int i = 0; i < MailPage::MessageListColumns; ++i)
        for (const char *key : {"Width", "Position", "Visible"})
            nonsense.append({LayoutStore::MessageListSection, QStringLiteral("Item%1_%2").arg(i).arg(key), value});
    for (const char *p :
         {"ComboBox2.ItemIndex", "PageControl1.ActivePage", "PageControl2.ActivePage", "PageControl4.ActivePage"})
        nonsense.append({"Form2", p, value});
    for (int b = 22; b <= 25; ++b)
        for (const char *p : {"Height", "BaseColor", "Font"})
            nonsense.append({"Form2", QStringLiteral("GradButton%1.%2").arg(b).arg(p), value});
    QVERIFY(IniFile(LayoutStore::layoutFilePath()).writeMany(nonsense));

    Prompts::Script prompts;
    Form1 = new TForm1;
    Form2 = new TForm2;
    runCreationHandler(*Form2);
    Form2->show();
    QVERIFY2(prompts.asked().isEmpty(), qPrintable(prompts.texts().join('\n')));
    // The steps after the layouts ran too.
    QCOMPARE(Form2->mailPage->TreeView1->topLevelItemCount(), 1);
    QVERIFY(Form2->Timer4->isActive());

    QHeaderView *grid = Form2->contactsPage->dbGrid2->horizontalHeader();
    QVERIFY(grid->count() > 0);
    for (int i = 0; i < grid->count(); ++i) {
        QCOMPARE(grid->sectionSize(i), 379);
        QCOMPARE(grid->visualIndex(i), i);
    }
    QHeaderView *list = Form2->mailPage->VirtualStringTree1->header();
    for (int i = 1; i < MailPage::MessageListColumns; ++i) {
        QCOMPARE(list->isSectionHidden(i), i == 7); // the read flag has no menu entry and stays hidden
        if (i != 7)
            QCOMPARE(list->sectionSize(i), 200);
    }
    QVERIFY(Form2->mailPage->MenuItem63->isChecked());
    QVERIFY(Form2->mailPage->MenuItem69->isChecked());

    QCOMPARE(Form2->PageControl1->currentIndex(), int(TForm2::ContactsPageIndex));
    QCOMPARE(Form2->findChild<QComboBox *>("ComboBox2")->currentIndex(), 0);
    QVERIFY(Form2->GradButton22->isVisible());
    QVERIFY(looksInFront(Form2->GradButton22));
    for (GradButton *b : {Form2->GradButton23, Form2->GradButton24, Form2->GradButton25})
        QVERIFY2(looksBehind(b), qPrintable(b->objectName()));

    delete Form2;
    delete Form1;
    Form2 = nullptr;
    Form1 = nullptr;
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
