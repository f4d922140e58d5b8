#pragma once
// The incoming-call window: the last call with its number, time and caller, the four caller commands, and
// the program's tray icon with its menu and the real Exit. It also answers a second start's restore request
// and restarts the program after a resume from sleep.

#include "app/formbase.h"

#include <QWidget>

#include <functional>
#include <memory>

class CallNoticeSender;
class InstanceServer;
class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
struct CallerIdWindows;
struct RecordedCall;

class TForm1 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Captions and hints; starts answering a second start and listening for the resume from sleep.
    void FormCreate() override;
    void applyTranslation() override;

    // 1 once an exit was requested from the tray: the main window's close then really ends the program.
    int Tag = 0;

    QLabel *Label1, *Label2, *Label3; // date and time, number, contact's name
    QLabel *Image1, *Image2, *Image3; // the pictures before them
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;
    QTimer *Timer1; // closes a window shown for a call
    QSystemTrayIcon *TrayIcon1;
    QMenu *PopupMenu1;
    QAction *MenuItem3, *MenuItem1, *MenuItem5, *MenuItem4, *MenuItem2;

    // The contact of the call shown (EPAFES.AA), 0 when the caller is no contact.
    qint64 callContactKey() const { return m_contactKey; }

    void FormShow();
    void Timer1Timer();
    void MenuItem1Click();    // "Last incoming call"
    void MenuItem2Click();    // "Exit"
    void MenuItem3Click();    // "Main window" (also the icon's double click)
    void MenuItem4Click();    // "About..."
    void MenuItem5Click();    // "Show Widget on Desktop"
    void SpeedButton1Click(); // Create Contact
    void SpeedButton2Click(); // View Contact
    void SpeedButton3Click(); // Create Appointment
    void SpeedButton4Click(); // Look in MS-Outlook

    // Shows the main window maximized in front (a second start).
    void showMainWindow();
    // The start-up found no tray: the main window shows at once, and closing it is the Exit.
    void startWithoutTray();
    bool runsWithoutTray() const;

    // What the caller-ID listener has the windows do, on the main thread; the call notices go to a sender
    // thread started here, whose failures show "EXCEPTION" in the main window's status bar.
    CallerIdWindows callerIdWindows();
    void ShowModemDisconnected();
    void showModemConnected(const QString &description);
    void showBalloon();
    // The listener's call: the labels and the caller's key; showCall also shows the window for it.
    void fillCallLabels(const RecordedCall &call);
    void showCall(const RecordedCall &call);

    // The program's resume from sleep: every exit's state, then the program started again. Tests replace the
    // restart itself.
    void resumedFromSleep();
    std::function<bool()> restartProgram;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    // logind's PrepareForSleep; QtDBus delivers it to a slot named by its signature.
    void prepareForSleep(bool sleeping);

private:
    void buildWindow();
    void buildTray();
    void setCallLabels(const QString &number, const QString &when, const QString &name, qint64 contactKey);
    void listenForResume();

    InstanceServer *m_instanceServer;
    std::unique_ptr<CallNoticeSender> m_notices;
    qint64 m_contactKey = 0;
    bool m_labelsFromCall = false; // the next show keeps the listener's call instead of reading the log
    bool m_withoutTray = false;
};

extern TForm1 *Form1;
