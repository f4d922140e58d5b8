#pragma once
// Written mail as it goes out, for the tests: its header lines, the faults of its encoded form, and the
// message read back through the program's GMime walker.

#include "mail/mimewalk.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// The header block of an encoded message, lines unfolded.
inline QList<QByteArray> headerLines(const QByteArray &raw) {
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    QList<QByteArray> out;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (!out.isEmpty() && (l.startsWith(' ') || l.startsWith('\t')))
            out.last() += l;
        else
            out << l;
    }
    return out;
}

// The value of the first header of that name (letter case ignored), empty when there is none.
inline QByteArray headerValue(const QByteArray &raw, const QByteArray &name) {
    for (const QByteArray &line : headerLines(raw))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// Faults of the encoded form itself: a bare CR or LF, a line longer than 998 octets, an 8-bit header byte.
inline QString formFault(const QByteArray &raw) {
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return QStringLiteral("no header end");
    for (qsizetype i = 0; i < headEnd; ++i)
        if (uchar(raw.at(i)) >= 0x80)
            return QStringLiteral("8-bit byte in the header at %1").arg(i);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '\r' && (i + 1 >= raw.size() || raw.at(i + 1) != '\n'))
            return QStringLiteral("bare CR at %1").arg(i);
        if (raw.at(i) == '\n') {
            if (i == 0 || raw.at(i - 1) != '\r')
                return QStringLiteral("bare LF at %1").arg(i);
            if (i - 1 - lineStart > 998)
                return QStringLiteral("line of %1 octets").arg(i - 1 - lineStart);
            lineStart = i + 1;
        }
    }
    return {};
}

// The message as a receiver reads it, through a file at that path (written anew).
inline ReceivedMessage readBack(const QByteArray &raw, const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(raw) != raw.size())
        qFatal("cannot write the message to %s", qPrintable(path));
    f.close();
    return MimeWalker(QStringLiteral("en")).read(path);
}
