/*
 * Turns a MailFailure's kind, together with the host, port, timeout, detail and certificate errors
 * it carries, into the localized message shown to the user. logText gives a log form of the same
 * message that adds the detail when the message does not already contain it.
 */
#include "mail/mailfailure.h"

#include "app/localization.h"

#include <QDateTime>
#include <QSslCertificate>
#include <QStringList>

namespace {

// The UTC date of a moment, in ISO year-month-day form, used in the certificate validity messages.
QString day(const QDateTime &when) {
    return when.toUTC().date().toString(Qt::ISODate);
}

// Why the certificate is not trusted, each reason once (one problem may come as several errors).
QString certificateReasons(const QList<QSslError> &errors, const QString &host) {
    QStringList reasons;
    for (const QSslError &e : errors) {
        QString reason;
        switch (e.error()) {
        case QSslError::CertificateExpired:
            reason = L10n::str(L10n::Key::mailcertexpired).arg(day(e.certificate().expiryDate()));
            break;
        case QSslError::CertificateNotYetValid:
            reason = L10n::str(L10n::Key::mailcertnotyetvalid).arg(day(e.certificate().effectiveDate()));
            break;
        case QSslError::HostNameMismatch:
            reason = L10n::str(L10n::Key::mailcertotherhost).arg(host);
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
            reason = L10n::str(L10n::Key::mailcertunknownissuer);
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            reason = L10n::str(L10n::Key::mailcertselfsigned);
            break;
        default:
            reason = e.errorString();
            break;
        }
        // Several errors can share one text. For example, a missing issuer reported as both
        // UnableToGetIssuerCertificate and UnableToVerifyFirstCertificate gives the unknown-issuer
        // reason once.
        if (!reasons.contains(reason))
            reasons << reason;
    }
    return reasons.join(QStringLiteral("; "));
}

} // namespace

QString MailFailure::text() const {
    switch (kind) {
    case Kind::None:
    case Kind::Stopped:
        return {};
    case Kind::HostNotFound:
        return L10n::str(L10n::Key::mailfailurehostnotfound).arg(host);
    case Kind::ConnectionRefused:
        return L10n::str(L10n::Key::mailfailurerefused).arg(host).arg(port);
    case Kind::Unreachable:
        return L10n::str(L10n::Key::mailfailureunreachable).arg(host).arg(port).arg(detail);
    case Kind::TimedOut:
        // The timeout is shown in whole seconds, rounded up: 1500 ms gives 2, 2000 gives 2 and 1
        // gives 1.
        return L10n::str(L10n::Key::mailfailuretimedout).arg(host).arg((timeoutMs + 999) / 1000);
    case Kind::ConnectionLost:
        return L10n::str(L10n::Key::mailfailurelost).arg(host);
    case Kind::SecureConnectionFailed:
        // The two-argument arg fills %1 and %2 in one pass, so percent signs inside host or detail
        // are not filled in again.
        return L10n::str(L10n::Key::mailfailuresecure).arg(host, detail);
    case Kind::CertificateNotTrusted:
        return L10n::str(L10n::Key::mailfailurecertificate).arg(host, certificateReasons(certificateErrors, host));
    case Kind::NotAMailServer:
        return L10n::str(L10n::Key::mailfailurenotmailserver).arg(host).arg(port);
    case Kind::PasswordRefused:
        // The receiving thread's own words for a refused password, whichever protocol refused it.
        return QStringLiteral("Can not connect - the password is wrong!");
    }
    // Reached only for a kind value outside the cases listed above.
    return {};
}

QString MailFailure::logText() const {
    const QString shown = text();
    // For example, message "M" with detail "reset" gives "M (reset)". An empty detail, or one the
    // message already contains, gives the message alone. For None or Stopped with a detail, the
    // result is " (detail)".
    if (detail.isEmpty() || shown.contains(detail))
        return shown;
    return shown + QStringLiteral(" (") + detail + QLatin1Char(')');
}
