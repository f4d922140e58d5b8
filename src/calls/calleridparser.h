#pragma once
// Reading the caller data that a modem reports ("NMBR=", "DATE=", "TIME=") into one call.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace CallerId {

// Number stored for a call whose number is withheld ("P", "O"), missing or not all digits.
inline constexpr auto NoNumber = "NO NUMBER";

struct Call {
    QString number;     // the digits as the modem sent them, or NoNumber
    QString month, day; // the two-character texts of the date value
    QString hour, minute;
    int year = 0; // of the computer's clock when the reply was read
    QDate date;
    QTime time; // seconds 0

    QDateTime timestamp() const { return QDateTime(date, time); }
    // "14/12/2026, 09:05": built from the modem's own two-character texts.
    QString labelText() const;
};

enum class Outcome {
    NoCallerData, // the reply holds no "NMBR": an ordinary answer, RING and the like
    Ignored,      // "NMBR" with fewer than two capital T's: not a full caller-data block
    Malformed,    // a caller-data block whose date or time cannot make a call
    Complete,
};

struct Result {
    Outcome outcome = Outcome::NoCallerData;
    Call call;      // filled when Complete
    QString reason; // why a block is Malformed
};

// True when a reply carries caller data and must be looked at ("NMBR" anywhere, case-sensitive).
[[nodiscard]] bool hasCallerData(const QByteArray &reply);

// The value of one field: the first line that starts with the name, then "=", blanks allowed around
// the "=" and around the value ("NMBR = 0123", "DATE=1214"). Lines of other fields that merely contain
// the name ("DDN_NMBR=", "NAME=...NMBR") do not count. A null QString when no such line exists.
[[nodiscard]] QString fieldValue(const QByteArray &reply, const QByteArray &name);

// All ASCII digits, at least one, any length.
[[nodiscard]] bool isDecimal(const QString &text);

// The whole rule: which replies are calls, the number, and the date-time with the given year.
[[nodiscard]] Result parseReply(const QByteArray &reply, int year);

} // namespace CallerId
