#pragma once
// The main window: the frame around the four pages (header with page buttons and menu buttons, the main
// menu, the status bar) and the owner of the program's shared data.

#include "app/formbase.h"
#include "app/mainwindowinterface.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

struct FileError;
class GradButton;
class StyledMenuButton;
class MainData;
class ContactsPage;
class CallsPage;
class CalendarPage;
class MailPage;
class MailProgressPanel;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;
class QMutex;
class TThreadBase;
class ReminderScheduler;
namespace Randevu {
struct Row;
}
namespace SettingsKeys {
struct Key;
}

class TForm2 : public QMainWindow, public FormBase, public MainWindowInterface {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    void FormCreate() override;
    void applyTranslation() override;

    MainData &data() override { return *m_data; }
    QString LangCode;

    // Pages, indexes of PageControl1 as the page buttons choose them.
    enum Page { CallsPageIndex = 0, AppointmentsPageIndex = 1, EmailPageIndex = 2, ContactsPageIndex = 3 };
    QStackedWidget *PageControl1;
    ContactsPage *contactsPage;
    CallsPage *callsPage;
    CalendarPage *calendarPage;
    MailPage *mailPage;

    // Header
    QWidget *BCPanel1;
    StyledMenuButton *BCButton1, *BCButton2, *BCButton3; // Data, Settings, Help
    GradButton *GradButton1;                        // Create
    GradButton *GradButton22, *GradButton23, *GradButton24, *GradButton25; // page buttons
    QLabel *Label33; // today's name days
    QLabel *Image2;
    QMenu *data_menu, *settings_menu, *help_menu, *PopupMenu4;

    // Main menu and the twins in the drop-down menus
    QMenuBar *MainMenu1;
    QAction *MenuItem13, *MenuItem14, *MenuItem15, *MenuItem24; // Create > Appointment, Task, Contact, E-mail
    QAction *MenuItem51, *MenuItem9, *MenuItem26;               // Import contacts, BackUp, Exit
    QAction *MenuItem4, *MenuItem90, *MenuItem101;              // settings toggles
    QAction *MenuItem53, *MenuItem54, *MenuItem55;              // English, Greek, Russian
    QAction *MenuItem56, *MenuItem57;                           // E-mail accounts, Calls options
    QAction *MenuItem7, *MenuItem8;                             // Using Melvaro, About...
    QAction *MenuItem58, *MenuItem59, *MenuItem102;             // twins of the settings toggles
    QAction *MenuItem61, *MenuItem62, *MenuItem96;              // twins of the language entries

    // Status bar
    QStatusBar *StatusBar1;
    QLabel *StatusPanel0, *StatusPanel1;
    QWidget *Panel9;
    QLabel *Image6; // modem picture

    QTimer *Timer4; // 60-second mail timer; its tag names the threads it resumes
    int Timer4Tag = 0;

    // The reminders: Timer2 scans every 10 seconds once the database is connected (addr_reminders.cpp).
    QTimer *Timer2;
    void Timer2Timer();
    void ShowReminder(const Randevu::Row &row);
    void remindersChanged() override;

    // Shared state of the mail threads (filled by the mail subsystem).
    std::unique_ptr<QMutex> DelemailsLock;
    std::unique_ptr<QStringList> DelemailsList; // guarded by DelemailsLock
    // The server-deletion work list, made when it does not exist yet (hold DelemailsLock).
    QStringList &delemailsList();
    // The threads free themselves when they end: each reference is cleared by the thread's end, and at the
    // latest when the thread is freed.
    QPointer<QThread> ReceiveMailThread;
    QPointer<QThread> SendMailThread;
    QPointer<QThread> EmptyTrashThread;
    QPointer<QThread> NameDaysThread;
    QPointer<QThread> DeleteThread;
    // How long a requested exit waits for a running server-deletion thread (tests shorten it).
    int DeleteThreadJoinMs = 60000;

    // Menu handlers
    void MenuItem13Click();
    void MenuItem14Click();
    void GradButton2Click();
    void MenuItem24Click();
    void MenuItem51Click();
    void MenuItem9Click();
    void MenuItem26Click();
    void MenuItem4Click();
    void MenuItem90Click();
    void MenuItem101Click();
    void MenuItem53Click();
    void MenuItem54Click();
    void MenuItem55Click();
    void MenuItem56Click();
    void MenuItem57Click();
    void MenuItem7Click();
    void MenuItem8Click();

    // Page choice (mouse down on a page button)
    void choosePage(GradButton *button);

    // The contact editor's request for its next opening (PopupMenu10's Tag): 0 a new contact, -1 a new contact
    // for a call's number, else the key of the contact to edit. MenuItem41Click reads it and sets it back to 0;
    // for -1 it takes callNumber.
    int PopupMenu10Tag = 0;
    QAction *MenuItem41 = nullptr, *MenuItem42 = nullptr; // PopupMenu10: "New contact", "Edit selected"
    void MenuItem41Click(const QString &callNumber = QString());
    void MenuItem42Click();
    void GradButton3Click(); // contacts page "Edit"
    void GradButton9Click(); // calls page "Create contact"
    // The contacts list after a contact was stored: run again with the same record number current.
    void RefreshContactsKeepingRecNo();

    // The server-deletion thread: made by newDeleteThread (TMyThread4 on the work list unless a test sets
    // another), started by StartDeleteThread only while none runs and kept in DeleteThread; its end runs
    // DeleteThreadTerminated, which starts another one for lines that came after it had found the list empty.
    std::function<TThreadBase *()> newDeleteThread;
    bool StartDeleteThread();
    void DeleteThreadTerminated();
    // The Trash thread (TMyThread5, or what newEmptyTrashThread makes): StartEmptyTrash asks it to wipe the
    // Trash first; StartTrashThread hands it the wipe request as MailPage::MenuItem37's data holds it (and
    // clears it), unless one runs. Its end runs EmptyTrashThreadTerminated.
    std::function<TThreadBase *(bool wipe)> newEmptyTrashThread;
    void StartEmptyTrash() override;
    bool StartTrashThread();
    void EmptyTrashThreadTerminated();

    // Operations other windows call by this window's name
    void perevod();
    void Calendar1Change();
    void RefreshFolderUnreadCounts() override;
    void ReloadMessageList() override;
    QString chosenMailFolder() const override;
    void ShowSelectedMessage();
    // The first node of the tree whose folder name is `name` (letters a to z in either case), depth first.
    static QTreeWidgetItem *FindFolderNode(QTreeWidget *tree, const QString &name);
    void RefreshAppointmentList() override;
    void RefreshContactAppointments() override;
    void SelectFirstNote() override;
    void ListView5Click() override;
    void OpenNewAppointmentEditor(qint64 key, const QString &name, const QString &templatePath = QString()) override;

    // Receiving mail (the thread itself: mail/checkmail.h, the window side: addr_receive.cpp).
    // The check commands' one entry: creates the receiving thread, or resumes it with the request (the AA of
    // the one account to check, 0 for every account); false, and nothing done, while a run is under way.
    bool CheckMail(qint64 oneAccount);
    // Timer4's start and every tick: Tag 1 resumes the receiving thread, 2 both mail threads, 3 the sending
    // one, each only when it waits for its next run.
    void Timer4StartTimer();
    // The mail progress panel at the bottom of the window, driven by the threads' progress operations.
    MailProgressPanel *Panel6;
    // The check and send commands (addr_mail.cpp): "Check/Send mail", its menu PopupMenu14 with the runs and the
    // account entries (filled as it opens), and the panel's "Stop receiving".
    void GradButton21Click();
    void PopupMenu14Popup();
    void MenuItem91Click();
    void MenuItem92Click();
    void MenuItem93Click();
    void SubMenuClick(QAction *entry);
    void SpeedButton14Click();
    // What the receiving thread asks for; the progress display and the message list fill them in.
    void ShowReceiveProgress();
    void UpdateReceiveProgress(int message, int count, int percent);
    void HideReceiveProgress();
    void SelectFirstMessage() override;
    void ShowMessageSaveError(const FileError &why);
    void ShowAttachmentSaveError(const FileError &why);

    // Sending mail (the thread itself: mail/sendmailmsg.h, the window side: addr_receive.cpp).
    MailRunStart SendMail(qint64 accountAa = 0) override;
    // What the sending thread asks for; the progress display fills them in.
    void ShowSendProgress();
    void UpdateSendProgress(int message, int count, int percent);
    void HideSendProgress();

    // The main-window interface (mainwindowinterface.h), mostly forwarders to the handlers above.
    QStringList contactCategories() const override;
    QString langCode() const override { return LangCode; }
    QString nameDayLabel() const override;
    void setNameDaysThread(QThread *run) override;
    void openNewContactEditor(const QString &callNumber = QString()) override;
    void openContactEditor(qint64 key) override;
    void editCurrentContact() override;
    void contactsChanged() override;
    bool locateContact(qint64 key) override;
    void newAppointmentForCurrentContact() override;
    void OpenAppointmentEditor(qint64 appAa, const QDateTime &creTime) override;
    // Modes 1 to 4 open on the message list's focused entry, shown first; a request goes to messageEditorOpener
    // instead when one is set (tests of the callers).
    void OpenMessageEditor(int mode, const QString &address = QString()) override;
    std::function<void(int mode, const QString &address)> messageEditorOpener;
    void showFrame() override;
    void showFrameMaximized() override;
    void closeFrame() override;
    void showModemState(bool connected, const QString &hint) override;
    void setStatusText(const QString &text) override;
    void setCheckSendMailEnabled(bool enabled) override;
    bool emptyTrashRunning() const override { return EmptyTrashThread != nullptr; }
    bool serverDeletionRunning() const override { return DeleteThread != nullptr; }
    bool queueServerDeletions(const QStringList &lines) override;

    // Layouts: restore at creation, save at a requested exit. The savers give false with the first failure.
    void restoreColumnLayouts();
    [[nodiscard]] bool saveColumnLayouts(FileError *error);
    // The stored properties (check boxes, pages, page-button looks) once the window has been shown.
    [[nodiscard]] bool storeProperties(FileError *error);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void buildMenus();
    // The check and send commands' wiring and the progress panel (addr_mail.cpp).
    void wireMailCommands();
    // Whether an account exists; the notice that there is none otherwise.
    bool mailAccountsExist();
    // Receiving for one account (its AA) or every account (0); a new thread sets what Timer4 resumes.
    void startReceiving(qint64 oneAccount);
    // Sending through that account (0: the default one); a new thread sets what Timer4 resumes.
    void startSending(qint64 accountAa);
    void buildStatusBar();
    void buildReminders();
    void startReminders();
    void wireContactOpeners();
    void installSendHooks();
    // Whether the folder tree shows that fixed folder (MailFolders::Fixed).
    bool fixedFolderShown(int folder) const;
    void setPageButtonLook(GradButton *button, bool front);
    void toggleSetting(QAction *main, QAction *twin, const SettingsKeys::Key &key);
    bool syncTwins(QAction *main, QAction *twin);
    [[nodiscard]] bool writeFlag(const SettingsKeys::Key &key, bool on);
    void startBackgroundThreads();
    void startNameDaysRun();
    void installReceiveHooks();
    void wireDeletionThreads();
    // Start-up: the Trash thread without the wipe request.
    void startTrashRun();
    // The work list made when it is missing and no deletion thread runs.
    void ensureWorkList();
    // After a tray Exit: closes the window once neither clean-up thread runs.
    void closeWhenCleanedUp();
    // Starts a made clean-up thread, freeing itself, in its reference, with its end handler; false for none.
    bool startCleanUpThread(TThreadBase *thread, QPointer<QThread> &reference, void (TForm2::*terminated)());
    // Stops and joins both clean-up threads (the window is going).
    void stopCleanUpThreads();
    bool inboxShown() const;

    std::unique_ptr<MainData> m_data;
    ReminderScheduler *m_reminders = nullptr;
    bool m_propertiesRestored = false;
    bool m_framePlaced = false; // the first maximised show placed the window
};

extern TForm2 *Form2;
