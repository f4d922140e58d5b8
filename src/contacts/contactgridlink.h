#pragma once
// Keeps a contacts grid and its contact list on the same row both ways: moving in the grid moves the list,
// and a move of the list selects its row in the grid without coming back as a grid move.

#include <QObject>

class ContactList;
class QTableView;

class ContactGridLink : public QObject {
public:
    // The grid must already show the list (its selection model is the one followed).
    ContactGridLink(QTableView *grid, ContactList *list);

    // Selects the list's current row in the grid, on its first visible column, and moves the row mark of the
    // row titles to it; clears the selection when there is none.
    void selectCurrentRow();

private:
    QTableView *m_grid;
    ContactList *m_list;
    bool m_selecting = false;
    int m_markedRow = -1;
};
