#pragma once
// The HTML part of a received message as the mail tables keep it: its charset declaration made to say UTF-8,
// and its "cid:" references to inline parts turned into the parts' file names.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace HtmlBody {

// The charset that a <meta ... charset=...> in the head declares; empty when there is none.
[[nodiscard]] QByteArray declaredCharset(const QByteArray &html);
// The HTML with the value of every such declaration in the head replaced by "UTF-8"; nothing else changes.
[[nodiscard]] QByteArray declareUtf8(const QByteArray &html);

// The form of a file name used in place of a reference: characters that would end or bend an attribute or a
// URL (blank, quotes, "<", ">", "&", "#", "%") percent-encoded, everything else as it is.
[[nodiscard]] QByteArray fileReference(const QString &fileName);

// Replaces every whole "cid:<id>" reference (the prefix in any case, the id compared ignoring case and after
// undoing percent-encoding) whose id is a key of names by the file reference of that name. "cid:img1" is not
// a reference to "img1" inside "cid:img10". Returns the ids that were referred to.
QSet<QString> replaceContentIds(QByteArray *html, const QHash<QString, QString> &names);

} // namespace HtmlBody
