// The main window on a real X server with no window manager and no tray, as a bare session has it: its first
// show, which nothing else maximises, takes the screen's room.
#include "app/addr.h"
#include "calls/melvaro_main.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

class TestFramePlacement : public QObject {
    Q_OBJECT

private slots:
    void firstShowFillsTheScreen()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("a tray is available here");
        TestDb db(false);
        db.dirs().createFolders();
        createStartupWindows();
        Form1->startWithoutTray();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const QRect room = Form2->screen()->availableGeometry();
        QTRY_COMPARE(Form2->frameGeometry().size(), room.size());
        destroyStartupWindows();
    }
};

QTEST_MAIN(TestFramePlacement)
#include "tst_frameplacement.moc"
