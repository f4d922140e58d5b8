#pragma once
// The text of a CSV file, decoded once and every cell alike: a byte-order mark at the very start decides the
// encoding (UTF-8, UTF-16LE, UTF-16BE) and is dropped; without one the file is read in the system's encoding.
// Text that is no text in that encoding, a NUL included, and a byte-order mark further on (files joined
// together) are reported with the line of the file where they stand.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What can keep a CSV file from loading.
enum class CsvProblem {
    None,
    Unreadable,        // the file cannot be read (the system's reason in the detail)
    InvalidText,       // bytes that are no text in the encoding, or a NUL
    LateByteOrderMark, // a byte-order mark after the start of the file
    UnclosedQuote,     // a quoted cell that is never closed (the line where it opened)
    TextAfterQuote,    // text between a closing quote and the next delimiter
    MixedLineEnds,     // a line end of another kind than the file's first one, outside quotes
};

namespace CsvDecoding {

// The encoding of a file without a byte-order mark: the locale's character set, UTF-8 when that is UTF-8 or
// plain ASCII (the C locale), as Qt reads local text on Linux.
QByteArray systemEncoding();

struct Result {
    QString text;                          // the file's text without its byte-order mark
    QString encoding;                      // the name of the encoding read
    CsvProblem problem = CsvProblem::None; // InvalidText or LateByteOrderMark
    int line = 0;                          // the first line with that problem (from 1)
};

// Decodes a whole file. An encoding the system does not know gives InvalidText at line 1.
Result decode(QByteArrayView bytes, const QByteArray &encoding = systemEncoding());

} // namespace CsvDecoding
