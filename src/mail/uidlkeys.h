#pragma once
// The unique-id keys of received messages: how a key is made from a server's UIDL listing line (what
// EMAILS.UIDL stores and the server-deletion thread looks up), which listing lines are already stored, and
// where a stored key's message is on the server now.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace UidlKeys {

// The key of a listing line: the text from its first "UID" (upper case, exact) to its end, or the whole line,
// message number and blank included, when it holds no "UID".
[[nodiscard]] QString keyOf(const QString &line);

// Whether a line is a listing line: a message number, one blank and a unique id of 1 to 70 printable
// characters (RFC 1939). Other lines are skipped: they become neither keys nor anything else.
[[nodiscard]] bool isListingLine(const QByteArray &line);
// The message number of a listing line (0 when the line is none).
[[nodiscard]] int messageNumber(const QByteArray &line);
// The unique id of a listing line: what follows the number and the blank.
[[nodiscard]] QString uniqueIdOfLine(const QString &line);
// The unique id a stored key holds: the key without a leading number and blank (the key of a line without
// "UID" carries the message number, which changes once an earlier message leaves the server).
[[nodiscard]] QString uniqueIdOfKey(const QString &key);

// The keys stored for received messages. A listing line is known when its key equals a stored key exactly
// (case and all, over every account), or when its unique id equals the unique id of a key stored for the same
// account: the message number in a key goes stale, the unique id does not.
class KnownKeys {
public:
    void add(const QString &key, qint64 account);
    [[nodiscard]] bool isKnown(const QString &line, qint64 account) const;
    [[nodiscard]] bool isEmpty() const { return m_keys.isEmpty(); }

private:
    QSet<QString> m_keys;
    QHash<qint64, QSet<QString>> m_uniqueIds;
};

// A server's UIDL listing as a deletion looks keys up in it: a stored key is found by its exact key, or else
// by its unique id (a key made with the message number goes stale once an earlier message leaves the server).
// The number is the one the listing line gives.
class Listing {
public:
    explicit Listing(const QList<QByteArray> &lines = {});
    // The message number of the key on the server now; 0 when the server has no such message.
    [[nodiscard]] int numberOf(const QString &key) const;

private:
    QHash<QString, int> m_byKey;
    QHash<QString, int> m_byUniqueId;
};

} // namespace UidlKeys
