// The tray icon on a real X server with a tray host (trayer): the icon is embedded and its menu opens at a
// right click, as a user's click reaches it (xdotool).

#include "calls/melvaro_main.h"
#include "platform/threads.h"

#include "testenv.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

class TestCallWindowTray : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconIsShownAndItsMenuOpens();

private:
    std::unique_ptr<QProcess> m_trayHost;
};

void TestCallWindowTray::initTestCase() {
    if (QStandardPaths::findExecutable("trayer").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("trayer or xdotool is not installed");
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        QSKIP("needs an X server (run under xvfb-run)");
    m_trayHost = std::make_unique<QProcess>();
    m_trayHost->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                                 "--height", "28", "--SetDockType", "true"});
    QVERIFY(m_trayHost->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestCallWindowTray::cleanupTestCase() {
    if (m_trayHost && m_trayHost->state() != QProcess::NotRunning) {
        m_trayHost->terminate();
        if (!m_trayHost->waitForFinished(3000))
            m_trayHost->kill();
        m_trayHost->waitForFinished(3000);
    }
}

void TestCallWindowTray::iconIsShownAndItsMenuOpens() {
    TestDataDirs dirs;
    TForm1 window;
    window.TrayIcon1->show();
    QTRY_VERIFY_WITH_TIMEOUT(!window.TrayIcon1->geometry().isEmpty(), 10000);
    QCOMPARE(window.TrayIcon1->toolTip(), QStringLiteral("Melvaro"));

    // The host may still be placing the icon when it first reports a geometry: click again until it answers.
    for (int attempt = 0; attempt < 10 && !window.PopupMenu1->isVisible(); ++attempt) {
        const QPoint centre = window.TrayIcon1->geometry().center();
        QCOMPARE(QProcess::execute(
                     "xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"}),
                 0);
        for (int i = 0; i < 20 && !window.PopupMenu1->isVisible(); ++i)
            QTest::qWait(50);
    }
    QVERIFY(window.PopupMenu1->isVisible());
    QStringList items;
    for (QAction *a : window.PopupMenu1->actions())
        items << a->text();
    QCOMPARE(items, (QStringList{"Main window", "Last incoming call", "Show Widget on Desktop", "About...", "Exit"}));
    window.PopupMenu1->hide();
    window.TrayIcon1->hide();
}

QTEST_MAIN(TestCallWindowTray)
#include "tst_callwindow_tray.moc"
