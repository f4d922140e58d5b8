#pragma once
// The MIME message a written EMAILS row becomes, built with GMime: one multipart/mixed whose children are, in
// order, the plain text, the inline images and the HTML text that shows them by "cid:", then the attached
// files. Headers are UTF-8 encoded words, file names RFC 2231 parameters, Message-ID and In-Reply-To in angle
// brackets; Date and MIME-Version are set, Bcc never appears, lines end in CR LF and none is longer than
// 998 octets. The whole message is 7-bit: a text part with other bytes or longer lines goes quoted-printable or
// base64, named in its Content-Transfer-Encoding.
//
// Each build makes and frees its own GMime objects, so threads may build at the same time (Mime::init() once
// on the main thread first).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct StoredMail;

struct OutgoingFile {
    QString name; // a leaf name
    QByteArray content;
};

struct OutgoingMessage {
    qint64 msgaa = 0;
    qint64 accountAa = 0;
    QString sender;    // "name <address>" or a bare address
    QString org;       // Organization
    QString replyTo;   // Reply-To
    QString inReplyTo; // the id answered, with or without brackets; empty for none
    QString subject;
    QString priority;  // "MP_unknown", "MP_low", "MP_normal", "MP_high"; any other text sets none
    QString messageId; // without brackets
    QStringList to, cc;
    QStringList bcc; // recipients of the envelope only
    QByteArray text; // UTF-8; empty: no plain part
    QByteArray html; // UTF-8, inline images referred to by their bare names; empty: no HTML part
    QList<OutgoingFile> inlineImages;
    QList<OutgoingFile> attachments;
};

namespace MimeBuilder {

// The written row MSGAA of EMAILS and its ATTACHMENTS rows (in the order the table returns them), read on
// the connection. Throws DbError, also when there is no such row.
[[nodiscard]] OutgoingMessage readStored(const QString &connectionName, qint64 msgaa);
// The message a stored row read with its contents becomes.
[[nodiscard]] OutgoingMessage fromStored(StoredMail &&stored);

// Makes the Content-ID of an inline image (without brackets) from its file name.
using ContentIdMaker = std::function<QString(const QString &fileName)>;
// The Content-IDs of one message: each a fresh Message-ID, "_", the image's index in the message (from 0) and
// its file name reduced to what a "cid:" URL carries as it stands (ASCII letters, digits, ".", "-", "_").
[[nodiscard]] ContentIdMaker contentIds();

// The HTML text with every src or background attribute whose value is an image's name (letter case ignored)
// turned into "cid:" and that image's Content-ID; names elsewhere (visible text, longer names) stay.
[[nodiscard]] QByteArray referToContentIds(const QByteArray &html, const QStringList &names,
                                           const QStringList &contentIds);

// The whole message as its encoded text, dated `date`.
[[nodiscard]] QByteArray build(const OutgoingMessage &message, const QDateTime &date,
                               const ContentIdMaker &contentId = contentIds());

} // namespace MimeBuilder
