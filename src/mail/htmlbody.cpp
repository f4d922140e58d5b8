/*
 * Edits HTML bodies as bytes: it reads or rewrites the charset that a <meta> in the head declares,
 * and it turns cid: references into references to the inline images' files. The bytes are searched
 * as Latin-1, one character per byte, so every offset a match gives is a byte offset into the
 * original.
 */
#include "mail/htmlbody.h"

#include <QRegularExpression>

namespace HtmlBody {

namespace {

// The head ends at </head> or where the body starts; a document with neither is searched as a whole.
qsizetype headEnd(const QByteArray &html) {
    static const QRegularExpression end(QStringLiteral("</head\\s*>|<body[\\s>]"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = end.match(QString::fromLatin1(html));
    return m.hasMatch() ? m.capturedStart() : html.size();
}

const QRegularExpression &metaCharset() {
    // <meta charset="x"> and <meta http-equiv="Content-Type" content="text/html; charset=x">
    static const QRegularExpression re(QStringLiteral("<meta\\b[^>]*?\\bcharset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Characters that may go on a Content-ID after "cid:" (RFC 5322 atext, "@" and ".", "%" for encoded ones);
// a quote, a blank, ">", ")", "&" or the end close the reference.
bool continuesId(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%*+-/=?^_`{|}~.@").contains(c);
}

} // namespace

// Only the head is searched and the first declaration wins; a head without a declaration gives an
// empty array.
QByteArray declaredCharset(const QByteArray &html) {
    const QString head = QString::fromLatin1(html.left(headEnd(html)));
    const QRegularExpressionMatch m = metaCharset().match(head);
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// Every declaration in the head is rewritten, but only the declared name changes
// (charset=windows-1252 becomes charset=UTF-8); the bytes themselves are not converted.
QByteArray declareUtf8(const QByteArray &html) {
    const qsizetype end = headEnd(html);
    // Latin-1 keeps one character per byte, so the offsets found are byte offsets.
    const QString head = QString::fromLatin1(html.left(end));
    QByteArray out;
    qsizetype done = 0;
    auto it = metaCharset().globalMatch(head);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(done, m.capturedStart(1) - done);
        out += "UTF-8";
        done = m.capturedEnd(1);
    }
    // When nothing matched, done is still 0 and the input is returned as it was.
    if (done == 0)
        return html;
    out += html.mid(done);
    return out;
}

QByteArray fileReference(const QString &fileName) {
    QByteArray out;
    for (char c : fileName.toUtf8()) {
        // Bytes from 0x80 up pass through as UTF-8; for example, "a b#1.png" becomes
        // a%20b%231.png.
        if (QByteArrayView(" \"'<>&#%").contains(c) || uchar(c) < 0x20)
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

QSet<QString> replaceContentIds(QByteArray *html, const QHash<QString, QString> &names) {
    // Content-IDs match case-insensitively: each lowercased ID leads back to the key as given in
    // names.
    QHash<QString, QString> byLowerId;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        byLowerId.insert(it.key().toLower(), it.key());
    QSet<QString> used;
    QByteArray out;
    out.reserve(html->size());
    const QByteArray &in = *html;
    qsizetype i = 0;
    while (i < in.size()) {
        const qsizetype at = in.indexOf(':', i);
        if (at < 0) {
            out += in.mid(i);
            break;
        }
        // "cid" must lie in the part not yet copied, just before the colon, and must not end a
        // longer word, so "acid:" is left alone.
        const bool prefixed = at - 3 >= i && qstrnicmp(in.constData() + at - 3, "cid", 3) == 0 &&
                              (at - 4 < 0 || !QChar::isLetterOrNumber(uchar(in.at(at - 4))));
        if (!prefixed) {
            out += in.mid(i, at + 1 - i);
            i = at + 1;
            continue;
        }
        qsizetype end = at + 1;
        while (end < in.size() && continuesId(in.at(end)))
            ++end;
        const QByteArray token = in.mid(at + 1, end - at - 1);
        // Percent-encoded IDs are decoded before the lookup. Example: src="CID:Img1@x" with names
        // {img1@x: pic 1.png} becomes src="pic%201.png"; an empty or unknown ID is copied
        // unchanged.
        const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(token)).toLower();
        const auto found = byLowerId.constFind(id);
        if (token.isEmpty() || found == byLowerId.cend()) {
            out += in.mid(i, end - i);
        } else {
            out += in.mid(i, at - 3 - i);
            out += fileReference(names.value(*found));
            // The returned set holds the keys of names as given, each once however often the body
            // refers to it.
            used.insert(*found);
        }
        i = end;
    }
    *html = out;
    return used;
}

} // namespace HtmlBody
