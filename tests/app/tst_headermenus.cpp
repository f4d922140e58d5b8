// The header's drop-down buttons under real pointer clicks on an X server (xdotool), where the open menu grabs
// the pointer and takes the click that closes it: synthetic events sent to the button cannot show that.

#include "app/addr.h"
#include "app/gradbutton.h"
#include "calendar/calendarpage.h"
#include "calls/melvaro_main.h"
#include "contacts/contactspage.h"
#include "platform/threads.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {

void xdotool(const QStringList &args) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

void clickAt(const QPoint &p, int button = 1) {
    xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", QString::number(button)});
}

QPoint centreOf(const QWidget *w) {
    return w->mapToGlobal(w->rect().center());
}

// Lets the X server's events reach the program; a menu that is to stay shut gets the time to open wrongly.
void settle() {
    QTest::qWait(250);
}

} // namespace

class TestHeaderMenus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nextClickAfterAClose_data();
    void nextClickAfterAClose();
    void rightClickOpensOnlyCreate();

private:
    QWidget *button(const QString &name) const { return Form2->findChild<QWidget *>(name); }
    QMenu *menuOf(const QString &name) const;
    void open(const QString &name);

    std::unique_ptr<TestDb> m_db;
};

void TestHeaderMenus::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        QSKIP("needs an X server (run under xvfb-run)");
}

void TestHeaderMenus::init() {
    AppExitState = 0;
    m_db = std::make_unique<TestDb>();
    createStartupWindows();
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
}

void TestHeaderMenus::cleanup() {
    for (const char *name :
         {"BCButton1", "BCButton2", "BCButton3", "GradButton1", "GradButton4", "GradButton5", "GradButton19"})
        menuOf(name)->hide();
    destroyStartupWindows();
    m_db.reset();
}

QMenu *TestHeaderMenus::menuOf(const QString &name) const {
    if (name == QLatin1String("BCButton1"))
        return Form2->data_menu;
    if (name == QLatin1String("BCButton2"))
        return Form2->settings_menu;
    if (name == QLatin1String("BCButton3"))
        return Form2->help_menu;
    if (name == QLatin1String("GradButton4"))
        return Form2->contactsPage->PopupMenu1;
    if (name == QLatin1String("GradButton5"))
        return Form2->contactsPage->PopupMenu2;
    if (name == QLatin1String("GradButton19"))
        return Form2->calendarPage->PopupMenu3;
    return Form2->PopupMenu4;
}

void TestHeaderMenus::open(const QString &name) {
    clickAt(centreOf(button(name)));
    QTRY_VERIFY2(menuOf(name)->isVisible(), qPrintable(name + " did not open its menu"));
    QCOMPARE(button(name)->property("Tag").toInt(), 1);
}

void TestHeaderMenus::nextClickAfterAClose_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("closeBy");
    for (const char *name : {"BCButton2", "GradButton1"})
        for (const char *closeBy : {"click-on-the-button", "escape-on-the-button", "click-elsewhere"})
            QTest::addRow("%s-%s", name, closeBy) << QString::fromLatin1(name) << QString::fromLatin1(closeBy);
    QTest::newRow("BCButton1-click-on-the-button") << "BCButton1"
                                                   << "click-on-the-button";
    QTest::newRow("BCButton3-click-on-the-button") << "BCButton3"
                                                   << "click-on-the-button";
    // The contacts page's "Print" and "Delete" and the appointments page's "Delete" follow the same rule.
    for (const char *name : {"GradButton4", "GradButton5", "GradButton19"})
        for (const char *closeBy : {"click-on-the-button", "click-elsewhere"})
            QTest::addRow("%s-%s", name, closeBy) << QString::fromLatin1(name) << QString::fromLatin1(closeBy);
}

// Whatever closed the menu, it stays closed, its button's Tag says so, and the very next click opens it.
void TestHeaderMenus::nextClickAfterAClose() {
    QFETCH(QString, name);
    QFETCH(QString, closeBy);
    QWidget *b = button(name);
    QMenu *menu = menuOf(name);
    if (name == QLatin1String("GradButton19")) {
        Form2->PageControl1->setCurrentWidget(Form2->calendarPage);
        QTRY_VERIFY(b->isVisible());
    }

    open(name);
    if (closeBy == QLatin1String("click-on-the-button")) {
        clickAt(centreOf(b));
    } else if (closeBy == QLatin1String("escape-on-the-button")) {
        xdotool({"key", "Escape"});
    } else {
        // Away from the menu, which opens over the status bar below the appointments page's button.
        clickAt(centreOf(name == QLatin1String("GradButton19") ? static_cast<QWidget *>(Form2->calendarPage->Label27)
                                                              : Form2->statusBar()));
    }
    settle();
    QVERIFY2(!menu->isVisible(), "the menu did not close, or opened again");
    QCOMPARE(b->property("Tag").toInt(), 0);

    clickAt(centreOf(b));
    QTRY_VERIFY2(menu->isVisible(), "the click after the close opened nothing");
    // And once more round: the same click closes it again.
    clickAt(centreOf(b));
    settle();
    QVERIFY(!menu->isVisible());
    QCOMPARE(b->property("Tag").toInt(), 0);
}

void TestHeaderMenus::rightClickOpensOnlyCreate() {
    for (const QString name : {"BCButton1", "BCButton2", "BCButton3"}) {
        clickAt(centreOf(button(name)), 3);
        settle();
        QVERIFY2(!menuOf(name)->isVisible(), qPrintable(name));
        // A left click still opens the menu as usual afterwards.
        open(name);
        clickAt(centreOf(button(name)));
        settle();
        QVERIFY(!menuOf(name)->isVisible());
    }
    clickAt(centreOf(Form2->GradButton1), 3);
    QTRY_VERIFY(Form2->PopupMenu4->isVisible());
}

QTEST_MAIN(TestHeaderMenus)
#include "tst_headermenus.moc"
