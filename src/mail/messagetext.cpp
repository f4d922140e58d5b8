/*
 * Byte and text helpers for the message editor and preview: case-insensitive search and replace in
 * HTML bytes without an upper-cased copy, splitting and rejoining documents as lines, and the
 * document rewrites built on them, which insert the editor script, insert a quoted header after
 * the body tag, turn a page into a plain reply or plain text and turn plain text into a page. The
 * rest shapes fields for storing and showing: recipients, sender, priority, subject prefixes,
 * kilobytes, recently used entries and the layout of address items. Most rewrites split with
 * splitLines and rejoin with joinLines, so the lines they rebuild end in CRLF.
 */
#include "mail/messagetext.h"

#include "calendar/editorcommand.h"
#include "calendar/editordocument.h"
#include "mail/accountstore.h"
#include "mail/mailtext.h"

#include <QFileInfo>
#include <QHash>

#include <cstring>

namespace MessageText {

namespace {

// The UTF-8 byte order mark; withQuotedHeader treats a document starting with it as UTF-8 whatever
// charset is named.
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
const QByteArray OriginalMessage = "-------Original message-------";
const QByteArray Rule = R"(<hr size="1">)";

// The first place from `start` where `from` stands with its ASCII letters in any case; -1 when nowhere. No
// upper-cased copy of the text is made: documents of megabytes are searched several times.
qsizetype indexAnyCase(QByteArrayView text, QByteArrayView from, qsizetype start = 0) {
    // An empty needle is found at start itself, as long as start is not past the end (start equal
    // to the size counts).
    if (from.isEmpty())
        return start <= text.size() ? start : -1;
    const char first = from.front();
    // OR-ing 0x20 maps 'A' to 'Z' onto 'a' to 'z'; a byte such as '@' (0x40 becomes 0x60) falls
    // outside and counts as no letter, so it must match exactly.
    const bool letter = (first | 0x20) >= 'a' && (first | 0x20) <= 'z';
    // The last position where a whole match still fits; negative when the needle is longer than
    // the text, and the loop then never runs.
    const qsizetype last = text.size() - from.size();
    for (qsizetype at = start; at <= last; ++at) {
        if (!letter) {
            // For a first byte that is no letter, memchr jumps to its next occurrence within the
            // positions a match can start at. Example: "<BODY" in "x<body>": memchr finds '<' at
            // 1, qstrnicmp matches the rest in any case, and 1 is returned.
            const void *found = memchr(text.data() + at, first, size_t(last - at + 1));
            if (!found)
                return -1;
            // at lands on the found byte; when the full comparison fails there, ++at resumes just
            // after it.
            at = static_cast<const char *>(found) - text.data();
        } else if ((text.at(at) | 0x20) != (first | 0x20)) {
            continue;
        }
        if (qstrnicmp(text.data() + at, from.size(), from.data(), from.size()) == 0)
            return at;
    }
    return -1;
}

// Callers pass upper-case tags, but the search folds ASCII case, so a line's tag in any case
// matches.
bool lineContains(const QByteArray &line, const char *upperText) {
    return indexAnyCase(line, upperText) >= 0;
}

qsizetype indexIn(const QByteArray &line, const char *upperText) {
    return indexAnyCase(line, upperText);
}

// Every occurrence of `from` (ASCII letters in any case) replaced by `to`.
QByteArray replacedAnyCase(const QByteArray &text, const QByteArray &from, const QByteArray &to) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (qsizetype at = indexAnyCase(text, from); at >= 0; at = indexAnyCase(text, from, done)) {
        out.append(text.constData() + done, at - done).append(to);
        // The next search resumes after this match, so matches never overlap and inserted text is
        // never searched: replacing "aa" in "aaa" gives "to" followed by "a".
        done = at + from.size();
    }
    return out.append(text.constData() + done, text.size() - done);
}

// The blank document up to and including its body tag and the line break after it.
QByteArray documentStart() {
    const QByteArray blank = EditorDocument::blankDocument();
    const qsizetype body = blank.indexOf("<body>");
    return blank.left(blank.indexOf('\n', body) + 1);
}

// Drops every character below U+0020, tab, CR and LF included, and DEL, then trims, so a
// multi-line value becomes one line: "Ann\r\nLee" becomes "AnnLee".
QString withoutControls(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    return out.trimmed();
}

// The first line from `from` that contains the text; the scan stops after a line containing `stop`.
qsizetype findLine(const QList<QByteArray> &lines, qsizetype from, const char *text, const char *stop) {
    // On each line the text is tested before the stop, and the stop is not tested on the first
    // line, so a line holding both counts as found and a search starting on a stop line still goes
    // on.
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lineContains(lines.at(i), text))
            return i;
        if (stop && i > from && lineContains(lines.at(i), stop))
            return -1;
    }
    return -1;
}

// The document from its first line that holds "<BODY", with "<br>" made line breaks.
QByteArray bodyLines(const QByteArray &document) {
    QList<QByteArray> lines = splitLines(document);
    while (!lines.isEmpty() && !lineContains(lines.first(), "<BODY"))
        lines.removeFirst();
    QByteArray text = joinLines(lines);
    // " />" is made ">" first so that "<br />" is caught by the two replacements after it; a
    // "<br>" at a line's end takes the place of its CRLF instead of adding a second break.
    text = replacedAnyCase(text, " />", ">");
    text = replacedAnyCase(text, "<br>\r\n", "\r\n");
    return replacedAnyCase(text, "<br>", "\r\n");
}

} // namespace

QString escapeHtmlBrackets(const QString &text) {
    QString out = text;
    return out.replace(QLatin1Char('<'), QLatin1String("&lt;")).replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

QString unescapeHtmlBrackets(const QString &text) {
    QString out = text;
    return out.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
}

// Named entities match case-sensitively ("Uuml" and "uuml" are separate entries); numeric ones are
// read in decimal or, after "#x" or "#X", in hex. A code that is 0, above U+10FFFF or a surrogate
// is not decoded: the "&" is copied and scanning goes on at the next character.
QString decodeEntities(const QString &text) {
    static const QHash<QString, char32_t> named = {
        {"amp", U'&'},     {"lt", U'<'},       {"gt", U'>'},      {"quot", U'"'},     {"apos", U'\''},
        {"nbsp", 0xA0},    {"copy", 0xA9},     {"reg", 0xAE},     {"trade", 0x2122},  {"euro", 0x20AC},
        {"pound", 0xA3},   {"yen", 0xA5},      {"cent", 0xA2},    {"sect", 0xA7},     {"para", 0xB6},
        {"deg", 0xB0},     {"plusmn", 0xB1},   {"times", 0xD7},   {"divide", 0xF7},   {"micro", 0xB5},
        {"middot", 0xB7},  {"laquo", 0xAB},    {"raquo", 0xBB},   {"lsquo", 0x2018},  {"rsquo", 0x2019},
        {"sbquo", 0x201A}, {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"bdquo", 0x201E},  {"ndash", 0x2013},
        {"mdash", 0x2014}, {"hellip", 0x2026}, {"bull", 0x2022},  {"dagger", 0x2020}, {"permil", 0x2030},
        {"iexcl", 0xA1},   {"iquest", 0xBF},   {"shy", 0xAD},     {"acute", 0xB4},    {"frac12", 0xBD},
        {"frac14", 0xBC},  {"frac34", 0xBE},   {"sup2", 0xB2},    {"sup3", 0xB3},     {"ensp", 0x2002},
        {"emsp", 0x2003},  {"thinsp", 0x2009}, {"zwnj", 0x200C},  {"zwj", 0x200D},    {"larr", 0x2190},
        {"rarr", 0x2192},  {"uarr", 0x2191},   {"darr", 0x2193},  {"agrave", 0xE0},   {"aacute", 0xE1},
        {"eacute", 0xE9},  {"egrave", 0xE8},   {"uuml", 0xFC},    {"ouml", 0xF6},     {"auml", 0xE4},
        {"szlig", 0xDF},   {"ccedil", 0xE7},   {"ntilde", 0xF1},  {"Uuml", 0xDC},     {"Ouml", 0xD6},
        {"Auml", 0xC4},    {"Eacute", 0xC9},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The ";" is looked for within the longest name only: a text of many "&" without one stays linear.
        const qsizetype length =
            text.at(i) == QLatin1Char('&') ? QStringView(text).mid(i + 1, 12).indexOf(QLatin1Char(';')) : -1;
        if (length < 0) {
            out += text.at(i);
            continue;
        }
        const QString name = text.mid(i + 1, length);
        char32_t code = 0;
        bool ok = false;
        if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt(&ok, 10);
        else if (const auto it = named.constFind(name); it != named.cend()) {
            code = *it;
            ok = true;
        }
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += text.at(i);
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        // Skips the name and its ";": for "&amp;x" length is 3, i goes from 0 to 4 and the loop's
        // ++i reaches "x".
        i += length + 1;
    }
    return out;
}

// Splits on LF and drops one CR before it, so CRLF and bare LF documents give the same lines; a
// final line break leaves an empty last line.
QList<QByteArray> splitLines(const QByteArray &document) {
    QList<QByteArray> lines = document.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

QByteArray joinLines(const QList<QByteArray> &lines) {
    return lines.join("\r\n");
}

// Three attempts in order: the script goes just before "</HEAD>" when a "<HEAD" line comes before
// any "<BODY" line; else, when an "<HTML" line comes first, a whole head holding the script is put
// in front of the "<BODY" tag; else the document as it stands is wrapped in the blank document's
// start and a closing body and html.
QByteArray withEditorScript(const QByteArray &document) {
    QList<QByteArray> lines = splitLines(document);
    if (const qsizetype head = findLine(lines, 0, "<HEAD", "<BODY"); head >= 0) {
        if (const qsizetype close = findLine(lines, head, "</HEAD>", nullptr); close >= 0) {
            lines[close].insert(indexIn(lines.at(close), "</HEAD>"), EditorDocument::scriptLine());
            return joinLines(lines);
        }
    }
    if (const qsizetype html = findLine(lines, 0, "<HTML", "<BODY"); html >= 0) {
        if (const qsizetype body = findLine(lines, html, "<BODY", nullptr); body >= 0) {
            lines[body].insert(indexIn(lines.at(body), "<BODY"), "<head>" + EditorDocument::scriptLine() + "</head>");
            return joinLines(lines);
        }
    }
    return documentStart() + document + "\r\n</body>\r\n</html>";
}

QByteArray withQuotedHeader(const QByteArray &document, const QuotedHeader &header, const QByteArray &charset) {
    QList<QByteArray> lines = splitLines(document);
    // With no "<BODY" line before a "</BODY" line the document is returned unchanged.
    const qsizetype body = findLine(lines, 0, "<BODY", "</BODY");
    if (body < 0)
        return document;

    const QString from = escapeHtmlBrackets(withoutControls(header.from));
    // The sender is encoded in the page's charset only when a charset other than UTF-8 is named
    // and the document has no byte order mark; the To, Sent and Subject values are always taken as
    // UTF-8 bytes.
    const bool inCharset = !charset.isEmpty() && charset.toLower() != "utf-8" && charset.toLower() != "utf8" &&
                           !document.startsWith(ByteOrderMark);
    const QByteArray fromBytes = inCharset ? MailText::fromUtf8(from, charset) : from.toUtf8();
    const QByteArray block = R"(<br /><div><font face="Arial" size="2">)"
                             "\r\n" +
                             Rule + "\r\n" + R"(<span style="font-weight:bold;">From: </span>)" + fromBytes +
                             "<br>\r\n" + R"(<span style="font-weight: bold;">To: </span>)" +
                             escapeHtmlBrackets(header.to.trimmed()).toUtf8() + "<br>\r\n" +
                             R"(<span style="font-weight: bold;">Sent: </span>)" + header.sent.toUtf8() + "<br>\r\n" +
                             R"(<span style="font-weight: bold;">Subject: </span>)" +
                             escapeHtmlBrackets(header.subject.trimmed()).toUtf8() + "<br>\r\n" + "</font></div><br>";

    // The body tag on a line of its own; a tag that goes on over further lines ends at the first ">".
    const QByteArray line = lines.at(body);
    const qsizetype tagAt = indexIn(line, "<BODY");
    QList<QByteArray> replacement{line.left(tagAt)};
    qsizetype last = body;
    QByteArray rest = line.mid(tagAt);
    QByteArray tag;
    // Collects the tag up to its first ">", across lines if needed. Example: "x<body" followed by
    // " bgcolor=\"white\">text" gives the lines "x", the tag "<body\r\n bgcolor=\"white\">", the
    // block and "text"; the line before the tag is empty when the tag starts its line. Without any
    // later ">", the rest of the document becomes the tag.
    for (;;) {
        const qsizetype close = rest.indexOf('>');
        if (close >= 0) {
            tag += rest.left(close + 1);
            rest = rest.mid(close + 1);
            break;
        }
        if (last + 1 >= lines.size()) {
            tag += rest;
            rest.clear();
            break;
        }
        tag += rest + "\r\n";
        rest = lines.at(++last);
    }
    replacement << tag << block << rest;
    // The lines from the body line to the tag's last line are removed and the four replacement
    // lines take their place.
    lines.remove(body, last - body + 1);
    for (qsizetype i = 0; i < replacement.size(); ++i)
        lines.insert(body + i, replacement.at(i));
    return joinLines(lines);
}

QByteArray plainReply(const QByteArray &page, const QuotedHeader *header) {
    QByteArray text = bodyLines(page);
    // Only these exact tags are removed, in any case of their letters.
    for (const char *tag : {"<body>", "</body>", "</html>"})
        text = replacedAnyCase(text, tag, "");
    if (!header)
        return text;
    // Header values are put in as they are, trimmed, without escaping, since the reply is plain
    // text.
    const QByteArray block = "\r\n\r\n" + OriginalMessage + "\r\n\r\nFrom: " + header->from.trimmed().toUtf8() +
                             "\r\nTo: " + header->to.trimmed().toUtf8() + "\r\nSent: " + header->sent.toUtf8() +
                             "\r\nSubject: " + header->subject.trimmed().toUtf8() + "\r\n";
    // After the Subject line's break come three more, so three empty lines separate the header
    // from the quoted text.
    return block + "\r\n" + "\r\n\r\n" + text;
}

// Brackets are escaped ("&" is not), every line but the last gets "<br>", and only a last empty
// line can be dropped: "a\nb\n" gives "a<br>" and "b<br>" with no empty line after them. The lines
// follow a rule after the blank document's start.
QByteArray textToHtmlDocument(const QByteArray &text) {
    QByteArray escaped = text;
    escaped.replace('<', "&lt;").replace('>', "&gt;");
    QList<QByteArray> lines;
    const QList<QByteArray> split = splitLines(escaped);
    for (qsizetype i = 0; i < split.size(); ++i) {
        const bool broken = i + 1 < split.size(); // a line break followed this line
        const QByteArray line = broken ? split.at(i) + "<br>" : split.at(i);
        if (!line.isEmpty())
            lines << line;
    }
    QByteArray start = documentStart();
    start.replace("charset=utf-8", "charset=UTF-8");
    return start + R"(<br><hr size="1">)" + "\r\n" + joinLines(lines) + (lines.isEmpty() ? "" : "\r\n") +
           "</body>\r\n</html>\r\n";
}

QString htmlToPlainText(const QByteArray &document) {
    QByteArray text = bodyLines(document);
    // The rule becomes the "Original message" line unless the text already holds that marker; then
    // the rule is only removed, so the marker is not doubled.
    text = replacedAnyCase(text, Rule, text.contains("-Original message-") ? QByteArray() : OriginalMessage);

    // Tags out, line by line; a tag that does not close on its line goes on to the first ">" of a later line.
    // Each line is read once from left to right and the text between tags copied out, so that a document of
    // one long line costs no more than one of many short ones.
    QStringList plain;
    const QString all = QString::fromUtf8(text);
    const QList<QStringView> source = QStringView(all).split(u"\r\n");
    for (qsizetype i = 0; i < source.size(); ++i) {
        QStringView line = source.at(i);
        QString kept;
        for (;;) {
            const qsizetype open = line.indexOf(QLatin1Char('<'));
            if (open < 0) {
                kept += line;
                break;
            }
            kept += line.left(open);
            const qsizetype close = line.indexOf(QLatin1Char('>'), open);
            if (close >= 0) {
                line = line.mid(close + 1);
                continue;
            }
            // An unclosed tag skips whole lines up to the first one holding ">", and the text
            // after it is scanned as the rest of the current line, so the text before and after
            // the tag ends up on one output line.
            qsizetype next = i + 1;
            while (next < source.size() && !source.at(next).contains(QLatin1Char('>')))
                ++next;
            if (next >= source.size()) { // never closed: the text ends in the tag
                i = source.size();
                break;
            }
            i = next;
            line = source.at(next).mid(source.at(next).indexOf(QLatin1Char('>')) + 1);
        }
        // Entities are decoded only after the tags are out, so "&lt;b&gt;" comes out as the text
        // "<b>" and is not taken for a tag. Lines left empty are dropped.
        kept = decodeEntities(kept);
        if (!kept.isEmpty())
            plain << kept;
    }
    // Two line breaks in front and one at the end: "<body>Hi<br>there" gives
    // "\r\n\r\nHi\r\nthere\r\n".
    return QStringLiteral("\r\n\r\n") + plain.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Modes 1 and 2 prefix "RE:", 3 "FW:", any other leaves the subject. The check is case-sensitive:
// in mode 1 "Re: x" becomes "RE: Re: x", while "RE: x" stays as it is.
QString editorSubject(const QString &subject, int mode) {
    const QString prefix = mode == 1 || mode == 2 ? QStringLiteral("RE:")
                           : mode == 3            ? QStringLiteral("FW:")
                                                  : QString();
    if (prefix.isEmpty() || subject.startsWith(prefix))
        return subject;
    return prefix + QLatin1Char(' ') + subject;
}

QString cleanRecipient(const QString &text) {
    return withoutControls(text);
}

// Each line is cleaned; empty lines are dropped, and when an own address is given so is any line
// that contains it in any case, display name and brackets around it included.
QStringList otherRecipients(const QString &recipients, const QString &ownAddress) {
    QStringList out;
    const QString own = ownAddress.trimmed().toUpper();
    for (const QString &line : recipients.split(QLatin1Char('\n'))) {
        const QString clean = cleanRecipient(line);
        if (!clean.isEmpty() && (own.isEmpty() || !clean.toUpper().contains(own)))
            out << clean;
    }
    return out;
}

// A case-insensitive match moves the existing entry to the front, keeping its old spelling;
// otherwise the text is added in front. Nothing is ever removed here.
QStringList recentAfterUse(const QStringList &recent, const QString &text) {
    QStringList out = recent;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i).compare(text, Qt::CaseInsensitive) == 0) {
            out.move(i, 0);
            return out;
        }
    }
    out.prepend(text);
    return out;
}

// A case-sensitive prefix match in list order; nothing for empty input.
QStringList suggestions(const QStringList &recent, const QString &typed) {
    QStringList out;
    if (typed.isEmpty())
        return out;
    for (const QString &line : recent)
        if (line.startsWith(typed, Qt::CaseSensitive))
            out << line;
    return out;
}

// Items flow left to right with 20-pixel gaps and wrap to a row 7 pixels lower. Example, width 200
// and items 80, 80 and 50 wide: x 0, then x 100, and the third finds 200 - 180 - 20 = 0 pixels
// left, so it starts a row at x 0, y itemHeight + 7. The first item is placed even when wider than
// the list.
QList<QRect> arrangeAddressItems(const QList<int> &widths, int itemHeight, int listWidth) {
    QList<QRect> out;
    for (const int width : widths) {
        if (out.isEmpty()) {
            out << QRect(0, 0, width, itemHeight);
            continue;
        }
        const QRect &previous = out.last();
        const int previousRight = previous.x() + previous.width();
        if (listWidth - previousRight - 20 < width)
            out << QRect(0, previous.y() + previous.height() + 7, width, itemHeight);
        else
            out << QRect(previousRight + 20, previous.y(), width, itemHeight);
    }
    return out;
}

// Items 20 high on rows at y 0 and 27: Added gives 27 + 32 = 59, AttachmentsAdded 47 + 5 = 52, any
// other reason 47 + 10 = 57; no result exceeds 68.
int listHeight(const QList<QRect> &items, LayoutReason reason) {
    if (items.isEmpty())
        return 0;
    const QRect &last = items.last();
    const int bottom = last.y() + last.height();
    const int height = reason == LayoutReason::Added              ? last.y() + 32
                       : reason == LayoutReason::AttachmentsAdded ? bottom + 5
                                                                  : bottom + 10;
    return std::min(height, 68);
}

// "FULLNAME" and "ORG" pick those fields; any other value, empty included, gives the account name.
QString senderDisplay(const MailAccount &account) {
    return account.senderField == QLatin1String("FULLNAME") ? account.fullName
           : account.senderField == QLatin1String("ORG")    ? account.org
                                                            : account.accountName;
}

// Controls are removed after the name and the address are joined, so a line break in either cannot
// split the SENDER value.
QString senderText(const MailAccount &account) {
    return withoutControls(senderDisplay(account) + QStringLiteral(" <") + account.email + QLatin1Char('>'));
}

// Every item ends with CRLF, the last one too; no items give an empty string.
QString recipientsText(const QStringList &items) {
    QString out;
    for (const QString &item : items)
        out += item + QStringLiteral("\r\n");
    return out;
}

// Values outside 1 to 3 store "MP_unknown".
QString priorityText(int priority) {
    switch (priority) {
    case 1:
        return QStringLiteral("MP_low");
    case 2:
        return QStringLiteral("MP_normal");
    case 3:
        return QStringLiteral("MP_high");
    default:
        return QStringLiteral("MP_unknown");
    }
}

// Truncates: 1023 bytes count as 0, 2047 as 1.
qint64 kilobytes(qint64 bytes) {
    return bytes / 1024;
}

// Keeps only the image paths whose file name occurs in the document, case-sensitively and in their
// order, writes that list back through paths, and replaces each kept path's editor address with
// the bare name, ignoring case.
QByteArray withBareImageNames(const QByteArray &document, QStringList *paths) {
    QString text = QString::fromUtf8(document);
    QStringList kept;
    for (const QString &path : std::as_const(*paths)) {
        const QString name = QFileInfo(path).fileName();
        if (!text.contains(name, Qt::CaseSensitive))
            continue;
        kept << path;
        text.replace(EditorCommand::imageAddress(path), name, Qt::CaseInsensitive);
    }
    *paths = kept;
    return text.toUtf8();
}

} // namespace MessageText
