#include "contacts/csvdecoding.h"

#include <QStringDecoder>

#include <langinfo.h>

namespace CsvDecoding {

namespace {

constexpr char16_t byteOrderMark = 0xFEFF;
// Every byte-order mark the decoder meets stays in the text, so that one further on can be refused.
constexpr auto decoderFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// The first character that is no text (a NUL, a byte-order mark, a surrogate without its partner), with the
// line it stands on; None when every character is text.
CsvProblem firstFault(QStringView text, int *line)
{
    *line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) {
            ++*line;
            continue;
        }
        if (c == 0)
            return CsvProblem::InvalidText;
        if (c == byteOrderMark)
            return CsvProblem::LateByteOrderMark;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return CsvProblem::InvalidText;
    }
    return CsvProblem::None;
}

// The line of the first bytes that do not decode, in an encoding where line ends are the ASCII bytes CR and
// LF and no character spans them: each line is decoded on its own until one fails.
int firstUndecodableLine(QByteArrayView bytes, const QByteArray &encoding)
{
    int line = 1;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && !isLineEnd(char16_t(bytes[end])))
            ++end;
        if (end < bytes.size())
            end += (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        QStringDecoder decoder(encoding.constData(), decoderFlags);
        (void)decoder.decode(bytes.sliced(pos, end - pos));
        if (decoder.hasError())
            return line;
        pos = end;
        ++line;
    }
    return line - 1;
}

int lineCount(QStringView text)
{
    int line = 0;
    (void)firstFault(text, &line);
    return line;
}

} // namespace

QByteArray systemEncoding()
{
    const QByteArray codeset(nl_langinfo(CODESET));
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
        codeset.compare("utf8", Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("UTF-8");
    return codeset;
}

Result decode(QByteArrayView bytes, const QByteArray &encoding)
{
    Result result;
    QByteArray name = encoding;
    bool utf16 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        name = QByteArrayLiteral("UTF-8");
        bytes = bytes.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        name = bytes.startsWith("\xFF\xFE") ? QByteArrayLiteral("UTF-16LE") : QByteArrayLiteral("UTF-16BE");
        bytes = bytes.sliced(2);
        utf16 = true;
    }
    result.encoding = QString::fromLatin1(name);

    QStringDecoder decoder(name.constData(), decoderFlags);
    if (!decoder.isValid()) {
        result.problem = CsvProblem::InvalidText;
        result.line = 1;
        return result;
    }
    // A UTF-16 text of an odd number of bytes ends in half a character.
    const bool halfCharacter = utf16 && bytes.size() % 2 != 0;
    QString text = decoder.decode(halfCharacter ? bytes.first(bytes.size() - 1) : bytes);
    if (decoder.hasError() || halfCharacter) {
        result.problem = CsvProblem::InvalidText;
        result.line = utf16 ? lineCount(text) : firstUndecodableLine(bytes, name);
        return result;
    }
    int line = 0;
    result.problem = firstFault(text, &line);
    if (result.problem != CsvProblem::None) {
        result.line = line;
        return result;
    }
    result.text = std::move(text);
    return result;
}

} // namespace CsvDecoding
