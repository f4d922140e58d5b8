#pragma once
// Text as the mail tables keep it: any charset to UTF-8 (with the fallback charsets of the language when a
// text names none, an unknown one or lies about UTF-8), CR LF line ends, header values without control
// characters and cut to their column, server replies made fit to show.

#include <QByteArray>
#include <QList>
#include <QString>

namespace MailText {

// Charsets tried, in order, for text that is not valid UTF-8 and names no usable charset: UTF-8, then
// windows-1253 for the language code "el", windows-1251 for "ru", else windows-1252.
[[nodiscard]] QList<QByteArray> fallbackCharsets(const QString &langCode);

// The bytes as valid UTF-8: converted from charset when it is known and not UTF-8 (bytes it cannot map
// become U+FFFD), kept when they already are valid UTF-8, else read in the language's fallback charset.
[[nodiscard]] QByteArray toUtf8(const QByteArray &bytes, const QByteArray &charset, const QString &langCode);

// The text in that charset (a character it cannot hold becomes "?"); UTF-8 when the charset is UTF-8, empty
// or unknown.
[[nodiscard]] QByteArray fromUtf8(const QString &text, const QByteArray &charset);

// UTF-8 text with every line ended by CR LF (bare LF and bare CR included), a final CR LF, NUL bytes dropped;
// empty stays empty.
[[nodiscard]] QByteArray crlfText(const QByteArray &text);

// A header value fit for a column: tabs and line breaks become blanks, NUL and other control characters go.
[[nodiscard]] QString cleanHeader(const QString &value);
// At most maxChars characters (code points, as the database counts them), never half a character.
[[nodiscard]] QString cutToChars(const QString &value, int maxChars);
// A References value cut to maxChars characters by dropping its oldest ids first: the last ones name the
// message answered.
[[nodiscard]] QString cutReferences(const QString &value, int maxChars);
// Number of characters as the database counts them (code points).
[[nodiscard]] int charCount(const QString &value);

// A server's reply line made fit for the status bar: read as UTF-8, control characters out, at most maxChars.
[[nodiscard]] QString displayReply(const QByteArray &reply, int maxChars = 200);

} // namespace MailText
