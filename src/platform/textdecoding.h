#pragma once
// The text of a file's bytes, for files that other programs may have written: UTF-8 when the bytes are valid
// UTF-8, else the legacy code page of the program's language (what a Windows program of that language saves).
// Decoding is strict, as glibc's tables are: a byte that the code page leaves undefined (0xAA, 0xD2, 0xFF in
// windows-1253) and a NUL are no text, so a file that is text in neither encoding is refused, never guessed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace TextDecoding {

// windows-1253 for "el", windows-1251 for "ru", windows-1252 for every other language code.
QByteArray legacyCodePage(const QString &langCode);

// The byte-order marks that decide the encoding: UTF-8's always; UTF-16's only for readers that take UTF-16.
enum class Marks { Utf8, Utf8AndUtf16 };

struct Text {
    bool ok = false;
    QString text;               // without its byte-order mark
    QByteArray encoding;        // "UTF-8", "UTF-16LE", "UTF-16BE" or the code page; when refused, the last tried
    bool byteOrderMark = false; // the bytes began with the mark that chose the encoding
    int badLine = 0;            // refused: the line (from 1; CR LF, LF and CR end a line) of the first bad byte
};

// The encoding that a byte-order mark at the start of the bytes names ("UTF-8", "UTF-16LE", "UTF-16BE"), of
// those taken; empty without one.
QByteArray markedEncoding(QByteArrayView bytes, Marks marks);

// The bytes in exactly this encoding; its own byte-order mark at the start is dropped. An encoding the system
// does not know refuses every text at line 1.
Text decodeAs(QByteArrayView bytes, const QByteArray &encoding);

// A byte-order mark of those taken decides; without one the bytes are UTF-8 when they are valid UTF-8, and
// else they are read in legacyEncoding.
Text decode(QByteArrayView bytes, const QByteArray &legacyEncoding, Marks marks = Marks::Utf8);

} // namespace TextDecoding
