#pragma once
// The text work of the message editor, without its window: the reply's document and quoted header, the
// switches between plain text and HTML, subjects, recipients, the recently used addresses, the layout of
// address items and the values a written message is stored with. Documents are bytes handled as lines, as
// the editor's files hold them; a line "contains" a text when its ASCII upper-case form does.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

struct MailAccount;

namespace MessageText {

// "<" becomes "&lt;", then ">" becomes "&gt;"; nothing else changes (an "&" stays).
[[nodiscard]] QString escapeHtmlBrackets(const QString &text);
// "&lt;" becomes "<", then "&gt;" becomes ">"; other entities stay.
[[nodiscard]] QString unescapeHtmlBrackets(const QString &text);
// Every character reference decoded: numeric ones and the named ones of common mail ("&amp;", "&nbsp;",
// "&euro;", ...); an unknown name stays as it is.
[[nodiscard]] QString decodeEntities(const QString &text);

// Lines of a document split at LF, each without its CR; joined again with CR LF.
[[nodiscard]] QList<QByteArray> splitLines(const QByteArray &document);
[[nodiscard]] QByteArray joinLines(const QList<QByteArray> &lines);

// A received HTML document made ready for the editing page: the editor's script line before "</HEAD>" of
// the first head; else a head with it before the "<BODY" after the first "<HTML" line; else the blank
// document's start put before it and its end after it. A head that never closes, or an html tag without a
// body after it, falls through to the next way.
[[nodiscard]] QByteArray withEditorScript(const QByteArray &document);

// The quoted header of a reply or forward.
struct QuotedHeader {
    QString from;    // the sender text
    QString to;      // TO_RCVRS, one address a line
    QString sent;    // the date as shown
    QString subject; // the source message's subject
};
// The HTML document with its body tag on a line of its own and the header block on the line after it. From,
// To and Subject go in trimmed with their brackets escaped; From is put into `charset` (the shown message's)
// when the document really is in it, that is when it is named, not UTF-8, and the file has no UTF-8
// byte-order mark.
[[nodiscard]] QByteArray withQuotedHeader(const QByteArray &document, const QuotedHeader &header,
                                          const QByteArray &charset);
// The plain-text reply: the page's body text with its markup of line breaks undone, after the
// "-------Original message-------" block (`header` null: without the block, as a stored message reopens).
[[nodiscard]] QByteArray plainReply(const QByteArray &page, const QuotedHeader *header);

// The editor document of a plain text: brackets escaped, every line break "<br>" and a line break, inside
// the XHTML start (with the script line and the rule "<br><hr size="1">") and end.
[[nodiscard]] QByteArray textToHtmlDocument(const QByteArray &text);
// The plain text of an HTML document as the plain-text switch makes it: what follows the first "<BODY" line,
// line breaks from "<br>", the rules as "-------Original message-------" (or dropped when the text already
// says "-Original message-"), tags removed (a tag never closed drops only itself, to the end of the text),
// every entity decoded, empty lines dropped, two empty lines at the top.
[[nodiscard]] QString htmlToPlainText(const QByteArray &document);

// Reply (mode 1, 2) and forward (3) subjects: "RE: " / "FW: " put before unless the subject starts with
// exactly that prefix without its blank; any other mode keeps it.
[[nodiscard]] QString editorSubject(const QString &subject, int mode);
// Reply to all: the lines of a recipients text that do not hold the account's own address (letter case
// ignored; an empty own address skips none), blanks trimmed and empty lines dropped.
[[nodiscard]] QStringList otherRecipients(const QString &recipients, const QString &ownAddress);
// A recipient as it is added or stored: control characters (CR and LF among them) out, blanks trimmed.
[[nodiscard]] QString cleanRecipient(const QString &text);

// The recently used addresses after `text` was used: the line that equals it in any letter case moves,
// unchanged, to the top, else the text becomes the first line.
[[nodiscard]] QStringList recentAfterUse(const QStringList &recent, const QString &text);
// The recent addresses that begin with the typed text, letter case counting; none for an empty text.
[[nodiscard]] QStringList suggestions(const QStringList &recent, const QString &typed);

// Places of address items of these widths in a list `listWidth` wide: the first at the left edge, each next
// one 20 pixels right of the previous, or on a new row 7 pixels below it when the room right of the previous
// item, less 20, is narrower than the item.
[[nodiscard]] QList<QRect> arrangeAddressItems(const QList<int> &widths, int itemHeight, int listWidth);
enum class LayoutReason { Added, AttachmentsAdded, Removed };
// The list's height after the layout: the last item's top + 32 (recipients added), its bottom + 5
// (attachments added) or its bottom + 10 (a removal), never more than 68; 0 without items.
[[nodiscard]] int listHeight(const QList<QRect> &items, LayoutReason reason);

// The name a written message shows for its sender: ACCOUNT_NAME, FULLNAME or ORG as SENDER_FIELD names it.
[[nodiscard]] QString senderDisplay(const MailAccount &account);
// SENDER of a written message: the display, " <", the address, ">", without control characters.
[[nodiscard]] QString senderText(const MailAccount &account);
// TO_RCVRS, CC_RCVRS, BCC_RCVRS: each item and CR LF; empty for no items.
[[nodiscard]] QString recipientsText(const QStringList &items);
// PRIORITY of the program's priority value: 0 "MP_unknown", 1 "MP_low", 2 "MP_normal", 3 "MP_high".
[[nodiscard]] QString priorityText(int priority);
// Whole kilobytes, fraction dropped.
[[nodiscard]] qint64 kilobytes(qint64 bytes);

// The stored form of an edited HTML document: images of `paths` that the document no longer names (by file
// name, letter case counting) are dropped from `paths`; each kept one's address (as the page was given it,
// EditorCommand::imageAddress) becomes its bare file name everywhere, letter case ignored.
[[nodiscard]] QByteArray withBareImageNames(const QByteArray &document, QStringList *paths);

} // namespace MessageText
