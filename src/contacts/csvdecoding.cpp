/*
 * Decodes a whole CSV file's bytes through TextDecoding, then scans the decoded text for a
 * byte-order mark past the start. A caller gets either the text or one problem with the line where
 * it stands, and the encoding name in both cases.
 */
#include "contacts/csvdecoding.h"

#include "platform/textdecoding.h"

namespace CsvDecoding {

namespace {

constexpr char16_t byteOrderMark = 0xFEFF;

// The line of the first byte-order mark in the text, 0 when it holds none.
int lineOfLateMark(QStringView text)
{
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++line;
        else if (c == byteOrderMark)
            return line;
    }
    return 0;
}

} // namespace

Result decode(QByteArrayView bytes, const CsvEncoding &encoding)
{
    using TextDecoding::Marks;
    // A mark at the start sends even an exact choice through the detecting path, keeping the rule
    // that a mark always decides.
    const bool marked = !TextDecoding::markedEncoding(bytes, Marks::Utf8AndUtf16).isEmpty();
    TextDecoding::Text decoded = encoding.detect || marked
                                     ? TextDecoding::decode(bytes, encoding.name, Marks::Utf8AndUtf16)
                                     : TextDecoding::decodeAs(bytes, encoding.name);
    // The encoding and mark flag are set before the check, so a refused file still tells which
    // encoding refused it.
    Result result;
    result.encoding = QString::fromLatin1(decoded.encoding);
    result.byteOrderMark = decoded.byteOrderMark;
    if (!decoded.ok) {
        result.problem = CsvProblem::InvalidText;
        result.line = decoded.badLine;
        return result;
    }
    if (const int line = lineOfLateMark(decoded.text)) {
        result.problem = CsvProblem::LateByteOrderMark;
        result.line = line;
        return result;
    }
    result.text = std::move(decoded.text);
    return result;
}

} // namespace CsvDecoding
