#pragma once
// Which entries of a message list a command takes (move, delete): the selected ones when the focused entry is
// among them, else the focused entry alone, and the entry the list goes on with afterwards.

#include <QList>

namespace ListEntries {

struct Taken {
    QList<int> rows; // rows taken, in list order; empty when there is no focused entry
    // When the selection was taken: the row, once the taken ones are gone, of the entry that followed the last
    // taken one; -1 when that one was the last entry, or when the focused entry alone was taken.
    int next = -1;
};

[[nodiscard]] Taken take(int rowCount, int focusedRow, QList<int> selectedRows);

} // namespace ListEntries
