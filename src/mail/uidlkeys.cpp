/*
 * Parses POP3 UIDL listing lines and matches stored keys against them in two ways: by the exact
 * key, or else by the unique id alone, because a number in a key goes stale. KnownKeys tells
 * whether a line is stored already; Listing maps a stored key to its current message number.
 */
#include "mail/uidlkeys.h"

namespace UidlKeys {

namespace {

constexpr int MaxUniqueIdLength = 70;

// Where the unique id of "<number> <id>" starts; -1 when the line has no such shape.
qsizetype uniqueIdStart(QStringView line) {
    qsizetype i = 0;
    // Counts ASCII digits only. "12 abc" gives 3, while "abc", "12" and "12abc" give -1.
    while (i < line.size() && line.at(i).isDigit() && line.at(i).unicode() < 128)
        ++i;
    if (i == 0 || i >= line.size() || line.at(i) != QLatin1Char(' '))
        return -1;
    return i + 1;
}

} // namespace

QString keyOf(const QString &line) {
    const qsizetype uid = line.indexOf(QLatin1String("UID"));
    // "1 UID42" gives "UID42"; a line without "UID" is kept whole, number included.
    return uid >= 0 ? line.mid(uid) : line;
}

bool isListingLine(const QByteArray &line) {
    // Latin-1 maps each byte to one character, so the returned start also indexes the bytes.
    const qsizetype start = uniqueIdStart(QString::fromLatin1(line));
    if (start < 0)
        return false;
    const qsizetype length = line.size() - start;
    if (length < 1 || length > MaxUniqueIdLength)
        return false;
    for (qsizetype i = start; i < line.size(); ++i) {
        const uchar c = uchar(line.at(i));
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    bool ok = false;
    // The number must be above zero and fit an int, so "0 abc" is no listing line.
    return line.left(start - 1).toInt(&ok) > 0 && ok;
}

int messageNumber(const QByteArray &line) {
    if (!isListingLine(line))
        return 0;
    // Once the line is known to be a listing line, the number is the text before its first blank.
    return line.left(line.indexOf(' ')).toInt();
}

QString uniqueIdOfLine(const QString &line) {
    const qsizetype start = uniqueIdStart(line);
    return start < 0 ? line : line.mid(start);
}

QString uniqueIdOfKey(const QString &key) {
    // A key made from "3 abc" gives "abc". A key such as "UID42" has no leading number, so it
    // comes back unchanged.
    return uniqueIdOfLine(key);
}

void KnownKeys::add(const QString &key, qint64 account) {
    m_keys.insert(key);
    // Exact keys are shared by all accounts; unique ids are kept per account.
    m_uniqueIds[account].insert(uniqueIdOfKey(key));
}

bool KnownKeys::isKnown(const QString &line, qint64 account) const {
    if (m_keys.contains(keyOf(line)))
        return true;
    const auto ids = m_uniqueIds.constFind(account);
    return ids != m_uniqueIds.cend() && ids->contains(uniqueIdOfLine(line));
}

Listing::Listing(const QList<QByteArray> &lines) {
    for (const QByteArray &line : lines) {
        const int number = messageNumber(line);
        if (number <= 0)
            continue;
        const QString text = QString::fromLatin1(line);
        // Lines with the same key or unique id overwrite each other, so the later line's number
        // wins.
        m_byKey.insert(keyOf(text), number);
        m_byUniqueId.insert(uniqueIdOfLine(text), number);
    }
}

int Listing::numberOf(const QString &key) const {
    if (const auto exact = m_byKey.constFind(key); exact != m_byKey.cend())
        return *exact;
    // Falls back to the unique id, and to 0 when the listing has neither.
    return m_byUniqueId.value(uniqueIdOfKey(key), 0);
}

} // namespace UidlKeys
