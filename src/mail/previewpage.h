#pragma once
// The page of a shown message, as bytes: the charset an HTML part declares (and a UTF-8 declaration where it
// declares none), the page with another declared charset, and a plain-text part made into a page. The message's
// bytes are never decoded and encoded again: only the declaration changes, and the browser decodes anew.
//
// "Lines" are the bytes between line feeds (a carriage return stays with its line); upper-casing folds a to z
// only, which keeps every byte position of the text.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace PreviewPage {

// The charset box's entries ("UTF-8 (Unicode)", ...), and an entry's charset name (its text before " (").
[[nodiscard]] const QStringList &charsetEntries();
[[nodiscard]] QString charsetNameOf(const QString &entry);
// The first entry whose charset name contains `charset`; the last entry when none does.
[[nodiscard]] int entryFor(const QString &charset);

// The charset the page declares, upper-cased: the name after the first "CHARSET=" up to a quote, apostrophe,
// ";", blank, "/" or ">" (a quote right after "=" opens the value). A page that declares none but has a head
// gets a UTF-8 declaration inserted before "</HEAD>", one with an html tag but no head gets a head with it
// before "<BODY"; both then answer "UTF-8". Empty when there is none of these. Only the lines up to the first
// that holds "<BODY" are looked at.
[[nodiscard]] QString detectCharset(QByteArray *page);

// The page with the name in place of the declared charset (the rest of its line as it was) and without a
// leading UTF-8 byte-order mark, which would outrank any declaration. None when the page declares no charset.
[[nodiscard]] std::optional<QByteArray> withCharset(const QByteArray &page, const QString &name);

// A plain-text part as a page: a head declaring UTF-8, then every line with "&", "<" and ">" escaped and
// "<br>" after it, then the end of body and html; lines end with CR LF.
[[nodiscard]] QByteArray plainTextPage(const QByteArray &text);

} // namespace PreviewPage
