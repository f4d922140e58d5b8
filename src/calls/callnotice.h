#pragma once
// The e-mail sent for each incoming call: its text, its MIME message, one send through the SMTP routine, and
// the thread that sends the calls handed to it one after the other, so that the listener never waits for a
// mail server.

#include "calls/wcall.h"
#include "platform/threads.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>

struct SmtpHooks;

namespace CallNotice {

// The body, lines separated by CR LF (none after the last): "You have an incoming call:", an empty line,
// "Date-time:" + the system's short date, a blank and its long time (no time for a call at exactly midnight),
// "Contact name:" + the name, "Phone number:" + the number. The labels are fixed, untranslated.
[[nodiscard]] QString text(const QDateTime &at, const QString &contactName, const QString &number);

// The notice's account, read afresh from the settings file at each notice; the password plain.
struct Settings {
    QString from;    // EMAIL, "Melvaro" when missing
    QString to;      // NOTIF_TO: addresses separated by ","
    QString subject; // NOTIF_SUBJ, "Melvaro: Incoming call" when missing
    QString server;  // SMTP_SRVR + ":" + SMTPPORT
    bool fullSsl = false;
    QString user;
    QString password;
};
// False with the reason when the stored password cannot be unprotected.
[[nodiscard]] bool readSettings(Settings *settings, QString *error);

// The message with the text as its one text/plain part in UTF-8; From, To and Subject are set through
// GMime's header functions, never pasted into header text. False with the reason when To holds no address.
[[nodiscard]] bool buildMessage(const Settings &settings, const QString &text, const QDateTime &date,
                                QByteArray *message, QString *error);

enum class Outcome {
    Sent,
    Refused, // the server refused a step (or the client an address): not reported to the user
    Failed,  // the settings, the message, the connection, TLS or a time-out: reported
};
struct Result {
    Outcome outcome = Outcome::Failed;
    QString detail; // for the error log; never holds the password
};
// Reads the settings, builds the notice for the call and sends it. Blocking, with the hooks' time-out and stop
// check (no progress hook: the sending thread's progress is not the notice's).
[[nodiscard]] Result send(const RecordedCall &call, const SmtpHooks &hooks);

// True when the text is one mail address, bare or as "name <address>": something on both sides of an "@",
// nothing an SMTP command could not carry.
[[nodiscard]] bool isMailAddress(const QString &entry);

// What the options dialog checks before it stores the notice's account: the first field that does not hold
// what a notice needs (From an address, To at least one address separated by ",", a server, the port empty
// or a whole number from 1 to 65535).
enum class Field { None, From, To, Server, Port };
[[nodiscard]] Field firstBadField(const QString &from, const QString &to, const QString &server,
                                  const QString &port);

} // namespace CallNotice

// Sends the notices of the calls handed to it, in the order they came, on a thread of its own: the listener
// only puts a call on the queue. A notice that fails on the way runs reportFailure on the main thread (in a
// synchronized call); a refusal by the server is only logged. When the thread is asked to end (the exit), a
// notice in flight is given up at once and those still queued are dropped.
class CallNoticeSender : public TThreadBase {
    Q_OBJECT
public:
    explicit CallNoticeSender(std::function<void()> reportFailure, QObject *parent = nullptr);
    ~CallNoticeSender() override;

    // Any thread; returns at once.
    void enqueue(const RecordedCall &call);
    // Calls queued or being sent.
    int pending() const;
    // Tests and benchmarks shorten the wait for a silent server (SmtpHooks::timeoutMs otherwise).
    void setTimeoutMs(int ms);

protected:
    void Execute() override;

private:
    bool stopping() const;

    std::function<void()> m_reportFailure;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    QList<RecordedCall> m_queue;
    bool m_inFlight = false;
    int m_timeoutMs = 0;
};
