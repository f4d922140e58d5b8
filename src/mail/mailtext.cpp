/*
 * Turns mail text to and from UTF-8 with iconv through GMime. When reading, it tries the charset a
 * part names first, then the bytes as they stand, then the language's legacy code page. The other
 * helpers shape text for the tables: lines ended by CR LF, header values without control
 * characters, and cuts counted in code points so a surrogate pair is never split. cutReferences
 * and displayReply are built on those cuts.
 */
#include "mail/mailtext.h"

#include "mail/gmimeinclude.h"
#include "platform/textdecoding.h"

#include <QStringList>

namespace MailText {

namespace {

// US-ASCII counts as UTF-8 here because every ASCII text is valid UTF-8, so such names skip iconv
// in both directions.
bool isUtf8Name(const QByteArray &charset) {
    const QByteArray c = charset.trimmed().toLower();
    return c == "utf-8" || c == "utf8" || c == "us-ascii" || c == "ascii";
}

bool isValidUtf8(const QByteArray &bytes) {
    return g_utf8_validate(bytes.constData(), bytes.size(), nullptr);
}

// Converts with iconv, putting the replacement for every character that cannot be mapped (a cut-off sequence
// included); false when iconv does not know a charset.
bool convert(const QByteArray &bytes, const char *from, const char *to, const QByteArray &replacement,
             QByteArray *out) {
    iconv_t cd = g_mime_iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    out->clear();
    out->reserve(bytes.size() * 2);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // Each call converts as much as fits in the 4096-byte buffer. What it wrote is appended
        // before the error is looked at, so converted output is never lost.
        const size_t r = g_mime_iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out->append(buffer, qsizetype(outPtr - buffer));
        if (r == size_t(-1)) {
            // E2BIG only means the buffer is full: the loop goes round with an empty buffer and
            // iconv carries on from in.
            if (errno == E2BIG)
                continue;
            // An unmappable or cut-off sequence: one replacement, then on with the next character (the next
            // byte that is no UTF-8 continuation when reading UTF-8).
            out->append(replacement);
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && qstrcmp(from, "UTF-8") == 0 && (uchar(*in) & 0xC0) == 0x80);
            // Resets the converter's shift state after the skipped bytes, so the next character
            // starts from the initial state.
            g_mime_iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char *outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // Flushes any closing shift sequence that a stateful target charset still owes.
    g_mime_iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out->append(buffer, qsizetype(outPtr - buffer));
    g_mime_iconv_close(cd);
    // Output meant as UTF-8 is checked once more, so a conversion that yields broken UTF-8 counts
    // as failed and toUtf8 goes on to its next try.
    return qstrcmp(to, "UTF-8") != 0 || isValidUtf8(*out);
}

bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

} // namespace

QList<QByteArray> fallbackCharsets(const QString &langCode) {
    return {"UTF-8", TextDecoding::legacyCodePage(langCode)};
}

QByteArray toUtf8(const QByteArray &bytes, const QByteArray &charset, const QString &langCode) {
    QByteArray out;
    // The UTF-8 encoding of U+FFFD, put in place of each sequence the source charset cannot map.
    const QByteArray Replacement = "\xEF\xBF\xBD";
    if (!charset.trimmed().isEmpty() && !isUtf8Name(charset) &&
        convert(bytes, charset.trimmed().constData(), "UTF-8", Replacement, &out))
        return out;
    // Reached with no charset, a UTF-8 name, an unknown charset or a failed conversion; bytes that
    // are valid UTF-8 are returned unchanged.
    if (isValidUtf8(bytes))
        return bytes;
    const QList<QByteArray> fallbacks = fallbackCharsets(langCode);
    // Starts at 1 because entry 0 is UTF-8, which the check above has already ruled out.
    for (qsizetype i = 1; i < fallbacks.size(); ++i)
        if (convert(bytes, fallbacks.at(i).constData(), "UTF-8", Replacement, &out))
            return out;
    return QString::fromUtf8(bytes).toUtf8(); // not reached with the charsets above
}

QByteArray fromUtf8(const QString &text, const QByteArray &charset) {
    QByteArray out;
    // An empty, UTF-8 or unknown charset, or a failed conversion, falls back to the UTF-8 bytes of
    // the text.
    if (charset.trimmed().isEmpty() || isUtf8Name(charset) ||
        !convert(text.toUtf8(), "UTF-8", charset.trimmed().constData(), "?", &out))
        return text.toUtf8();
    return out;
}

QByteArray crlfText(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r') {
            out += "\r\n";
            // CR followed by LF is one line end: the LF is skipped so the pair does not become two
            // breaks.
            if (i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else if (c != '\0') {
            out += c;
        }
    }
    // Text ending mid-line gets a final CR LF, while empty text stays empty rather than becoming a
    // lone line end.
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

QString cleanHeader(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\r' || u == u'\n')
            out += QLatin1Char(' ');
        else if (!isControl(u))
            out += c;
    }
    return out;
}

int charCount(const QString &value) {
    int n = 0;
    // A high surrogate followed by a low one is one code point, so i skips the pair; a lone
    // surrogate counts as one. For example, "a😀" has size 3 and counts 2.
    for (qsizetype i = 0; i < value.size(); ++i, ++n)
        if (value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

QString cutToChars(const QString &value, int maxChars) {
    qsizetype i = 0;
    for (int n = 0; n < maxChars && i < value.size(); ++n)
        i += value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate() ? 2 : 1;
    return value.left(i);
}

QString cutReferences(const QString &value, int maxChars) {
    if (charCount(value) <= maxChars)
        return value;
    QStringList ids = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Drops ids from the front while the joined text is too long, but keeps the last one. For
    // example, "<a> <b> <c>" (11 chars) with maxChars 7 becomes "<b> <c>".
    while (ids.size() > 1 && charCount(ids.join(QLatin1Char(' '))) > maxChars)
        ids.removeFirst();
    // A single id that is still too long is then cut to maxChars like any other text.
    return cutToChars(ids.join(QLatin1Char(' ')), maxChars);
}

QString displayReply(const QByteArray &reply, int maxChars) {
    // simplified() after cleanHeader folds the blanks left by line breaks into single spaces and
    // trims both ends.
    return cutToChars(cleanHeader(QString::fromUtf8(reply)).simplified(), maxChars);
}

} // namespace MailText
