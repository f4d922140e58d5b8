#include "mail/listentries.h"

#include <algorithm>

namespace ListEntries {

Taken take(int rowCount, int focusedRow, QList<int> selectedRows) {
    Taken taken;
    if (focusedRow < 0 || focusedRow >= rowCount)
        return taken;
    if (!selectedRows.contains(focusedRow)) {
        taken.rows = {focusedRow};
        return taken;
    }
    std::sort(selectedRows.begin(), selectedRows.end());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    taken.rows = selectedRows;
    const int after = selectedRows.last() + 1;
    // Every taken row lies before the one that follows the last of them.
    if (after < rowCount)
        taken.next = after - int(selectedRows.size());
    return taken;
}

} // namespace ListEntries
