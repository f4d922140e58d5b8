#pragma once
// The text of a CSV file, decoded once and every cell alike (platform/textdecoding.h): a byte-order mark at the
// very start decides the encoding (UTF-8, UTF-16LE, UTF-16BE) and is dropped; without one the file is read in
// UTF-8 when it is valid UTF-8 and else in the legacy code page of the program's language, or in the one
// encoding the user chose. Text that is no text in that encoding, a NUL included, and a byte-order mark
// further on (files joined together) are reported with the line of the file where they stand.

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

// How a load reads a file that begins with no byte-order mark (a mark always decides).
struct CsvEncoding {
    bool detect = true; // UTF-8 when the bytes are valid UTF-8, else `name`
    QByteArray name;    // the legacy code page (detect), or the one encoding to read

    static CsvEncoding detected(const QByteArray &legacyCodePage) { return {true, legacyCodePage}; }
    static CsvEncoding exactly(const QByteArray &encoding) { return {false, encoding}; }
};

namespace CsvDecoding {

struct Result {
    QString text;                          // the file's text without its byte-order mark
    QString encoding;                      // the name of the encoding read (or refused)
    bool byteOrderMark = false;            // a mark at the start chose the encoding
    CsvProblem problem = CsvProblem::None; // InvalidText or LateByteOrderMark
    int line = 0;                          // the first line with that problem (from 1)
};

// Decodes a whole file. An encoding the system does not know gives InvalidText at line 1.
Result decode(QByteArrayView bytes, const CsvEncoding &encoding);

} // namespace CsvDecoding
