#include "platform/textdecoding.h"

#include <QStringView>
#include <QtGlobal>

#include <cerrno>
#include <iconv.h>

namespace TextDecoding {

namespace {

constexpr QByteArrayView utf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView utf16leMark("\xFF\xFE");
constexpr QByteArrayView utf16beMark("\xFE\xFF");

// QString's own byte order, so that iconv writes straight into it.
constexpr const char *nativeUtf16 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";

bool sameName(const QByteArray &a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The line on which the character after this text stands.
int lineAfter(QStringView text) {
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

// iconv is strict where Qt's code-page decoders are not: they give C1 controls or U+00AA for the bytes that
// windows-1253 leaves undefined, and would let a file of another code page pass as Greek.
Text convert(QByteArrayView bytes, const QByteArray &encoding) {
    Text result;
    result.encoding = encoding;
    const iconv_t cd = iconv_open(nativeUtf16, encoding.constData());
    if (cd == iconv_t(-1)) {
        result.badLine = 1;
        return result;
    }
    // One UTF-16 unit per byte is enough for the encodings files are written in; the buffer grows otherwise.
    QString out(bytes.size() + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    size_t used = 0;
    bool bad = false;
    for (;;) {
        const bool flushing = inLeft == 0; // the end: a stateful encoding writes what it still holds
        char *base = reinterpret_cast<char *>(out.data());
        char *outPtr = base + used;
        size_t outLeft = size_t(out.size()) * 2 - used;
        const size_t r =
            flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft) : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = size_t(outPtr - base);
        if (r != size_t(-1)) {
            if (flushing)
                break;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        bad = true; // EILSEQ, or EINVAL: a sequence cut off by the end of the file
        break;
    }
    iconv_close(cd);
    out.truncate(qsizetype(used / 2));
    const qsizetype nul = bad ? -1 : out.indexOf(QChar(u'\0'));
    if (bad || nul >= 0) {
        result.badLine = lineAfter(QStringView(out).first(bad ? out.size() : nul));
        return result;
    }
    result.ok = true;
    result.text = std::move(out);
    return result;
}

} // namespace

QByteArray legacyCodePage(const QString &langCode) {
    if (langCode == QLatin1String("el"))
        return QByteArrayLiteral("windows-1253");
    if (langCode == QLatin1String("ru"))
        return QByteArrayLiteral("windows-1251");
    return QByteArrayLiteral("windows-1252");
}

Text decodeAs(QByteArrayView bytes, const QByteArray &encoding) {
    QByteArrayView mark;
    if (sameName(encoding, "UTF-8"))
        mark = utf8Mark;
    else if (sameName(encoding, "UTF-16LE"))
        mark = utf16leMark;
    else if (sameName(encoding, "UTF-16BE"))
        mark = utf16beMark;
    const bool hasMark = !mark.isEmpty() && bytes.startsWith(mark);
    Text result = convert(hasMark ? bytes.sliced(mark.size()) : bytes, encoding);
    result.byteOrderMark = hasMark;
    return result;
}

QByteArray markedEncoding(QByteArrayView bytes, Marks marks) {
    if (bytes.startsWith(utf8Mark))
        return QByteArrayLiteral("UTF-8");
    if (marks == Marks::Utf8AndUtf16 && bytes.startsWith(utf16leMark))
        return QByteArrayLiteral("UTF-16LE");
    if (marks == Marks::Utf8AndUtf16 && bytes.startsWith(utf16beMark))
        return QByteArrayLiteral("UTF-16BE");
    return QByteArray();
}

Text decode(QByteArrayView bytes, const QByteArray &legacyEncoding, Marks marks) {
    const QByteArray marked = markedEncoding(bytes, marks);
    if (!marked.isEmpty())
        return decodeAs(bytes, marked);
    Text utf8 = decodeAs(bytes, QByteArrayLiteral("UTF-8"));
    if (utf8.ok)
        return utf8;
    return decodeAs(bytes, legacyEncoding);
}

} // namespace TextDecoding
