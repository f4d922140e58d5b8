/*
 * Ties a table view's current row and a contact list's current row together both ways. Grid row
 * changes go to the list unless m_selecting is set. selectCurrentRow holds that flag while it
 * moves the grid, so its own move is not sent back to the list.
 */
#include "contacts/contactgridlink.h"

#include "contacts/contactlist.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

ContactGridLink::ContactGridLink(QTableView *grid, ContactList *list) : QObject(grid), m_grid(grid), m_list(list)
{
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!m_selecting && current.isValid())
                    m_list->setCurrentRow(current.row());
            });
}

void ContactGridLink::selectCurrentRow()
{
    m_selecting = true;
    const int row = m_list->currentRow();
    QHeaderView *marks = m_grid->verticalHeader();
    // Asks the header to redraw the previously marked row and the new one; rows out of range, such
    // as -1, are skipped.
    for (int r : {m_markedRow, row})
        if (r >= 0 && r < m_list->recordCount())
            marks->headerDataChanged(Qt::Vertical, r, r);
    m_markedRow = row;
    if (row < 0) {
        m_grid->selectionModel()->clear();
    } else {
        int column = 0;
        const QHeaderView *titles = m_grid->horizontalHeader();
        // Walks the columns in the order shown, so the first one the user sees gets the focus.
        for (int visual = 0; visual < titles->count(); ++visual)
            if (!titles->isSectionHidden(titles->logicalIndex(visual))) {
                column = titles->logicalIndex(visual);
                break;
            }
        m_grid->selectionModel()->setCurrentIndex(m_list->index(row, column),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_selecting = false;
}
