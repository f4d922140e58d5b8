/*
 * Turns stored contact values into addresses that the link buttons open. A Skype name becomes a
 * "skype:" address, and a web value is accepted only as an http or https address with a host.
 */
#include "contacts/contactlinks.h"

namespace ContactLinks {

QUrl skype(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QUrl();
    return QUrl(QStringLiteral("skype:") + QString::fromLatin1(QUrl::toPercentEncoding(name.trimmed())),
                QUrl::StrictMode);
}

QUrl webPage(const QString &stored)
{
    QString text = stored.trimmed();
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace ContactLinks
