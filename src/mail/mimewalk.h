#pragma once
// A received message read from its raw form with GMime into what the mail tables keep of it: the header
// values of its EMAILS row, its plain and HTML bodies, and its files (attached files and inline images) in
// the order of their parts. Only one message's decoded parts are in memory; the raw text stays in its file.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

typedef struct _GMimeObject GMimeObject;

namespace Mime {
// Initialises GMime once for the process. Call it on the main thread before any thread parses or builds.
void init();
} // namespace Mime

struct ReceivedFile {
    QString name;      // a bare leaf name, unique within the message
    QString contentId; // without angle brackets; empty when the part has none
    QByteArray content;
    bool isInline = false; // the HTML part refers to it
};

struct ReceivedMessage {
    // False when GMime could not build a message at all: the raw text is then the one file "message.eml".
    bool built = false;
    QString subject;
    QString sender;      // the From header as a whole, decoded
    QString fromAddress; // the address of its first mailbox
    QString to, cc;      // one address a line, CR LF between lines
    QString messageId;   // without angle brackets, empty when there is none
    QString inReplyTo;   // In-Reply-To, else References, else empty
    QString priority;    // "MP_unknown", "MP_low", "MP_normal" or "MP_high"
    QDateTime date;      // local time without seconds; the zero date when missing or unreadable
    QByteArray text;     // UTF-8, CR LF line ends and a final CR LF; empty when the message has none
    QByteArray html;     // the same, after the UTF-8 byte-order mark; empty when the message has none
    QList<ReceivedFile> files;
};

// Reads one message at a time: load() parses it, walkPart() decodes a part (and the sub-parts of a
// multipart) and finish() hands out the result. read() does all three for the whole message.
class MimeWalker {
public:
    // Column lengths of EMAILS that header values are cut to (characters).
    static constexpr int SubjectChars = 1000;
    static constexpr int SenderChars = 1000;
    static constexpr int MessageIdChars = 1000;
    static constexpr int InReplyToChars = 4000;

    // langCode chooses the fallback charset of text that names none (MailText::fallbackCharsets).
    explicit MimeWalker(const QString &langCode);
    ~MimeWalker();
    MimeWalker(const MimeWalker &) = delete;
    MimeWalker &operator=(const MimeWalker &) = delete;

    // Parses the message in the file (which must stay in place until finish()); the message's top part, or
    // null when GMime could not build a message.
    GMimeObject *load(const QString &path);
    // Takes the part into the message: a multipart's sub-parts in order, a text part as body or file, any
    // other part with a name (or a made-up one) as file.
    void walkPart(GMimeObject *part);
    // The message of the last load() with the parts walked since.
    ReceivedMessage finish();

    ReceivedMessage read(const QString &path);

private:
    struct Leaf;
    void release();
    void readHeaders(ReceivedMessage *out) const;
    void takeBody(const Leaf &leaf, ReceivedMessage *out) const;
    void takeFile(const Leaf &leaf, QSet<QString> *taken, ReceivedMessage *out) const;

    QString m_langCode;
    struct Parsed;
    std::unique_ptr<Parsed> m_parsed;
    QList<Leaf> m_leaves;
    int m_depth = 0;
};
