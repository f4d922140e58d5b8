/*
 * Reads a received message with GMime into a ReceivedMessage in three steps that share one
 * MimeWalker's state. load() opens and parses the file and keeps the stream, parser, options and
 * message in Parsed. walkPart() descends the MIME tree depth first and records each part it keeps
 * as a Leaf in m_leaves, in part order. finish() reads the headers, picks the plain and HTML
 * bodies, decodes the files under unique names, points the HTML's Content-ID references at them
 * and then releases everything. finish() must follow load() on the same walker, because each Leaf
 * points into the parsed message that release() frees.
 */
#include "mail/mimewalk.h"

#include "mail/htmlbody.h"
#include "mail/mailtext.h"
#include "platform/dates.h"
#include "platform/safefilename.h"

#include "mail/gmimeinclude.h"

#include <QFile>
#include <QMimeDatabase>
#include <QStringList>

#include <fcntl.h>
#include <mutex>

namespace Mime {

// std::call_once makes g_mime_init run a single time even when several threads call this together;
// load() also calls it before each parse.
void init() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace Mime

namespace {

// Multiparts nested deeper than this (broken or hostile mail) are not walked further.
constexpr int MaxDepth = 64;
// Put before the HTML body by finish(), only after the Content-IDs in it have been replaced.
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// Copies a string that GMime returns as const and leaves it unfreed; a null pointer gives a null
// QString.
QString fromGChar(const char *text) {
    return text ? QString::fromUtf8(text) : QString();
}

// For strings the caller owns: the text is copied first and then freed with g_free.
QString takeGChar(char *text) {
    const QString out = fromGChar(text);
    g_free(text);
    return out;
}

// Lower-cased, with null read as empty, so media types and dispositions compare without regard to
// letter case.
QByteArray ascii(const char *text) {
    return QByteArray(text ? text : "").toLower();
}

// The part's content with its transfer encoding undone, read in blocks into one buffer.
QByteArray decodedContent(GMimeObject *object) {
    // Only a GMimePart has content of its own; multiparts and message parts give an empty array.
    if (!GMIME_IS_PART(object))
        return {};
    GMimeDataWrapper *wrapper = g_mime_part_get_content(GMIME_PART(object));
    GMimeStream *raw = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    if (!raw)
        return {};
    // Rewinds the content stream so the read starts at its beginning, whatever an earlier read
    // left.
    g_mime_stream_reset(raw);
    GMimeStream *filtered = g_mime_stream_filter_new(raw);
    // Only base64, quoted-printable and uuencode get a decoder; 7bit, 8bit, binary and unknown
    // encodings pass through unchanged.
    switch (const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper)) {
    case GMIME_CONTENT_ENCODING_BASE64:
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE: {
        // FALSE asks for decoding, not encoding. The filter stream keeps its own reference, so
        // ours is dropped at once.
        GMimeFilter *decoder = g_mime_filter_basic_new(encoding, FALSE);
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), decoder);
        g_object_unref(decoder);
        break;
    }
    default:
        break;
    }
    QByteArray out;
    // The encoded length is at least the decoded length for these encodings, so it is a fair
    // reservation; zero or a negative length (unknown) reserves nothing.
    const gint64 length = g_mime_stream_length(raw);
    if (length > 0)
        out.reserve(qsizetype(length));
    char buffer[65536];
    for (;;) {
        // A result of 0 (end) or below 0 (read error) ends the loop, so an error gives the bytes
        // read so far rather than a failure.
        const ssize_t n = g_mime_stream_read(filtered, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, qsizetype(n));
    }
    g_object_unref(filtered);
    return out;
}

// A forwarded message as the bytes of an .eml file.
QByteArray messageBytes(GMimeObject *object) {
    // Writes the inner message with default format options into a memory stream. The byte array
    // belongs to that stream, so it is copied into the QByteArray before the stream is
    // unreferenced.
    GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (!inner)
        return {};
    GMimeStream *memory = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, memory);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    QByteArray out(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(memory);
    return out;
}

// Flattens groups into their members, following at most five levels of nesting. firstAddress takes
// the address of the first mailbox met while it is still empty. lines gets each mailbox's display
// form, cleaned and trimmed, and blank ones are skipped. Either output may be null.
void addMailboxes(InternetAddressList *list, QStringList *lines, QString *firstAddress, int depth = 0) {
    if (!list || depth > 4)
        return;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            addMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), lines, firstAddress,
                         depth + 1);
            continue;
        }
        if (firstAddress && firstAddress->isEmpty())
            *firstAddress = fromGChar(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
        const QString line = MailText::cleanHeader(takeGChar(internet_address_to_string(address, nullptr, FALSE)));
        if (lines && !line.trimmed().isEmpty())
            lines->append(line.trimmed());
    }
}

// A missing header gives an empty string; runs of whitespace in the value collapse to single
// spaces.
QString header(GMimeObject *object, const char *name) {
    return MailText::cleanHeader(fromGChar(g_mime_object_get_header(object, name))).simplified();
}

// X-Priority is read first, by its first character only: "2 (High)" gives MP_high, 3 gives
// MP_normal, 4 or 5 gives MP_low. Any other start falls through to X-MSMail-Priority and then
// Importance, each compared whole without regard to case; the first of these that matches wins,
// and when none does the result is MP_unknown.
QString priorityOf(GMimeObject *message) {
    const QString x = header(message, "X-Priority");
    if (!x.isEmpty() && x.at(0).isDigit()) {
        switch (x.at(0).digitValue()) {
        case 1:
        case 2:
            return QStringLiteral("MP_high");
        case 3:
            return QStringLiteral("MP_normal");
        case 4:
        case 5:
            return QStringLiteral("MP_low");
        default:
            break;
        }
    }
    for (const char *name : {"X-MSMail-Priority", "Importance"}) {
        const QString value = header(message, name).toLower();
        if (value == QLatin1String("high"))
            return QStringLiteral("MP_high");
        if (value == QLatin1String("normal"))
            return QStringLiteral("MP_normal");
        if (value == QLatin1String("low"))
            return QStringLiteral("MP_low");
    }
    return QStringLiteral("MP_unknown");
}

// Unix seconds become local time, years outside 1 to 9999 give the zero date, and seconds and
// milliseconds are dropped: 10:42:37.5 becomes 10:42.
QDateTime localMinute(GDateTime *date) {
    if (!date)
        return Dates::zeroDateTime();
    QDateTime local = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date));
    if (!local.isValid() || local.date().year() < 1 || local.date().year() > 9999)
        return Dates::zeroDateTime();
    local.setTime(QTime(local.time().hour(), local.time().minute()));
    return local;
}

// A name for a part that has none: an inline image from its Content-ID and type ("image001.png"), a
// forwarded message from its subject.
QString madeUpImageName(const QString &contentId, const QByteArray &mimeType) {
    // The Content-ID part before "@" is the base: "image001.png@x" with image/png gives
    // "image001.png", and ".png" is not added twice. "abc@x" gives "abc.png". A type with no known
    // suffix uses its subtype, so image/x-foo gives "abc.x-foo".
    QString base = contentId.section(QLatin1Char('@'), 0, 0);
    if (base.isEmpty())
        base = QStringLiteral("image");
    QString suffix = QMimeDatabase().mimeTypeForName(QString::fromLatin1(mimeType)).preferredSuffix();
    if (suffix.isEmpty())
        suffix = QString::fromLatin1(mimeType.mid(mimeType.indexOf('/') + 1));
    if (!base.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        base += QLatin1Char('.') + suffix;
    return base;
}

} // namespace

struct MimeWalker::Leaf {
    enum Kind { PlainBody, HtmlBody, File };
    Kind kind = File;
    // Points into Parsed::message and is valid only until release().
    GMimeObject *object = nullptr;
    QString name;            // the name the part gives, or a made-up one for a file
    QString contentId;       // without brackets
    bool attachment = false; // a named part marked as an attachment
    bool asFile = false;     // decided by finish() for text parts
};

// Owns the GMime objects of one load(). The destructor drops the message first, then the parser
// and the stream, and frees the options.
struct MimeWalker::Parsed {
    QString path;
    GMimeStream *stream = nullptr;
    GMimeParser *parser = nullptr;
    GMimeMessage *message = nullptr;
    GMimeParserOptions *options = nullptr;

    ~Parsed() {
        if (message)
            g_object_unref(message);
        if (parser)
            g_object_unref(parser);
        if (stream)
            g_object_unref(stream);
        if (options)
            g_mime_parser_options_free(options);
    }
};

MimeWalker::MimeWalker(const QString &langCode) : m_langCode(langCode) {}

MimeWalker::~MimeWalker() = default;

// Drops the leaves, whose objects point into the parsed message, then frees that message, and
// resets the depth, so the walker can take the next message.
void MimeWalker::release() {
    m_leaves.clear();
    m_parsed.reset();
    m_depth = 0;
}

GMimeObject *MimeWalker::load(const QString &path) {
    Mime::init();
    // Clears any earlier message, so one walker handles messages one after another.
    release();
    m_parsed = std::make_unique<Parsed>();
    m_parsed->path = path;
    m_parsed->options = g_mime_parser_options_new();
    // Header bytes that are no valid UTF-8 and name no charset are read in the language's fallback charset.
    const QList<QByteArray> fallbacks = MailText::fallbackCharsets(m_langCode);
    // A null-terminated list, as GMime expects; fallbackCharsets must give at least two entries.
    const char *charsets[] = {fallbacks.at(0).constData(), fallbacks.at(1).constData(), nullptr};
    g_mime_parser_options_set_fallback_charsets(m_parsed->options, charsets);
    // The path is encoded for the file system and opened read-only. On failure m_parsed keeps only
    // the path, and finish() takes its raw-text branch.
    m_parsed->stream = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, nullptr);
    if (!m_parsed->stream)
        return nullptr;
    m_parsed->parser = g_mime_parser_new_with_stream(m_parsed->stream);
    // The stream is parsed as a single message, not as a mailbox of many.
    g_mime_parser_set_format(m_parsed->parser, GMIME_FORMAT_MESSAGE);
    m_parsed->message = g_mime_parser_construct_message(m_parsed->parser, m_parsed->options);
    return m_parsed->message ? g_mime_message_get_mime_part(m_parsed->message) : nullptr;
}

void MimeWalker::walkPart(GMimeObject *part) {
    // m_depth counts the multiparts currently open; a part inside 65 nested multiparts sees 65 and
    // is skipped with everything under it.
    if (!part || m_depth > MaxDepth)
        return;
    if (GMIME_IS_MULTIPART(part)) {
        ++m_depth;
        GMimeMultipart *multipart = GMIME_MULTIPART(part);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            walkPart(g_mime_multipart_get_part(multipart, i));
        --m_depth;
        return;
    }
    Leaf leaf;
    leaf.object = part;
    // Taken for every kind of leaf, so bodies, files and forwarded messages all keep their
    // Content-ID.
    leaf.contentId = MailText::cleanHeader(fromGChar(g_mime_object_get_content_id(part))).trimmed();
    // A forwarded message becomes a file named by its disposition filename, then its type's name
    // parameter, then its subject with ".eml" ("Report" gives "Report.eml"), and "message.eml"
    // when it has no subject.
    if (GMIME_IS_MESSAGE_PART(part)) {
        leaf.name = fromGChar(g_mime_object_get_content_disposition_parameter(part, "filename"));
        if (leaf.name.isEmpty())
            leaf.name = fromGChar(g_mime_object_get_content_type_parameter(part, "name"));
        if (leaf.name.isEmpty()) {
            GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
            QString subject =
                inner ? MailText::cleanHeader(fromGChar(g_mime_message_get_subject(inner))).trimmed() : QString();
            leaf.name = (subject.isEmpty() ? QStringLiteral("message") : subject) + QStringLiteral(".eml");
        }
        m_leaves.push_back(leaf);
        return;
    }
    // Objects that are neither multiparts, message parts nor plain parts are ignored.
    if (!GMIME_IS_PART(part))
        return;
    GMimeContentType *type = g_mime_object_get_content_type(part);
    const QByteArray media = ascii(g_mime_content_type_get_media_type(type));
    const QByteArray subtype = ascii(g_mime_content_type_get_media_subtype(type));
    leaf.name = MailText::cleanHeader(fromGChar(g_mime_part_get_filename(GMIME_PART(part))));
    // Counts as an attachment only with a name and the disposition "attachment", in any letter
    // case.
    leaf.attachment = !leaf.name.isEmpty() && ascii(g_mime_object_get_disposition(part)) == "attachment";
    // Every text/plain and text/html part becomes a body candidate, named or not; finish() decides
    // which one is the body and which become files.
    if (media == "text" && (subtype == "plain" || subtype == "html")) {
        leaf.kind = subtype == "plain" ? Leaf::PlainBody : Leaf::HtmlBody;
        m_leaves.push_back(leaf);
        return;
    }
    if (leaf.name.isEmpty() && media == "image" && !leaf.contentId.isEmpty())
        leaf.name = madeUpImageName(leaf.contentId, media + '/' + subtype);
    // Any other part without a name carries nothing a user could open: it is dropped.
    if (!leaf.name.isEmpty())
        m_leaves.push_back(leaf);
}

ReceivedMessage MimeWalker::finish() {
    ReceivedMessage out;
    out.date = Dates::zeroDateTime();
    out.priority = QStringLiteral("MP_unknown");
    // Also taken when finish() runs without a load(): the path is then empty, the open fails, and
    // "message.eml" is still listed, with empty content.
    if (!m_parsed || !m_parsed->message) {
        // Neither lost nor fetched again: the raw text is kept whole.
        QFile raw(m_parsed ? m_parsed->path : QString());
        ReceivedFile file;
        file.name = QStringLiteral("message.eml");
        if (raw.open(QIODevice::ReadOnly))
            file.content = raw.readAll();
        out.files << file;
        release();
        return out;
    }
    out.built = true;
    readHeaders(&out);

    // A named text part marked as an attachment is the body only when the message has no other text part of
    // its kind; otherwise it is a file like any other. Of several body parts the last one wins.
    bool hasHtml = false;
    // Example for one kind: plain A, plain B (attachment), plain C in that order make C the body
    // and B a file. A is neither body nor file, because only attachments are turned into files
    // here. With only B and D as attachments, D is the body and B a file.
    for (const Leaf::Kind kind : {Leaf::PlainBody, Leaf::HtmlBody}) {
        const Leaf *body = nullptr;
        const Leaf *lastAttachment = nullptr;
        for (const Leaf &leaf : m_leaves) {
            if (leaf.kind != kind)
                continue;
            if (leaf.attachment)
                lastAttachment = &leaf;
            else
                body = &leaf;
        }
        if (!body)
            body = lastAttachment;
        for (Leaf &leaf : m_leaves)
            if (leaf.kind == kind && leaf.attachment && &leaf != body)
                leaf.asFile = true;
        if (body) {
            takeBody(*body, &out);
            // Set only when an HTML body was actually taken, so the Content-ID step below runs
            // only then.
            hasHtml = hasHtml || kind == Leaf::HtmlBody;
        }
    }

    // Names given so far, so that SafeFileName::unique can keep each file name distinct, in part
    // order.
    QSet<QString> taken;
    for (const Leaf &leaf : m_leaves)
        if (leaf.kind == Leaf::File || leaf.asFile)
            takeFile(leaf, &taken, &out);

    // Maps each Content-ID to the first file that carries it; later files with the same ID are
    // never referred to.
    QHash<QString, QString> names;
    for (const ReceivedFile &file : std::as_const(out.files))
        if (!file.contentId.isEmpty() && !names.contains(file.contentId))
            names.insert(file.contentId, file.name);
    if (hasHtml) {
        // The HTML is rewritten in place, and the Content-IDs returned as used decide which files
        // are inline.
        const QSet<QString> used = HtmlBody::replaceContentIds(&out.html, names);
        for (ReceivedFile &file : out.files)
            file.isInline =
                !file.contentId.isEmpty() && used.contains(file.contentId) && names.value(file.contentId) == file.name;
        out.html.prepend(ByteOrderMark);
    }
    // Comes after all decoding, because the leaves read from the parsed message up to this point.
    release();
    return out;
}

ReceivedMessage MimeWalker::read(const QString &path) {
    // When load() gives null, nothing is walked and finish() returns the raw-text result.
    if (GMimeObject *top = load(path))
        walkPart(top);
    return finish();
}

// Needs m_parsed->message to be non-null; finish() checks this before calling. Each value is cut
// to its EMAILS column length.
void MimeWalker::readHeaders(ReceivedMessage *out) const {
    GMimeMessage *message = m_parsed->message;
    GMimeObject *object = GMIME_OBJECT(message);
    out->subject = MailText::cutToChars(MailText::cleanHeader(fromGChar(g_mime_message_get_subject(message))).trimmed(),
                                        SubjectChars);
    InternetAddressList *from = g_mime_message_get_from(message);
    out->sender = MailText::cutToChars(
        MailText::cleanHeader(takeGChar(internet_address_list_to_string(from, nullptr, FALSE))).trimmed(), SenderChars);
    // Only fromAddress is filled here; groups in From are flattened before their first mailbox is
    // taken.
    addMailboxes(from, nullptr, &out->fromAddress);
    QStringList to, cc;
    addMailboxes(g_mime_message_get_to(message), &to, nullptr);
    addMailboxes(g_mime_message_get_cc(message), &cc, nullptr);
    out->to = to.join(QStringLiteral("\r\n"));
    out->cc = cc.join(QStringLiteral("\r\n"));
    out->messageId = MailText::cutToChars(
        MailText::cleanHeader(fromGChar(g_mime_message_get_message_id(message))).trimmed(), MessageIdChars);
    const QString inReplyTo = header(object, "In-Reply-To");
    // In-Reply-To is preferred; without it, MailText::cutReferences cuts References to the column
    // length.
    out->inReplyTo = !inReplyTo.isEmpty() ? MailText::cutToChars(inReplyTo, InReplyToChars)
                                          : MailText::cutReferences(header(object, "References"), InReplyToChars);
    out->priority = priorityOf(object);
    out->date = localMinute(g_mime_message_get_date(message));
}

void MimeWalker::takeBody(const Leaf &leaf, ReceivedMessage *out) const {
    const QByteArray bytes = decodedContent(leaf.object);
    // A missing charset parameter gives an empty array.
    QByteArray charset = g_mime_object_get_content_type_parameter(leaf.object, "charset");
    if (leaf.kind == Leaf::PlainBody) {
        out->text = MailText::crlfText(MailText::toUtf8(bytes, charset, m_langCode));
        return;
    }
    // HTML without a charset parameter falls back to the charset its own text declares; plain text
    // goes straight to the language's fallback.
    if (charset.isEmpty())
        charset = HtmlBody::declaredCharset(bytes);
    // Converted to UTF-8 and passed through HtmlBody::declareUtf8 before the line ends are made CR
    // LF.
    out->html = MailText::crlfText(HtmlBody::declareUtf8(MailText::toUtf8(bytes, charset, m_langCode)));
}

void MimeWalker::takeFile(const Leaf &leaf, QSet<QString> *taken, ReceivedMessage *out) const {
    ReceivedFile file;
    // The part's name goes through SafeFileName::leaf and is then made unique against the names
    // already given.
    file.name = SafeFileName::unique(SafeFileName::leaf(leaf.name), *taken);
    taken->insert(file.name);
    file.contentId = leaf.contentId;
    // A forwarded message is written out whole as .eml bytes; any other part is decoded from its
    // transfer encoding.
    file.content = GMIME_IS_MESSAGE_PART(leaf.object) ? messageBytes(leaf.object) : decodedContent(leaf.object);
    out->files << std::move(file);
}
