/*
 * Finds, inserts or replaces the charset an HTML page declares, and makes a page of plain text.
 * The page is split at LF, and each line gets an ASCII-uppercased copy. Matching runs on the copy,
 * so it ignores case, while the byte offsets found stay valid in the original lines. Only the
 * lines up to and including the first holding "<BODY" are searched. detectCharset() returns the
 * declared name or inserts a UTF-8 declaration, and withCharset() replaces the declared name.
 */
#include "mail/previewpage.h"

#include <QByteArrayList>

namespace PreviewPage {

namespace {

const QByteArray bom("\xEF\xBB\xBF");
const QByteArray charsetKey("CHARSET=");

// Only a-z change, one byte for one byte, so the copy keeps the line's length and every index
// lines up.
QByteArray asciiUpper(const QByteArray &line) {
    QByteArray out = line;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - ('a' - 'A'));
    return out;
}

// The bytes that end a charset name. CR is among them because lines split at LF keep their CR.
bool endsName(char c) {
    return c == '"' || c == '\'' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '/' || c == '>';
}

// The lines searched: up to and including the first that holds "<BODY".
qsizetype searchEnd(const QByteArrayList &upper) {
    for (qsizetype i = 0; i < upper.size(); ++i)
        if (upper[i].contains("<BODY"))
            return i + 1;
    return upper.size();
}

struct Declaration {
    qsizetype line = -1;
    qsizetype from = 0; // the name's bytes within the line
    qsizetype to = 0;
};

Declaration findDeclaration(const QByteArrayList &upper) {
    const qsizetype end = searchEnd(upper);
    for (qsizetype i = 0; i < end; ++i) {
        const qsizetype at = upper[i].indexOf(charsetKey);
        if (at < 0)
            continue;
        const QByteArray &line = upper[i];
        // With content="text/html; charset=iso-8859-7">, the name starts after the '=' and ends at
        // the '"', giving ISO-8859-7 in the uppercased copy; a quote right after the '=' is
        // skipped first.
        qsizetype from = at + charsetKey.size();
        if (from < line.size() && (line[from] == '"' || line[from] == '\''))
            ++from;
        qsizetype to = from;
        while (to < line.size() && !endsName(line[to]))
            ++to;
        // Only the first line holding CHARSET= counts, and only its first occurrence.
        return {i, from, to};
    }
    return {};
}

// The line index from `from` on (within the searched lines) that holds the text, -1 when none does.
qsizetype lineHolding(const QByteArrayList &upper, const char *text, qsizetype from = 0) {
    const qsizetype end = searchEnd(upper);
    for (qsizetype i = from; i < end; ++i)
        if (upper[i].contains(text))
            return i;
    return -1;
}

QByteArrayList upperLines(const QByteArrayList &lines) {
    QByteArrayList upper;
    upper.reserve(lines.size());
    for (const QByteArray &line : lines)
        upper << asciiUpper(line);
    return upper;
}

bool insertBefore(QByteArrayList &lines, const QByteArrayList &upper, qsizetype line, const char *marker,
                  const QByteArray &text) {
    // A line of -1 means lineHolding() did not find the marker, and nothing is inserted.
    if (line < 0)
        return false;
    // The marker's index is found in the uppercased copy and used in the original line, since both
    // have the same length.
    lines[line].insert(upper[line].indexOf(marker), text);
    return true;
}

} // namespace

const QStringList &charsetEntries() {
    static const QStringList entries{
        QStringLiteral("UTF-8 (Unicode)"),         QStringLiteral("ISO-8859-7 (Greek)"),
        QStringLiteral("WINDOWS-1253 (Greek)"),    QStringLiteral("WINDOWS-1251 (Cyrillic)"),
        QStringLiteral("ISO-8859-5 (Cyrillic)"),   QStringLiteral("ISO-8859-1 (Western)")};
    // The last entry is the fallback of entryFor().
    return entries;
}

QString charsetNameOf(const QString &entry) {
    // The name before " (", for example "WINDOWS-1251"; an entry without " (" is its own name.
    const qsizetype cut = entry.indexOf(QLatin1String(" ("));
    return cut < 0 ? entry : entry.left(cut);
}

int entryFor(const QString &charset) {
    const QStringList &entries = charsetEntries();
    for (int i = 0; i < entries.size(); ++i)
        if (charsetNameOf(entries[i]).contains(charset))
            return i;
    return int(entries.size()) - 1;
}

QString detectCharset(QByteArray *page) {
    QByteArrayList lines = page->split('\n');
    const QByteArrayList upper = upperLines(lines);
    const Declaration declared = findDeclaration(upper);
    // The name comes from the uppercased copy, so charset=utf-8 is returned as "UTF-8".
    if (declared.line >= 0)
        return QString::fromLatin1(upper[declared.line].mid(declared.from, declared.to - declared.from));

    // First a meta line goes before a "</HEAD>" found at or after the "<HEAD" line. Failing that,
    // a whole head goes before a "<BODY" found at or after the "<HTML" line. Without either, the
    // page stays unchanged and an empty charset is returned.
    const qsizetype head = lineHolding(upper, "<HEAD");
    bool inserted = head >= 0 &&
                    insertBefore(lines, upper, lineHolding(upper, "</HEAD>", head), "</HEAD>",
                                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    if (!inserted) {
        const qsizetype html = lineHolding(upper, "<HTML");
        inserted = html >= 0 && insertBefore(lines, upper, lineHolding(upper, "<BODY", html), "<BODY",
                                             "<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                             "charset=utf-8\"></head>");
    }
    if (!inserted)
        return QString();
    *page = lines.join('\n');
    // The name the inserted meta line declares.
    return QStringLiteral("UTF-8");
}

std::optional<QByteArray> withCharset(const QByteArray &page, const QString &name) {
    QByteArrayList lines = page.split('\n');
    const Declaration declared = findDeclaration(upperLines(lines));
    // Without a declaration there is nothing to replace, and the caller gets no page.
    if (declared.line < 0)
        return std::nullopt;
    // Only the name's bytes are replaced; the quotes and the rest of the line stay.
    lines[declared.line].replace(declared.from, declared.to - declared.from, name.toLatin1());
    QByteArray changed = lines.join('\n');
    if (changed.startsWith(bom))
        changed.remove(0, bom.size());
    return changed;
}

QByteArray plainTextPage(const QByteArray &text) {
    QByteArray page("<head>\r\n<META CONTENT=\"TEXT/HTML; CHARSET=UTF-8\" HTTP-EQUIV=\"CONTENT-TYPE\" />\r\n"
                    "</head>\r\n<body>\r\n");
    // Room for the text, a share for the escapes and the line ends, and the closing tags.
    page.reserve(page.size() + text.size() + text.size() / 8 + 32);
    // Lines end at CR LF, LF or CR; a final line end makes no empty line.
    qsizetype start = 0;
    const qsizetype size = text.size();
    // For "a<b\r\n\r\nc" the loop makes "a&lt;b<br>", then "<br>" for the empty line, then
    // "c<br>", each ended by CR LF. A CR directly followed by LF ends one line, not two.
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        for (qsizetype i = start; i < end; ++i) {
            const char c = text[i];
            if (c == '&')
                page += "&amp;";
            else if (c == '<')
                page += "&lt;";
            else if (c == '>')
                page += "&gt;";
            else
                page += c;
        }
        page += "<br>\r\n";
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    page += "</body>\r\n</html>\r\n";
    return page;
}

} // namespace PreviewPage
