/*
 * Turns an outgoing message into the bytes of an Internet mail message. fromStored and readStored
 * map a stored row to OutgoingMessage, splitting recipients into lines and sorting files into
 * inline images and attachments. build writes the header block itself, with addresses parsed by
 * GMime and rendered again and with unstructured values folded or written as Q encoded words. It
 * then appends a multipart/mixed body that GMime serialises. Inline images get Content-IDs from a
 * ContentIdMaker, and referToContentIds rewrites the HTML's src and background values that name
 * them to cid: addresses, pairing names and IDs by position.
 */
#include "mail/mimebuilder.h"

#include "data/database.h"
#include "mail/mailtext.h"
#include "mail/messageid.h"
#include "mail/storedmail.h"

#include "mail/gmimeinclude.h"
#include "mail/mimewalk.h"

#include <QMimeDatabase>
#include <QRegularExpression>

#include <algorithm>

namespace MimeBuilder {

namespace {

// Splits at any line-end form and keeps each non-blank line trimmed: "a\r\n  \r\nb " gives ["a",
// "b"].
QStringList lines(const QString &text) {
    QStringList out;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

// A header value as one line of text: whatever the row holds, no line break reaches the header.
QByteArray headerText(const QString &value) {
    return MailText::cleanHeader(value).trimmed().toUtf8();
}

// Header values are written here rather than by GMime: GMime 3.2 reads a run of "B" words back only up to the
// first one that ends in padding, so a long Subject it wrote came back cut. "Q" words of whole UTF-8
// characters read back whole everywhere.
constexpr qsizetype MaxWordText = 75 - 12; // "=?UTF-8?Q?" and "?=" around the text

// Only letters and digits pass literally in a Q word. Every other byte, including "=", "?" and
// "_", is hex-escaped, which keeps the words valid wherever they stand in a header.
bool isWordLiteral(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The text as encoded words, at most 75 characters each, one line each: joined by CR LF and a blank.
QByteArray qWords(const QString &text) {
    QList<QByteArray> words;
    QByteArray word;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one step, so the four UTF-8 bytes of its character never
        // split across two words.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QByteArray encoded;
        // Each UTF-8 byte is encoded on its own: "é" gives "=C3=A9" and a blank gives "_".
        for (const char c : text.mid(i, length).toUtf8()) {
            if (c == ' ')
                encoded += '_';
            else if (isWordLiteral(c))
                encoded += c;
            else
                encoded += '=' + QByteArray(1, c).toHex().toUpper();
        }
        // A word closes before the character that would take its text past 63. One character
        // encodes to at most 12 bytes, so each word stays within 75, and the emptiness check means
        // a lone character always fits.
        if (!word.isEmpty() && word.size() + encoded.size() > MaxWordText) {
            words << "=?UTF-8?Q?" + word + "?=";
            word.clear();
        }
        word += encoded;
        i += length;
    }
    if (!word.isEmpty())
        words << "=?UTF-8?Q?" + word + "?=";
    // Each further word starts a folded continuation line, so the header holds one encoded word a
    // line.
    return words.join("\r\n ");
}

// Accepts printable ASCII only (0x20 to 0x7E). Text holding "=?" is also refused, because a reader
// could take it for the start of an encoded word; an empty text counts as plain.
bool isPlainAscii(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return !text.contains(QLatin1String("=?"));
}

// An unstructured value (Subject, Organization): ASCII as it is, folded before blanks; anything else as
// encoded words.
QByteArray unstructured(const QString &value) {
    if (!isPlainAscii(value))
        return qWords(value);
    QByteArray out;
    // The first line already holds the field name, such as "Subject: ", counted as 10 characters.
    qsizetype lineLength = 10; // room for the field name
    for (const QByteArray &word : value.toLatin1().split(' ')) {
        if (!out.isEmpty()) {
            // Folds before the blank when the word would pass 76 characters: at length 70, a
            // 6-letter word (70 + 1 + 6 = 77) goes to a new line that starts with the blank.
            if (lineLength + 1 + word.size() > 76) {
                out += "\r\n";
                lineLength = 0;
            }
            out += ' ';
            ++lineLength;
        }
        // Keeps every line below the 998-character limit of a header line; a value with a word
        // that long is sent as encoded words instead.
        if (lineLength + word.size() > 990)
            return qWords(value); // a word too long for any line
        // An empty value yields empty bytes here, so addHeader writes no field for it.
        out += word;
        lineLength += word.size();
    }
    return out;
}

// A display name: ASCII words as they are, ASCII with specials in quotes, anything else as encoded words.
QByteArray phrase(const QString &name) {
    if (!isPlainAscii(name))
        return qWords(name);
    static const QByteArray specials = "()<>[]:;@\\,.\"";
    const QByteArray ascii = name.toLatin1();
    // "Ann Lee" stays bare; "Lee, Ann" has a special character and comes out as "\"Lee, Ann\"".
    if (std::none_of(ascii.cbegin(), ascii.cend(), [](char c) { return specials.contains(c); }))
        return ascii;
    QByteArray quoted = ascii;
    // Backslashes are doubled first, so the backslash added before each quote is not doubled
    // again.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

// Group members are collected up to four levels deep and the group names are dropped; a null list
// adds nothing.
void collectMailboxes(InternetAddressList *list, QList<QByteArray> *out, int depth = 0) {
    for (int i = 0; list && depth < 4 && i < internet_address_list_length(list); ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            collectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out, depth + 1);
            continue;
        }
        const QByteArray addr =
            MailText::cleanHeader(
                QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))))
                .trimmed()
                .toUtf8();
        // A mailbox with an empty address is left out entirely, along with its name.
        if (addr.isEmpty())
            continue;
        const QString name = MailText::cleanHeader(QString::fromUtf8(internet_address_get_name(address))).trimmed();
        out->append(name.isEmpty() ? addr : phrase(name) + " <" + addr + '>');
    }
}

// The mailboxes of the lines (each "name <address>", a bare address or several of them), one a line.
QByteArray addressList(const QStringList &lines) {
    QList<QByteArray> mailboxes;
    for (const QString &line : lines) {
        const QByteArray utf8 = headerText(line);
        if (utf8.isEmpty())
            continue;
        // A line may hold several comma-separated mailboxes; when the parse returns null, the line
        // adds nothing.
        if (InternetAddressList *parsed = internet_address_list_parse(nullptr, utf8.constData())) {
            collectMailboxes(parsed, &mailboxes);
            g_object_unref(parsed);
        }
    }
    // Mailboxes are separated by a comma and a folded line. With none, the result is empty and the
    // field is left out.
    return mailboxes.join(",\r\n ");
}

// An empty value leaves the field out, which is how every optional header disappears.
void addHeader(QByteArray *head, const char *name, const QByteArray &value) {
    if (!value.isEmpty())
        *head += QByteArray(name) + ": " + value + "\r\n";
}

// Brackets are added exactly once: "abc" and "<abc>" both give "<abc>", and an empty id gives
// nothing.
QByteArray withBrackets(const QString &id) {
    QByteArray bare = headerText(id);
    if (bare.startsWith('<') && bare.endsWith('>'))
        bare = bare.mid(1, bare.size() - 2);
    return bare.isEmpty() ? QByteArray() : '<' + bare + '>';
}

const char *xPriority(const QString &priority) {
    if (priority == QLatin1String("MP_high"))
        return "1 (Highest)";
    if (priority == QLatin1String("MP_normal"))
        return "3 (Normal)";
    if (priority == QLatin1String("MP_low"))
        return "5 (Lowest)";
    // A null result becomes an empty value in addHeader, so "MP_unknown" or any other text writes
    // no X-Priority.
    return nullptr;
}

// Text in LF line ends: the DOS newline format of the output turns every line end into CR LF once.
QByteArray unixLines(QByteArray text) {
    // CR LF is replaced first, so it becomes a single LF rather than two.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return text;
}

void setContent(GMimePart *part, const QByteArray &bytes) {
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeDataWrapper *wrapper = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, wrapper);
    // The local references are released once the part holds the wrapper.
    g_object_unref(wrapper);
    g_object_unref(stream);
}

GMimePart *textPart(const char *subtype, const QByteArray &utf8) {
    GMimeTextPart *part = g_mime_text_part_new_with_subtype(subtype);
    setContent(GMIME_PART(part), unixLines(utf8));
    g_mime_text_part_set_charset(part, "utf-8");
    // 7bit for short ASCII lines, else quoted-printable or base64 as GMime finds best: the message needs no
    // 8BITMIME of any server on its way.
    g_mime_part_set_content_encoding(
        GMIME_PART(part), g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_PART(part);
}

void setParameterCharsets(GMimeParamList *parameters) {
    for (int i = 0; parameters && i < g_mime_param_list_length(parameters); ++i)
        g_mime_param_set_charset(g_mime_param_list_get_parameter_at(parameters, i), "UTF-8");
}

// The type comes from the file name's extension alone; a type name without a slash falls back to
// application/octet-stream.
GMimePart *filePart(const OutgoingFile &file, const char *disposition, const QByteArray &contentId) {
    static const QMimeDatabase types;
    const QByteArray type = types.mimeTypeForFile(file.name, QMimeDatabase::MatchExtension).name().toLatin1();
    const qsizetype slash = type.indexOf('/');
    GMimePart *part = slash > 0
                          ? g_mime_part_new_with_type(type.left(slash).constData(), type.mid(slash + 1).constData())
                          : g_mime_part_new_with_type("application", "octet-stream");
    setContent(part, file.content);
    g_mime_object_set_disposition(GMIME_OBJECT(part), disposition);
    const QByteArray name = headerText(file.name);
    g_mime_part_set_filename(part, name.constData());
    // The filename parameters are marked UTF-8, so the RFC 2231 parameter encoding chosen in build
    // writes non-ASCII names with their charset.
    setParameterCharsets(g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(part))));
    setParameterCharsets(
        g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(GMIME_OBJECT(part))));
    if (!contentId.isEmpty())
        g_mime_object_set_content_id(GMIME_OBJECT(part), contentId.constData());
    // Files always go as base64, whatever their content.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return part;
}

void addChild(GMimeMultipart *parent, GMimePart *part) {
    g_mime_multipart_add(parent, GMIME_OBJECT(part));
    // Drops the reference from creation, leaving the part to the multipart.
    g_object_unref(part);
}

} // namespace

// Each call starts its own counter at 0. Only ASCII letters and digits, ".", "-" and "_" of the
// file name are kept: the third ID from one maker for "Bild 1.png" is MessageId::next() +
// "_2Bild1.png".
ContentIdMaker contentIds() {
    return [index = 0](const QString &fileName) mutable {
        QString name;
        for (const QChar c : fileName)
            if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'-' || c == u'_')
                name += c;
        return MessageId::next() + QLatin1Char('_') + QString::number(index++) + name;
    };
}

QByteArray referToContentIds(const QByteArray &html, const QStringList &names, const QStringList &contentIds) {
    // src="..." and background="...", quoted either way or bare, in any letter case.
    static const QRegularExpression attribute(
        QStringLiteral(R"re((\b(?:src|background)\s*=\s*)(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(html);
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = attribute.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Exactly one of groups 2 (double quotes), 3 (single quotes) and 4 (bare) has matched; the
        // loop finds which one.
        int valueGroup = 2;
        while (valueGroup < 4 && m.capturedStart(valueGroup) < 0)
            ++valueGroup;
        const QString value = m.captured(valueGroup);
        const auto image = std::find_if(names.cbegin(), names.cend(), [&value](const QString &name) {
            // Empty names never match, and case is ignored. The first matching name wins and its
            // position picks the content ID; the ID is empty when the lists differ in length
            // there.
            return !name.isEmpty() && value.compare(name, Qt::CaseInsensitive) == 0;
        });
        // An attribute naming no image is left untouched, because `done` does not move past it.
        if (image == names.cend())
            continue;
        // Copies the text since the last replacement up to the value, so the quotes and attribute
        // name stay as they were.
        out += QStringView(text).mid(done, m.capturedStart(valueGroup) - done);
        out += QStringLiteral("cid:") + contentIds.value(int(image - names.cbegin()));
        done = m.capturedEnd(valueGroup);
    }
    out += QStringView(text).mid(done);
    return out.toUtf8();
}

OutgoingMessage readStored(const QString &connectionName, qint64 msgaa) {
    std::optional<StoredMail> stored = StoredMail::read(connectionName, msgaa, StoredMail::Contents::With);
    // A missing row is reported as a DbError rather than an empty message.
    if (!stored)
        throw DbError(QStringLiteral("There is no message %1 to send").arg(msgaa));
    return fromStored(std::move(*stored));
}

OutgoingMessage fromStored(StoredMail &&stored) {
    OutgoingMessage m;
    m.msgaa = stored.msgaa;
    m.accountAa = stored.accountAa;
    m.sender = stored.sender;
    m.org = stored.org;
    m.replyTo = stored.replyTo;
    m.inReplyTo = stored.inReplyTo;
    m.subject = stored.subject;
    m.priority = stored.priority;
    m.messageId = stored.messageId;
    // Each recipients text becomes a list of non-blank, trimmed lines, one address text a line.
    m.to = lines(stored.to);
    m.cc = lines(stored.cc);
    m.bcc = lines(stored.bcc);
    m.text = std::move(stored.text);
    m.html = std::move(stored.html);
    for (StoredMailFile &file : stored.files)
        (file.isInline ? m.inlineImages : m.attachments).append({file.name, std::move(file.content)});
    return m;
}

QByteArray build(const OutgoingMessage &m, const QDateTime &date, const ContentIdMaker &contentId) {
    Mime::init(); // the first build may come before anything was parsed
    QByteArray head;
    // The date is formatted in the local time zone, whole seconds only.
    GDateTime *when = g_date_time_new_from_unix_local(date.toSecsSinceEpoch());
    char *dateText = g_mime_utils_header_format_date(when);
    g_date_time_unref(when);
    addHeader(&head, "Date", dateText);
    g_free(dateText);
    // From and Reply-To go through the same parsing as To, so a malformed sender yields no From
    // field.
    addHeader(&head, "From", addressList({m.sender}));
    addHeader(&head, "Organization", unstructured(MailText::cleanHeader(m.org).trimmed()));
    addHeader(&head, "Reply-To", addressList({m.replyTo}));
    addHeader(&head, "Subject", unstructured(MailText::cleanHeader(m.subject).trimmed()));
    addHeader(&head, "To", addressList(m.to));
    addHeader(&head, "Cc", addressList(m.cc));
    addHeader(&head, "Message-ID", withBrackets(m.messageId));
    addHeader(&head, "In-Reply-To", withBrackets(m.inReplyTo));
    addHeader(&head, "X-Priority", xPriority(m.priority));
    addHeader(&head, "MIME-Version", "1.0");

    // The body is always multipart/mixed, even with a single part. The plain text comes first,
    // then the inline images followed by the HTML, then the attachments.
    GMimeMultipart *mixed = g_mime_multipart_new_with_subtype("mixed");
    if (!m.text.isEmpty())
        addChild(mixed, textPart("plain", m.text));
    if (!m.html.isEmpty()) {
        QStringList names;
        QStringList ids;
        for (const OutgoingFile &image : m.inlineImages) {
            names << image.name;
            // One ID per image, in the order of names, so referToContentIds can pair them by
            // index.
            ids << contentId(image.name);
            addChild(mixed, filePart(image, "inline", headerText(ids.last())));
        }
        // A stored received page starts with a byte-order mark; none goes out in the middle of a message.
        const QByteArray html = m.html.startsWith("\xEF\xBB\xBF") ? m.html.mid(3) : m.html;
        addChild(mixed, textPart("html", referToContentIds(html, names, ids)));
    }
    for (const OutgoingFile &file : m.attachments)
        addChild(mixed, filePart(file, "attachment", {}));

    GMimeFormatOptions *options = g_mime_format_options_new();
    // Every LF becomes CR LF on output, which is why textPart first reduces all line ends to LF.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    GMimeStream *memory = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(mixed), options, memory);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    // The written head ends with CR LF after MIME-Version, and the multipart's output follows it
    // with its own Content-Type header, so both form a single header block.
    head.append(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(memory);
    g_mime_format_options_free(options);
    g_object_unref(mixed);
    return head;
}

} // namespace MimeBuilder
