/*
 * Loads CSV bytes into a CsvDocument. loadFromFile reads the bytes, and loadFromBytes decodes them
 * through CsvDecoding and hands the text to parse. parse fills one shared text, m_cells, and three
 * index vectors, which colCount and cell read back. Every failure goes through fail, which drops
 * all rows and records a CsvLoadError that errorString turns into a message in the current
 * language. Each load starts with clear, so rows of an earlier load never mix with new ones.
 */
#include "contacts/csvdocument.h"

#include "app/localization.h"

#include <QFile>

using L10n::Key;

namespace {

// None means parse has not met a line end yet, and it has no name in lineEndName.
enum class LineEnd { None, CrLf, Lf, Cr };

QString lineEndName(LineEnd end)
{
    switch (end) {
    case LineEnd::CrLf:
        return QStringLiteral("CR LF");
    case LineEnd::Lf:
        return QStringLiteral("LF");
    case LineEnd::Cr:
        return QStringLiteral("CR");
    case LineEnd::None:
        break;
    }
    return QString();
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

CsvDocument::CsvDocument(QChar delimiter) : m_delimiter(delimiter) {}

void CsvDocument::clear()
{
    m_loaded = false;
    m_cells.clear();
    m_cellEnds.clear();
    m_rowStarts.clear();
    m_rowLines.clear();
}

// Returns false so callers, the takeLineEnd lambda included, can write return fail(...). squeeze
// gives back the room reserved for a refused file.
bool CsvDocument::fail(CsvProblem problem, int line, const QString &detail, const QString &fileLineEnd)
{
    clear();
    m_cells.squeeze();
    m_error = {problem, line, detail, fileLineEnd};
    return false;
}

bool CsvDocument::loadFromFile(const QString &path, const CsvEncoding &encoding)
{
    // The path is kept before opening, so errorString can name the file when opening fails. The
    // encoding state is reset because no decoding runs on that path.
    m_path = path;
    m_encoding.clear();
    m_encodingByMark = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(CsvProblem::Unreadable, 0, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(CsvProblem::Unreadable, 0, file.errorString());
    return loadFromBytes(bytes, encoding);
}

bool CsvDocument::loadFromBytes(const QByteArray &bytes, const CsvEncoding &encoding)
{
    clear();
    // The error is reset on each load, so error() only ever describes the last one.
    m_error = {};
    CsvDecoding::Result decoded = CsvDecoding::decode(bytes, encoding);
    m_encoding = decoded.encoding;
    m_encodingByMark = decoded.byteOrderMark;
    if (decoded.problem != CsvProblem::None)
        return fail(decoded.problem, decoded.line, decoded.encoding);
    m_loaded = parse(decoded.text);
    return m_loaded;
}

bool CsvDocument::parse(QStringView text)
{
    // Cells never hold more characters than the text: quotes and delimiters are dropped, and ""
    // becomes one character.
    m_cells.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int line = 1;
    LineEnd fileEnd = LineEnd::None;

    // Takes the line end at pos (outside quotes): the first one sets the file's kind, another kind is refused.
    const auto takeLineEnd = [&]() {
        LineEnd end = LineEnd::Lf;
        if (text[pos] == u'\r') {
            const bool crlf = pos + 1 < n && text[pos + 1] == u'\n';
            end = crlf ? LineEnd::CrLf : LineEnd::Cr;
            pos += crlf ? 2 : 1;
        } else {
            ++pos;
        }
        if (fileEnd == LineEnd::None)
            fileEnd = end;
        else if (end != fileEnd)
            return fail(CsvProblem::MixedLineEnds, line, lineEndName(end), lineEndName(fileEnd));
        ++line;
        return true;
    };

    while (pos < n) {
        if (isLineEnd(text[pos])) { // a line with nothing on it
            if (!takeLineEnd())
                return false;
            continue;
        }
        // The row's first cell index is taken before its cells are added. m_rowLines grows in step
        // with m_rowStarts, and rowCount counts it.
        m_rowStarts.push_back(qsizetype(m_cellEnds.size()));
        m_rowLines.push_back(line);
        for (;;) { // one cell after the other, up to the row's end
            // Only a quote at the very start of a cell opens quoting; a quote inside an unquoted
            // cell stays as text.
            if (pos < n && text[pos] == u'"') {
                const int opened = line;
                ++pos;
                for (;;) {
                    if (pos >= n)
                        return fail(CsvProblem::UnclosedQuote, opened);
                    const QChar c = text[pos];
                    if (c == u'"') {
                        // Inside quotes, "" adds one quote and a lone quote closes the cell.
                        if (pos + 1 < n && text[pos + 1] == u'"') {
                            m_cells += c;
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    // A break inside quotes stays in the cell, but line still advances so later
                    // errors and lineOf give the file's line. A CR LF counts once, at its LF.
                    if (c == u'\n' || (c == u'\r' && (pos + 1 == n || text[pos + 1] != u'\n')))
                        ++line;
                    m_cells += c;
                    ++pos;
                }
                // After the closing quote, only a delimiter, a line end or the end of the text may
                // follow, so "ab"c; is refused.
                if (pos < n && text[pos] != m_delimiter && !isLineEnd(text[pos]))
                    return fail(CsvProblem::TextAfterQuote, line);
            } else {
                const qsizetype start = pos;
                while (pos < n && text[pos] != m_delimiter && !isLineEnd(text[pos]))
                    ++pos;
                m_cells += text.sliced(start, pos - start);
            }
            // Every cell, even an empty one, gets an end offset: "a;;b" gives three cells ending
            // at 1, 1 and 2.
            m_cellEnds.push_back(m_cells.size());
            if (pos < n && text[pos] == m_delimiter) {
                ++pos;
                continue;
            }
            break;
        }
        // No line end is taken at the end of the text, so a final line end makes no empty row. A
        // trailing delimiter in "a;" makes a last, empty cell.
        if (pos < n && !takeLineEnd())
            return false;
    }
    return true;
}

int CsvDocument::colCount(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    // A row ends where the next one begins, and the last row ends at the size of m_cellEnds. With
    // rowStarts {0, 3} and five cell ends, row 0 has 3 cells and row 1 has 2.
    const qsizetype end = row + 1 < rowCount() ? m_rowStarts[size_t(row) + 1] : qsizetype(m_cellEnds.size());
    return int(end - m_rowStarts[size_t(row)]);
}

QStringView CsvDocument::cell(int col, int row) const
{
    if (col < 0 || col >= colCount(row))
        return {};
    const size_t index = size_t(m_rowStarts[size_t(row)] + col);
    // A cell starts at the previous cell's end, or at 0 for the very first cell of the document.
    const qsizetype start = index == 0 ? 0 : m_cellEnds[index - 1];
    return QStringView(m_cells).sliced(start, m_cellEnds[index] - start);
}

QString CsvDocument::errorString() const
{
    // The line is formatted once for all cases. Unreadable uses the path and detail instead, and
    // None gives an empty string.
    const QString line = QString::number(m_error.line);
    switch (m_error.problem) {
    case CsvProblem::None:
        break;
    case CsvProblem::Unreadable:
        return L10n::str(Key::form18loadunreadable).arg(m_path, m_error.detail);
    case CsvProblem::InvalidText:
        return L10n::str(Key::form18loadinvalidtext).arg(line, m_error.detail);
    case CsvProblem::LateByteOrderMark:
        return L10n::str(Key::form18loadlatebom).arg(line);
    case CsvProblem::UnclosedQuote:
        return L10n::str(Key::form18loadunclosedquote).arg(line);
    case CsvProblem::TextAfterQuote:
        return L10n::str(Key::form18loadtextafterquote).arg(line);
    case CsvProblem::MixedLineEnds:
        return L10n::str(Key::form18loadmixedlineends).arg(line, m_error.detail, m_error.fileLineEnd);
    }
    return QString();
}
