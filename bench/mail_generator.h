#pragma once
// Realistic received messages for the mail benchmarks: senders and subjects in Greek and Latin, a plain part of
// 1 to 4 KB, half of them with an HTML part of 4 to 16 KB, dates over five years, a tenth unread, some with a
// priority; the same messages for the same seed. Stored through prepared statements in one transaction.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace MailGenerator {

struct Message {
    QString sender;
    QString subject;
    QString account;
    QString uidl;
    QDateTime date; // whole minutes, as received
    QByteArray text;
    QByteArray html; // empty for a plain message
    QString priority;
    bool read = true;
    double sizeKB = 0; // MSGSIZE
};

// The message number `n` of the series `seed`.
[[nodiscard]] Message make(quint32 seed, int n);

// An HTML body of about `bytes` bytes in paragraphs of Greek and Latin text; `images` names inline images
// (src="image<i>.png") spread over it.
[[nodiscard]] QByteArray htmlBody(quint32 seed, int bytes, int images = 0);

// Stores `count` messages make(seed, 0..count-1) in the folder `folderOf(n)`, in one transaction; returns the
// first MSGAA. Throws DbError.
qint64 store(const QString &connectionName, quint32 seed, int count, const std::function<QString(int n)> &folderOf);

} // namespace MailGenerator
