#pragma once
// What the other windows use of the main window, without its widgets: the shared data, the contact commands,
// the frame, the modem picture, the tray Exit's clean-up and the refreshes that other windows ask for. TForm2
// implements it; windows reach it through mainWindow() and never include addr.h, so a window test can hand in
// a small fake (tests/support/fakemainwindow.h) instead of running the whole start-up.
//
// Everything here is called on the main thread; a thread reaches it only through a synchronized call.

#include <QDateTime>
#include <QString>
#include <QStringList>

class MainData;
class QThread;

// What a request to a mail thread did: made the thread, woke it for a run, or nothing (a run is under way).
enum class MailRunStart { Created, Resumed, Busy };

class MainWindowInterface {
public:
    MainWindowInterface(const MainWindowInterface &) = delete;
    MainWindowInterface &operator=(const MainWindowInterface &) = delete;
    // Withdraws this main window when it is the one published.
    virtual ~MainWindowInterface();

    // ---- data ----
    // Connection1, the shared datasets and the contact index (MainData::contactIndex()).
    virtual MainData &data() = 0;
    // The category names that the contacts page offers after "All", as it offers them now.
    virtual QStringList contactCategories() const = 0;
    // The language code of the moment ("en", "el", "ru" or the system's): it names the help page and the
    // report templates.
    virtual QString langCode() const = 0;

    // ---- contacts ----
    // Opens a contact editor window for a new contact; with a call's number the new contact gets that number
    // and the call is given to it when stored.
    virtual void openNewContactEditor(const QString &callNumber = QString()) = 0;
    // Opens a contact editor window on the stored contact with that key (EPAFES.AA).
    virtual void openContactEditor(qint64 key) = 0;
    // Opens the contacts page's current contact in an editor window (nothing when there is none).
    virtual void editCurrentContact() = 0;
    // A contact was stored or deleted elsewhere: the contacts list runs again keeping its record number, and
    // the calls list re-reads its names. Throws DbError.
    virtual void contactsChanged() = 0;
    // Makes the contact with that key the contacts page's current one, listing every contact when the list
    // does not hold it; false when there is no such contact.
    virtual bool locateContact(qint64 key) = 0;
    // Create > Appointment: a new appointment for the contacts page's current contact.
    virtual void newAppointmentForCurrentContact() = 0;

    // ---- calendar, mail ----
    // Opens the stored entry with that key (one of the series created at creTime) in an editor window: one
    // row, or its whole series as the periodic question answers.
    virtual void OpenAppointmentEditor(qint64 appAa, const QDateTime &creTime) = 0;
    // A reminder was written (an entry saved with one): the scheduler looks again for the earliest coming one.
    virtual void remindersChanged() = 0;
    // Opens a message editor window in a mode (0 a new message, optionally to `address`; 1 reply, 2 reply to
    // all, 3 forward, 4 a stored message opened again). Callers of mode 0 check first that an account exists.
    virtual void OpenMessageEditor(int mode, const QString &address = QString()) = 0;
    // Sends the Outgoing folder through the account with that AA (0: the default account): creates the sending
    // thread, or resumes it when it waits for its next run; Busy, and nothing done, while a run is under way (a
    // message queued meanwhile goes with the next run). The mail timer's Tag is the caller's business.
    virtual MailRunStart SendMail(qint64 accountAa = 0) = 0;

    // ---- frame ----
    // Brings the main window to the front, out of the minimized state.
    virtual void showFrame() = 0;
    // Brings it to the front maximized (a second start asked for it).
    virtual void showFrameMaximized() = 0;
    // Closes it as its close box does; after a tray Exit this ends the program.
    virtual void closeFrame() = 0;
    // The modem picture of the status bar and its hint.
    virtual void showModemState(bool connected, const QString &hint) = 0;
    // Panel 0 of the status bar.
    virtual void setStatusText(const QString &text) = 0;
    // The e-mail page's "Check/Send mail" buttons (GradButton21 and its drop-down part GradButton20).
    virtual void setCheckSendMailEnabled(bool enabled) = 0;

    // ---- the tray Exit's clean-up ----
    // Starts emptying the Trash when no such run goes on.
    virtual void StartEmptyTrash() = 0;
    virtual bool emptyTrashRunning() const = 0;
    // Whether the server-deletion thread runs.
    virtual bool serverDeletionRunning() const = 0;
    // Adds lines to the server-deletion work list and starts the one deletion thread when none runs (a running
    // one takes the new lines too); true while a deletion thread runs.
    virtual bool queueServerDeletions(const QStringList &lines) = 0;

    // ---- refreshes other windows ask for, by the main window's names for them ----
    virtual void RefreshFolderUnreadCounts() = 0;  // the folder tree's unread counts
    virtual void ReloadMessageList() = 0;          // the message list from EMAILS as it is open
    virtual void SelectFirstMessage() = 0;         // the message list's first entry focused and selected
    // The folder name of the e-mail page's chosen node (empty before one is chosen).
    virtual QString chosenMailFolder() const = 0;
    virtual void RefreshAppointmentList() = 0;     // the appointments page's list
    virtual void RefreshContactAppointments() = 0; // the contacts page's appointment list of the current contact
    virtual void SelectFirstNote() = 0;            // the contacts page's note list on its first note
    virtual void ListView5Click() = 0;             // the contacts page's selected note shown

    // ---- the name-day window ----
    // Label33's text: the caption and today's names.
    virtual QString nameDayLabel() const = 0;
    // NameDaysThread: the name-day run a window started (null once it has ended).
    virtual void setNameDaysThread(QThread *run) = 0;

    // ---- the appointment editor's openers ----
    // A new entry or note in a window of its own, by the mode set on Form11 (0 appointment with the contact,
    // 1 task, 3 blank note, 4 note from the template file of the caller).
    virtual void OpenNewAppointmentEditor(qint64 key, const QString &name, const QString &templatePath = QString()) = 0;

protected:
    // Publishes this main window: from now on mainWindow() returns it.
    MainWindowInterface();
};

// The main window that windows work with; null before one exists and after it is destroyed.
MainWindowInterface *mainWindow();
