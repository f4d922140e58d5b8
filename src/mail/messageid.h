#pragma once
// Message-IDs of written mail and Content-IDs of its inline images: the digits of a date and a time, reversed,
// followed by a window or sequence number, folded into letters and digits, then "@" and the computer's name.
// Pure and thread-safe: the editor window and the sending thread both call it.

#include <QDateTime>
#include <QString>

namespace MessageId {

// The folding alphabet: position 0 is "#", no "J".
inline constexpr char Alphabet[] = "#ABCDEFGHIKLMNOPQRSTUVWXYZ0123456789";

// The id (without angle brackets) for the digits of dateText and timeText (every other character dropped),
// reversed, followed by the decimal handle (its first four digits when it has five or more), read as one
// signed 64-bit number; "@" and host follow. Too many digits for 64 bits give an empty text.
[[nodiscard]] QString make(const QString &dateText, const QString &timeText, quint64 handle, const QString &host);

// The letters of the folding alone: while n >= 35, n := n div 9 and the digit sum of n (summed again while
// above 35) picks the next letter. 1000 gives "CC".
[[nodiscard]] QString fold(qint64 n);

// A fresh id for this moment on this computer: the date and time in fixed digit-only formats of 14 digits,
// a per-process sequence number as the handle, never an id this process already gave.
[[nodiscard]] QString next(QDateTime now = QDateTime::currentDateTime());

} // namespace MessageId
