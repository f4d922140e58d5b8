/*
 * Parses gettext .po text, line by line, into PoEntry records. parse strips a UTF-8 byte-order
 * mark and feeds each line to a Parser. The Parser collects an entry's flags, references and
 * keyword strings as raw bytes and converts them from UTF-8 only when the entry ends: at a blank
 * line, at a new msgctxt or msgid, or at the end of the input. A malformed line marks the whole
 * entry broken, so it is warned about and dropped while the entries after it still parse. read
 * gives nothing only when the file cannot be opened or read.
 */
#include "app/pofile.h"

#include <QFile>

namespace {

enum class Field { None, Context, Id, IdPlural, String };

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// -1 marks a character that is no hex digit; it stops the \x loop.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes one quoted string with C escapes into raw bytes; the texts are UTF-8 once joined, and a multi-byte
// character may be split over two continuation lines, so bytes are kept until the entry is complete.
bool unquote(QByteArrayView token, QByteArray *out)
{
    token = token.trimmed();
    // The quotes must enclose the whole token; an unescaped quote inside the body gives false.
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return false;
    const QByteArrayView body = token.sliced(1, token.size() - 2);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"')
            return false;
        if (c != '\\') {
            out->append(c);
            continue;
        }
        // A backslash at the very end of the body has nothing to escape, so the string is
        // malformed.
        if (++i >= body.size())
            return false;
        const char e = body[i];
        switch (e) {
        case 'n':
            out->append('\n');
            break;
        case 'r':
            out->append('\r');
            break;
        case 't':
            out->append('\t');
            break;
        case 'a':
            out->append('\a');
            break;
        case 'b':
            out->append('\b');
            break;
        case 'f':
            out->append('\f');
            break;
        case 'v':
            out->append('\v');
            break;
        case '\\':
        case '"':
        case '\'':
        case '?':
            out->append(e);
            break;
        case 'x': {
            int value = 0;
            int digits = 0;
            // At most two hex digits are taken: "\x414" gives the byte 0x41 followed by the
            // character '4'.
            while (digits < 2 && i + 1 < body.size() && hexValue(body[i + 1]) >= 0) {
                value = value * 16 + hexValue(body[++i]);
                ++digits;
            }
            if (digits == 0)
                return false;
            out->append(char(value));
            break;
        }
        default:
            // Up to three octal digits are taken; "\400" is 256, which the mask turns into the
            // single byte 0.
            if (!isOctal(e))
                return false;
            int value = e - '0';
            for (int digits = 1; digits < 3 && i + 1 < body.size() && isOctal(body[i + 1]); ++digits)
                value = value * 8 + (body[++i] - '0');
            out->append(char(value & 0xFF));
        }
    }
    return true;
}

// Holds one entry at a time. line must be called for every line in order, and finish once at the
// end to flush the last entry.
class Parser {
public:
    explicit Parser(QStringList *warnings) : m_warnings(warnings) {}

    void line(QByteArrayView text, int number);
    QList<PoEntry> finish()
    {
        endEntry();
        return std::move(m_entries);
    }

private:
    void startIfNeeded(int number);
    void endEntry();
    void fail(int number, const char *what);
    QByteArray *target();

    QStringList *m_warnings;
    QList<PoEntry> m_entries;

    bool m_open = false;   // comments or keywords of an entry have been seen
    bool m_broken = false; // the entry holds a malformed line and will be dropped
    bool m_hasId = false;
    bool m_hasString = false;
    PoEntry m_entry;
    QByteArray m_context, m_id, m_idPlural;
    // One byte buffer per msgstr or msgstr[n], in index order.
    QList<QByteArray> m_strings;
    // The buffer that a bare quoted line continues; it is None after a comment or a failure, so
    // such a line then fails.
    Field m_field = Field::None;
};

void Parser::startIfNeeded(int number)
{
    if (m_open)
        return;
    m_open = true;
    // The entry's line starts at its first comment; a later msgid moves it to the msgid's line.
    m_entry.line = number;
}

void Parser::endEntry()
{
    // An entry with a msgid but no msgstr is warned about and dropped; one holding only comments
    // is dropped silently.
    if (m_open && !m_broken && m_hasId && !m_hasString && m_warnings)
        m_warnings->append(QStringLiteral("line %1: entry without msgstr").arg(m_entry.line));
    if (m_open && !m_broken && m_hasId && m_hasString) {
        m_entry.context = QString::fromUtf8(m_context);
        m_entry.id = QString::fromUtf8(m_id);
        m_entry.idPlural = QString::fromUtf8(m_idPlural);
        for (const QByteArray &s : std::as_const(m_strings))
            m_entry.strings.append(QString::fromUtf8(s));
        m_entries.append(std::move(m_entry));
    }
    // Cleared in every case, so the next entry never inherits a broken flag or stale bytes.
    m_entry = PoEntry();
    m_context.clear();
    m_id.clear();
    m_idPlural.clear();
    m_strings.clear();
    m_open = m_broken = m_hasId = m_hasString = false;
    m_field = Field::None;
}

void Parser::fail(int number, const char *what)
{
    if (m_warnings)
        m_warnings->append(QStringLiteral("line %1: %2").arg(number).arg(QLatin1String(what)));
    // A failure on a fresh line still opens an entry, so the broken flag lasts until that entry
    // ends and drops it.
    startIfNeeded(number);
    m_broken = true;
    m_field = Field::None;
}

QByteArray *Parser::target()
{
    switch (m_field) {
    case Field::Context:
        return &m_context;
    case Field::Id:
        return &m_id;
    case Field::IdPlural:
        return &m_idPlural;
    case Field::String:
        // Field::String is set only after a buffer has been appended, so last() is the current
        // msgstr.
        return m_strings.isEmpty() ? nullptr : &m_strings.last();
    case Field::None:
        break;
    }
    return nullptr;
}

void Parser::line(QByteArrayView text, int number)
{
    text = text.trimmed();
    if (text.isEmpty()) {
        endEntry();
        return;
    }
    // Obsolete "#~" entries are ignored completely: they neither start nor end an entry.
    if (text.startsWith("#~"))
        return;
    if (text.front() == '#') {
        // Comments belong to the entry that follows them.
        if (m_hasString)
            endEntry();
        startIfNeeded(number);
        m_field = Field::None;
        if (text.startsWith("#,")) {
            // Flags are separated by commas: "#, fuzzy, c-format" marks the entry fuzzy.
            for (const QByteArray &flag : text.sliced(2).toByteArray().split(','))
                if (flag.trimmed() == "fuzzy")
                    m_entry.fuzzy = true;
        } else if (text.startsWith("#:")) {
            // References are split on whitespace: "#: a.cpp:1 b.cpp:2" gives two references.
            for (const QByteArray &word : text.sliced(2).toByteArray().simplified().split(' '))
                if (!word.isEmpty())
                    m_entry.references.append(QString::fromUtf8(word));
        }
        return;
    }
    if (text.front() == '"') {
        // Continuation lines of a broken entry are skipped silently, so only its first fault is
        // warned about.
        if (m_broken)
            return;
        QByteArray *into = target();
        if (!into)
            fail(number, "string continues no keyword");
        else if (!unquote(text, into))
            fail(number, "malformed string");
        return;
    }

    // The keyword runs up to the first space; a keyword alone gets an empty rest, which unquote
    // rejects as malformed.
    const qsizetype space = text.indexOf(' ');
    const QByteArrayView keyword = space < 0 ? text : text.first(space);
    const QByteArrayView rest = space < 0 ? QByteArrayView() : text.sliced(space + 1);
    if ((keyword == "msgctxt" || keyword == "msgid") && (m_hasString || (keyword == "msgctxt" && m_hasId)))
        endEntry(); // a new entry without the blank line between
    startIfNeeded(number);
    if (m_broken)
        return;

    QByteArray *into = nullptr;
    if (keyword == "msgctxt" && !m_hasId) {
        m_entry.hasContext = true;
        m_field = Field::Context;
        into = &m_context;
    } else if (keyword == "msgid" && !m_hasId) {
        m_hasId = true;
        // Moved to the msgid line so that the missing-msgstr warning points at it.
        m_entry.line = number;
        m_field = Field::Id;
        into = &m_id;
    } else if (keyword == "msgid_plural" && m_hasId && !m_hasString) {
        m_field = Field::IdPlural;
        into = &m_idPlural;
    } else if ((keyword == "msgstr" || (keyword.startsWith("msgstr[") && keyword.endsWith("]"))) && m_hasId) {
        if (keyword.startsWith("msgstr[")) {
            bool ok = false;
            // The digits between "msgstr[" and "]"; indexes must run 0, 1, 2 without a gap, so an
            // entry whose first one is msgstr[1] fails.
            const int index = keyword.sliced(7, keyword.size() - 8).toInt(&ok);
            if (!ok || index != m_strings.size()) {
                fail(number, "plural translations out of order");
                return;
            }
        } else if (m_hasString) {
            fail(number, "second msgstr");
            return;
        }
        m_hasString = true;
        m_strings.append(QByteArray());
        m_field = Field::String;
        into = &m_strings.last();
    } else {
        // Reached, among other cases, by a second msgid, by msgid_plural after msgstr, or by
        // msgstr before any msgid.
        fail(number, "unexpected keyword");
        return;
    }
    // A bad string marks the entry broken even though its buffer was already appended; the whole
    // entry is dropped.
    if (!unquote(rest, into))
        fail(number, "malformed string");
}

} // namespace

namespace PoFile {

QList<PoEntry> parse(QByteArrayView text, QStringList *warnings)
{
    // The UTF-8 byte-order mark.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    Parser parser(warnings);
    int number = 0;
    while (!text.isEmpty()) {
        ++number;
        // Lines are split on '\n' only; a '\r' before it is removed by the trimming in line.
        const qsizetype end = text.indexOf('\n');
        parser.line(end < 0 ? text : text.first(end), number);
        // A last line without a newline is still parsed, and a trailing newline adds no empty
        // line.
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
    }
    return parser.finish();
}

std::optional<QList<PoEntry>> read(const QString &path, QString *error, QStringList *warnings)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    // A read error after a successful open still fails, so a partly read file is never parsed.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // Parse problems never make read fail; they only reach warnings, and the bad entries are
    // dropped.
    return parse(text, warnings);
}

} // namespace PoFile
