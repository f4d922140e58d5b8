/*
 * Builds and sends the e-mail notice for each recorded call, and runs the thread that sends those
 * notices one after another. send reads the settings afresh and checks the server text. It then
 * builds the body with text, turns it into a CR LF MIME message with GMime in buildMessage, and
 * hands it to SmtpSendMessage, whose report picks Sent, Refused or Failed. CallNoticeSender keeps
 * a queue guarded by m_lock. enqueue appends a call and wakes the worker; Execute takes one call
 * under the lock and sends it outside the lock. m_inFlight lets pending count the call that is
 * being sent. isMailAddress and firstBadField are the checks the options dialog runs before it
 * stores the account.
 */
#include "calls/callnotice.h"

#include "mail/accountstore.h"
#include "mail/gmimeinclude.h"
#include "mail/mailtext.h"
#include "mail/messageid.h"
#include "mail/mimewalk.h"
#include "mail/smtpsend.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/errorlog.h"

#include <QStringList>

#include <algorithm>

namespace CallNotice {

namespace {

bool hasControl(const QString &text) {
    // Any C0 control character or DEL, so a CR or LF inside an entry stops it from being a single
    // address.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Each entry as GMime reads it; an entry it reads as no address (the default sender "Melvaro") goes in as the
// mailbox's address, so the header still says what the envelope says.
void addAddresses(GMimeMessage *message, GMimeAddressType type, const QStringList &entries) {
    InternetAddressList *target = g_mime_message_get_addresses(message, type);
    for (const QString &entry : entries) {
        const QByteArray utf8 = MailText::cleanHeader(entry).trimmed().toUtf8();
        InternetAddressList *parsed = internet_address_list_parse(nullptr, utf8.constData());
        // When GMime reads the entry, its addresses are appended to the message's list; the parsed
        // list is released below in both branches.
        if (parsed && internet_address_list_length(parsed) > 0) {
            internet_address_list_append(target, parsed);
        } else {
            InternetAddress *mailbox = internet_address_mailbox_new(nullptr, utf8.constData());
            internet_address_list_add(target, mailbox);
            // The local reference is dropped once the mailbox has been added to the list.
            g_object_unref(mailbox);
        }
        if (parsed)
            g_object_unref(parsed);
    }
}

QByteArray written(GMimeMessage *message) {
    GMimeFormatOptions *options = g_mime_format_options_new();
    // DOS newlines make every line end in CR LF, as SMTP carries it.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GMimeStream *memory = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(message), options, memory);
    const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    // The bytes are copied out before the memory stream is released.
    QByteArray out(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(memory);
    g_mime_format_options_free(options);
    return out;
}

} // namespace

QString text(const QDateTime &at, const QString &contactName, const QString &number) {
    QString when = Dates::formatShortDate(at.date());
    if (at.time() != QTime(0, 0))
        when += QLatin1Char(' ') + Dates::formatLongTime(at.time());
    return QStringList{QStringLiteral("You have an incoming call:"), QString(), QStringLiteral("Date-time:") + when,
                       QStringLiteral("Contact name:") + contactName, QStringLiteral("Phone number:") + number}
        .join(QStringLiteral("\r\n"));
}

bool readSettings(Settings *settings, QString *error) {
    const AppSettings file;
    // Values are gathered in a local copy, so *settings is left untouched when the password cannot
    // be read.
    Settings s;
    s.from = file.valueOther(SettingsKeys::EMAIL);
    s.to = file.value(SettingsKeys::NOTIF_TO);
    s.subject = file.valueOther(SettingsKeys::NOTIF_SUBJ);
    // Example: server "smtp" and port "587" give "smtp:587"; an empty port gives "smtp:", which
    // send then checks with parseSmtpServer.
    s.server = file.value(SettingsKeys::SMTP_SRVR) + QLatin1Char(':') + file.value(SettingsKeys::SMTPPORT);
    s.fullSsl = file.flag(SettingsKeys::SMTP_SSL);
    s.user = file.value(SettingsKeys::SMTP_USRNAME);
    if (!file.secret(SettingsKeys::SMTP_PASSWRD, &s.password)) {
        *error = QStringLiteral("the stored SMTP password cannot be read: ") + file.lastError();
        return false;
    }
    *settings = s;
    return true;
}

bool buildMessage(const Settings &settings, const QString &body, const QDateTime &date, QByteArray *out,
                  QString *error) {
    const QStringList recipients = splitRecipientText(settings.to);
    // This is checked before any GMime object exists, so the failing path has nothing to free.
    if (recipients.isEmpty()) {
        *error = QStringLiteral("no recipient is set (To:)");
        return false;
    }
    Mime::init();
    GMimeMessage *message = g_mime_message_new(TRUE);
    addAddresses(message, GMIME_ADDRESS_TYPE_FROM, {settings.from});
    addAddresses(message, GMIME_ADDRESS_TYPE_TO, recipients);
    g_mime_message_set_subject(message, MailText::cleanHeader(settings.subject).trimmed().toUtf8().constData(),
                               "utf-8");
    // The call's date goes to GMime as local time, built from its seconds since the epoch.
    GDateTime *when = g_date_time_new_from_unix_local(date.toSecsSinceEpoch());
    g_mime_message_set_date(message, when);
    g_date_time_unref(when);
    g_mime_message_set_message_id(message, MessageId::next(date).toUtf8().constData());

    GMimeTextPart *part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(part, body.toUtf8().constData());
    g_mime_text_part_set_charset(part, "utf-8");
    // Plain ASCII goes as it is; a Greek or Cyrillic name is encoded, for servers without 8BITMIME.
    g_mime_part_set_content_encoding(
        GMIME_PART(part), g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_message_set_mime_part(message, GMIME_OBJECT(part));
    g_object_unref(part);

    *out = written(message);
    g_object_unref(message);
    return true;
}

Result send(const RecordedCall &call, const SmtpHooks &hooks) {
    Settings settings;
    QString error;
    if (!readSettings(&settings, &error))
        return {Outcome::Failed, error};
    // The server text is checked before any message is built, so a bad server fails without
    // touching GMime.
    if (!parseSmtpServer(settings.server).valid)
        return {Outcome::Failed, QStringLiteral("no SMTP server, or its port is no number: ") + settings.server};
    QByteArray message;
    if (!buildMessage(settings, text(call.at, call.contactName, call.number), Clock::now(), &message, &error))
        return {Outcome::Failed, error};
    SmtpHooks own = hooks;
    // The copy drops only the progress hook; the time-out and stop check pass through.
    own.progress = nullptr;
    SmtpReport report;
    if (SmtpSendMessage(settings.from, splitRecipientText(settings.to), settings.server, settings.fullSsl, message,
                        settings.user, settings.password, own, &report))
        return {Outcome::Sent, {}};
    QString detail = report.error;
    if (!report.lastReply.isEmpty())
        detail += QStringLiteral("\r\nServer reply: ") + QString::fromUtf8(report.lastReply);
    // Only a connection failure counts as Failed and reaches the user; any other refusal is
    // Refused and is only logged.
    return {report.connectionFailed ? Outcome::Failed : Outcome::Refused, detail};
}

bool isMailAddress(const QString &entry) {
    const QString address = smtpAddressPart(entry);
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // Example: "a@b" passes, "@b" and "a@" fail. lastIndexOf means that for "x@y@z" the split
    // falls at the last '@'.
    return !hasControl(entry) && isSafeSmtpAddress(address) && at > 0 && at < address.size() - 1;
}

Field firstBadField(const QString &from, const QString &to, const QString &server, const QString &port) {
    // The order of the checks decides which field the dialog focuses when several are wrong: From,
    // then To, then Server, then Port.
    if (!isMailAddress(from))
        return Field::From;
    const QStringList recipients = splitRecipientText(to);
    if (recipients.isEmpty() || !std::all_of(recipients.begin(), recipients.end(), isMailAddress))
        return Field::To;
    if (server.trimmed().isEmpty())
        return Field::Server;
    // An empty port is allowed. A port such as "abc", for which portNumber gives 0, is refused
    // here.
    if (!port.trimmed().isEmpty() && AccountStore::portNumber(port.trimmed()) == 0)
        return Field::Port;
    // A host that carries a port of its own ("smtp.x:587") would make the server text unreadable.
    if (!parseSmtpServer(server + QLatin1Char(':') + port).valid)
        return Field::Server;
    return Field::None;
}

} // namespace CallNotice

// ---- CallNoticeSender ----

CallNoticeSender::CallNoticeSender(std::function<void()> reportFailure, QObject *parent)
    : TThreadBase(parent), m_reportFailure(std::move(reportFailure)) {
    Mime::init();
}

CallNoticeSender::~CallNoticeSender() {
    // Waiting here means Execute has ended before the queue and lock it uses are destroyed.
    stopAndWait();
}

void CallNoticeSender::enqueue(const RecordedCall &call) {
    QMutexLocker lock(&m_lock);
    // Once stopping, new calls are dropped, which matches the queue being cleared on the way out.
    if (stopping())
        return;
    m_queue.append(call);
    m_wake.wakeAll();
}

int CallNoticeSender::pending() const {
    QMutexLocker lock(&m_lock);
    // Example: two calls queued while one is being sent gives 3.
    return int(m_queue.size()) + (m_inFlight ? 1 : 0);
}

void CallNoticeSender::setTimeoutMs(int ms) {
    QMutexLocker lock(&m_lock);
    m_timeoutMs = ms;
}

bool CallNoticeSender::stopping() const {
    // True when the thread has been terminated or AppExitState holds 2; it is checked both under
    // and outside m_lock.
    return Terminated() || AppExitState.load() == 2;
}

void CallNoticeSender::Execute() {
    for (;;) {
        RecordedCall call;
        SmtpHooks hooks;
        {
            QMutexLocker lock(&m_lock);
            // Terminate() wakes the base's own wait only: the exit is seen here within one slice.
            while (m_queue.isEmpty() && !stopping())
                m_wake.wait(&m_lock, 100);
            // On the way out, queued calls are dropped unsent.
            if (stopping()) {
                m_queue.clear();
                return;
            }
            call = m_queue.takeFirst();
            // The call is taken and marked in flight under the same lock, so pending never misses
            // it in between.
            m_inFlight = true;
            // Only a positive value overrides the hooks' own time-out.
            if (m_timeoutMs > 0)
                hooks.timeoutMs = m_timeoutMs;
        }
        // The stop check lets a send in progress give up as soon as the thread is asked to end.
        hooks.stop = [this] { return stopping(); };
        const CallNotice::Result result = CallNotice::send(call, hooks);
        // Failures seen while stopping are neither logged nor reported.
        if (result.outcome != CallNotice::Outcome::Sent && !stopping()) {
            (void)ErrorLog::append(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                   QStringLiteral(" Call notice for %1 not sent: ").arg(call.number) + result.detail);
            if (result.outcome == CallNotice::Outcome::Failed && m_reportFailure)
                (void)TThreadBase::Synchronize(m_reportFailure);
        }
        QMutexLocker lock(&m_lock);
        // Cleared under the lock so that pending drops the call only once it is finished.
        m_inFlight = false;
    }
}
