#pragma once
// The caller-ID listener: a thread that opens the modem, switches its caller identification on, polls it
// and turns each call it reports into a row of the calls log INCOMING.

#include "calls/atmodem.h"
#include "calls/calleridparser.h"
#include "platform/threads.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class MainData;
class ContactDirectory;

// The call state shared with the incoming-call window: 4 while the window is shown for a call, else 0.
// Written on the main thread only.
extern int CallState;

// The listener's settings, read once when it starts; later changes take effect at the next start.
struct CallerIdSettings {
    QString port;                      // MODEMPORT: a port name ("ttyS0") or a device path
    QString description;               // MODEMDESC
    QString initCommands;              // MODEM_CID_AT, one command per line
    bool openDirectoryContact = false; // OPEN_OUTLOOK_CONTACT
    bool sendNotice = false;           // DOCALLSNOTIF

    static CallerIdSettings read();
};

// A call as the listener recorded it.
struct RecordedCall {
    QString number;         // digits as the modem sent them, or "NO NUMBER"
    QDateTime at;           // seconds 0
    QString dateText;       // "14/12/2026, 09:05", the pop-up's date label
    qint64 contactCode = 0; // EPAFES.AA of the caller, 0 when no contact holds the number
    QString contactName;    // ONOMA of the caller, empty when none
};

// What the listener needs done by the windows, each run on the main thread while the listener waits. The
// main window fills these in; an empty one is skipped. Those that may open a message box (the lookup error,
// the directory lookup) run in a queued call of their own, never inside a synchronized call, and own what
// they use: an exit does not wait for the user to close the box.
struct CallerIdWindows {
    // TForm1::ShowModemDisconnected: Image6 image 0, hint MODEMDESC (read afresh) + " Disconnected", the
    // main window shown. At a failed start and when the port fails while listening.
    std::function<void()> showModemDisconnected;
    // Image6 image 1, hint description + " Connected", then the tray icon's balloon.
    std::function<void(const QString &description)> showModemConnected;
    // The lookup of the caller failed: an error box with the database's message.
    std::function<void(const QString &message)> showLookupError;
    // The call is stored: the pop-up's Label2 (number), Label1 (dateText) and Label3 (contactName).
    std::function<void(const RecordedCall &)> fillCallLabels;
    // The pop-up's directory lookup of the caller (SpeedButton4); only while a directory is available.
    std::function<void()> lookUpInDirectory;
    // The pop-up's "Last incoming call" (MenuItem1), showing this call; CallState is 4 already.
    std::function<void(const RecordedCall &)> showCall;
    // Not synchronized, on the listener's thread: hands the call to the notice e-mail's sender and returns at
    // once (the main window queues it on a CallNoticeSender); the modem is polled again right away.
    std::function<void(const RecordedCall &)> sendCallNotification;
};

// Lookup and insert of one call on the main window's datasets (CALLER, Query1, INCOMING), main thread only.
// Throws DbError; nothing is stored when the lookup or the insert fails.
class CallRecorder {
public:
    explicit CallRecorder(MainData &data) : m_data(data) {}

    // The call with its caller: the first contact (in the database's order) that holds the number in one
    // of its ten phone columns; none for a withheld number.
    RecordedCall lookUp(const CallerId::Call &call);
    // Inserts the INCOMING row, committed.
    void insert(const RecordedCall &call);
    // Re-runs the calls list with its current statement, when it is open.
    void refreshCalls();

    static const QString LookupSql;
    static const QString InsertSql;

private:
    MainData &m_data;
};

class TMyThread1 : public TThreadBase {
    Q_OBJECT
public:
    TMyThread1(MainData *data, CallerIdWindows windows, QObject *parent = nullptr);
    ~TMyThread1() override;

    // Tests shorten the modem's waits and its time-out.
    void setTimings(const ModemStart::Timings &timings, int atTimeoutMs);
    // The directory the caller is looked up in; ContactDirectory::current() unless set.
    void setDirectory(ContactDirectory *directory) { m_directory = directory; }

    // The backup pauses the listener (after the poll at hand; the port stays open, and what the modem sends
    // meanwhile waits in the port's buffer) and lets it go on afterwards.
    void pauseListening();
    void resumeListening();
    bool isListeningPaused() const { return m_paused.load(); }

protected:
    void Execute() override;

private:
    bool stopping() const;
    bool sync(const std::function<void()> &fn);
    bool showModal(std::function<void()> fn);
    bool pause(int ms);
    void waitWhilePaused();
    void listen(AtModem &modem, const CallerIdSettings &settings);
    bool sleepBeforeNextPoll(AtModem &modem, const QElapsedTimer &sincePoll);
    void takeCall(const QByteArray &reply, const CallerIdSettings &settings);
    // The notice e-mail of a call just shown, when the settings ask for one: queued, never waited for.
    void SendCallNotification(const RecordedCall &call);

    MainData *m_data;
    CallerIdWindows m_windows;
    std::atomic<ContactDirectory *> m_directory{nullptr};
    ModemStart::Timings m_timings;
    int m_atTimeoutMs = 1000;

    QMutex m_pauseLock;
    QWaitCondition m_pauseWake;
    bool m_pauseWanted = false;
    std::atomic<bool> m_paused{false};
};
