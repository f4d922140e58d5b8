#pragma once
// The message list's statement: which messages a list shows (a folder, every folder, a search), in which order,
// and their list entries read a page at a time. The database selects, orders and pages; an entry holds the nine
// fields of the list and never the message bodies.
//
// Order: the sort column's value, then MSGAA, both in the chosen direction, so that every order is total and a
// page boundary never repeats or skips an entry. Text columns sort on the database's upper-casing of the text,
// which folds Greek and Cyrillic letters as well as a to z.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One entry of the message list (the list's node record).
struct TCustRec {
    qint32 MsgKey = 0;  // MSGAA
    QString Sender;     // SENDER
    QString Subject;    // SUBJECT
    QString Account;    // ACCOUNT
    double SizeKB = 0;  // MSGSIZE in whole kilobytes
    QDateTime Received; // IMEROM
    qint32 PriorityImage = -1;   // 0 "MP_low", 1 "MP_high", -1 otherwise
    qint32 IsRead = 0;           // ISREAD: 0 unread, 1 read
    qint32 AttachmentImage = -1; // 2 when the message has an attached file (ISINLINE 0), else -1

    bool operator==(const TCustRec &) const = default;
};

namespace MessageQuery {

// The list's columns.
enum Column { Key = 0, From, Subject, Account, Size, DateTime, Priority, Read, Files, ColumnCount };

// Pictures of ImageList2.
inline constexpr int LowPriorityImage = 0;
inline constexpr int HighPriorityImage = 1;
inline constexpr int AttachmentImage = 2;

// What a list shows. Rows blanked inside the Trash (MSGID NULL) are never listed.
struct Selection {
    QString folder;          // EMAILS.FOLDER as stored
    bool allFolders = false; // every folder (a search from the root)
    QString search;          // when not empty: the messages whose sender, recipients, subject or bodies hold it,
                             // upper-cased on both sides

    bool operator==(const Selection &) const = default;
};

struct Sort {
    int column = DateTime;
    bool descending = true;

    bool operator==(const Sort &) const = default;
};

// The SELECT of the nine fields for the selection in that order, one page: ":SKIP" rows left out, ":ROWS" taken.
[[nodiscard]] QString pageSql(const Selection &selection, const Sort &sort);
// Up to `count` entries from position `skip` (0-based) on. Throws DbError.
[[nodiscard]] QList<TCustRec> fetch(const QString &connectionName, const Selection &selection, const Sort &sort,
                                    int skip, int count);
// The entry of one message, whatever list it is in; none when there is no such listed row.
[[nodiscard]] std::optional<TCustRec> fetchOne(const QString &connectionName, qint64 msgaa);

// PRIORITY to its picture.
[[nodiscard]] int priorityImage(const QString &priority);

} // namespace MessageQuery
