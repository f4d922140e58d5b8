// The e-mail page's message list: reading it, its order, the show modes of a focus change and their timers, the
// mark as read, Previous and Next.
#include "mail/mailpage.h"

#include "data/database.h"
#include "data/maindata.h"
#include "mail/messagelistmodel.h"
#include "mail/messagelistview.h"
#include "platform/prompts.h"

#include <QHeaderView>
#include <QLabel>

using MessageQuery::Sort;

int MailPage::focusedRow() const {
    const QModelIndex current = VirtualStringTree1->currentIndex();
    // -1 when the list has no current entry; callers test for it before using the row.
    return current.isValid() ? current.row() : -1;
}

ListEntries::Taken MailPage::takeEntries() const {
    QList<int> selected;
    for (const QModelIndex &index : VirtualStringTree1->selectionModel()->selectedRows())
        selected << index.row();
    return ListEntries::take(messages->rowCount(), focusedRow(), selected);
}

void MailPage::ReloadMessageList() {
    // Until a reloadList has succeeded there is no selection to run again.
    if (!m_listLoaded)
        return;
    try {
        messages->reload();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void MailPage::SelectFirstMessage() {
    if (messages->rowCount() == 0)
        return;
    VirtualStringTree1->selectionModel()->setCurrentIndex(
        messages->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    VirtualStringTree1->scrollToTop();
}

void MailPage::focusWithoutShowing(int row) {
    if (row < 0 || row >= messages->rowCount())
        return;
    const QModelIndex index = messages->index(row, 0);
    // The flag is raised only when the focus really moves. Setting the index that is already
    // current changes nothing, and a flag left raised would swallow the next real focus change.
    m_suppressShow = index != VirtualStringTree1->currentIndex();
    VirtualStringTree1->selectionModel()->setCurrentIndex(index,
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MailPage::VirtualStringTree1HeaderClick(int column) {
    // Every click turns the direction, also one on another column.
    const Sort sort{column, !messages->sort().descending};
    VirtualStringTree1->header()->setSortIndicator(column, sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (reloadList(messages->selection(), sort))
        SelectFirstMessage();
}

bool MailPage::reloadList(const MessageQuery::Selection &selection, const MessageQuery::Sort &sort) {
    // Both timers are stopped first, so neither one shows nor marks as read a row of the list
    // about to be replaced.
    stopReadTimer();
    Timer3->stop();
    try {
        messages->reload(selection, sort);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return false;
    }
    m_listLoaded = true;
    return true;
}

void MailPage::VirtualStringTree1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    m_rowBeforePress = focusedRow();
    if (modifiers & Qt::ShiftModifier)
        return;
    // A left press asks for the message to show at once (1), any other button for no showing (2);
    // a shift press keeps the current mode.
    Timer1Tag = button == Qt::LeftButton ? 1 : 2;
}

void MailPage::VirtualStringTree1MouseUp(Qt::MouseButton button, const QPoint &position) {
    if (button == Qt::LeftButton) {
        // A left click on the entry that a right click focused shows it now (a click that moved the focus has
        // shown its entry already).
        const int row = focusedRow();
        // Label36 holds the key of the message in the preview. The test avoids showing again what
        // is already shown, and requires the pointer to still be over the focused row.
        if (row >= 0 && row == m_rowBeforePress && Label36->text() != QString::number(messages->entry(row).MsgKey) &&
            VirtualStringTree1->indexAt(position).row() == row) {
            Timer1Tag = 1;
            ShowSelectedMessage();
        }
        return;
    }
    if (button == Qt::RightButton) {
        const QModelIndex under = VirtualStringTree1->indexAt(position);
        if (under.isValid() && under.row() != focusedRow())
            VirtualStringTree1->selectionModel()->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
    }
    // A right or middle click's mode covers its own focus change only.
    if (Timer1Tag == 2)
        Timer1Tag = 0;
}

void MailPage::VirtualStringTree1FocusChanged() {
    if (messages->rowCount() == 0 || focusedRow() < 0)
        return;
    if (m_suppressShow) {
        m_suppressShow = false;
        return;
    }
    Timer3->stop();
    // Mode 0 waits for Timer3, so quickly moving through the list with keys does not load each
    // message in turn. Mode 1 shows at once, and mode 2 shows nothing.
    switch (Timer1Tag) {
    case 0:
        Timer3->start();
        break;
    case 1:
        ShowSelectedMessage();
        data().EMAILS.close();
        break;
    default:
        break;
    }
}

void MailPage::Timer3Timer() {
    Timer3->stop();
    // The list may have been emptied or reloaded while the timer ran.
    if (focusedRow() < 0)
        return;
    ShowSelectedMessage();
    data().EMAILS.close();
}

void MailPage::VirtualStringTree1Change() {
    if (messages->rowCount() == 0)
        showEmptyPreview();
}

void MailPage::VirtualStringTree1DblClick() {
    MenuItem27->trigger();
}

void MailPage::VirtualStringTree1KeyDown(int key) {
    if (key == Qt::Key_Delete)
        MenuItem32->trigger();
}

void MailPage::Timer1Timer() {
    stopReadTimer();
    // The message still shown, and only when the list still has a focused entry (a reload may have emptied it).
    bool ok = false;
    // Marks the message whose key the preview shows, not the focused row, which may have moved
    // since.
    const qint64 shown = Label36->text().toLongLong(&ok);
    if (!ok || focusedRow() < 0)
        return;
    try {
        Db::exec(data().connectionName(), QStringLiteral("UPDATE EMAILS SET ISREAD = '1' WHERE MSGAA = :K"),
                 {{QStringLiteral("K"), shown}});
        // Only that entry is read again, so it loses its bold font without a full reload.
        messages->refreshEntry(shown);
        RefreshFolderUnreadCounts();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void MailPage::step(int by) {
    (void)stepFrom(focusedRow(), by);
}

bool MailPage::stepFrom(int row, int by) {
    if (row < 0)
        return false;
    // At the last row read in, a forward step reads the next page first, so Next can go past the
    // end of a page. The target is checked against the row count only after that read.
    if (by > 0 && row + 1 >= messages->rowCount())
        messages->fetchNextPage();
    const int target = row + by;
    if (target < 0 || target >= messages->rowCount())
        return false;
    // Mode 1 makes the focus change below show the target message at once.
    Timer1Tag = 1;
    QItemSelectionModel *selection = VirtualStringTree1->selectionModel();
    // The old row is deselected and the target selected, so the selection moves with the single
    // step.
    selection->select(messages->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(messages->index(target, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    VirtualStringTree1->scrollTo(messages->index(target, 0));
    return true;
}

void MailPage::SpeedButton5Click() {
    step(-1);
}

void MailPage::SpeedButton6Click() {
    step(1);
}
