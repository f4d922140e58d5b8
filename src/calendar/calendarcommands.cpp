// The appointments page's commands: opening the focused entry or its contact, deleting the selected entries
// or their whole series, printing the list, and the menus that offer them.
#include "calendar/calendarpage.h"

#include "app/gradbutton.h"
#include "app/headerdropdown.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/appointmentlist.h"
#include "calendar/appointmentreport.h"
#include "data/database.h"
#include "platform/prompts.h"
#include "report/report.h"
#include "report/reportpreview.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>
#include <QTreeView>

#include <algorithm>

using L10n::Key;

// Builds two menus and connects every command of the page. PopupMenu3 drops down from the Delete
// button. PopupMenu6 is the list's context menu, and its Delete submenu repeats PopupMenu3's two
// items. Every action starts without a caption, and translateCommands gives each one its text, so
// the constructor runs this before applyTranslation.
void CalendarPage::buildCommands() {
    // Each action is found again by its object name; its caption stays empty until
    // translateCommands sets it.
    auto action = [](QMenu *menu, const QString &name) {
        QAction *a = menu->addAction(QString());
        a->setObjectName(name);
        return a;
    };
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    MenuItem10 = action(PopupMenu3, QStringLiteral("MenuItem10"));
    MenuItem12 = action(PopupMenu3, QStringLiteral("MenuItem12"));
    // "Delete" opens its menu as the header's drop-down buttons do: a press while it is open closes it.
    HeaderDropDown::attach(GradButton19, PopupMenu3, true);

    PopupMenu6 = new QMenu(this);
    PopupMenu6->setObjectName(QStringLiteral("PopupMenu6"));
    MenuItem18 = action(PopupMenu6, QStringLiteral("MenuItem18"));
    MenuItem19 = action(PopupMenu6, QStringLiteral("MenuItem19"));
    auto *deletes = new QMenu(PopupMenu6);
    deletes->setObjectName(QStringLiteral("PopupMenu6DeleteMenu"));
    PopupMenu6Delete = PopupMenu6->addMenu(deletes);
    PopupMenu6Delete->setObjectName(QStringLiteral("PopupMenu6Delete"));
    PopupMenu6DeleteSelected = action(deletes, QStringLiteral("PopupMenu6DeleteSelected"));
    PopupMenu6DeleteSeries = action(deletes, QStringLiteral("PopupMenu6DeleteSeries"));

    // Each delete item of the submenu is wired to the same slot as its counterpart in PopupMenu3,
    // so both menus delete in the same way.
    connect(MenuItem10, &QAction::triggered, this, &CalendarPage::MenuItem10Click);
    connect(PopupMenu6DeleteSelected, &QAction::triggered, this, &CalendarPage::MenuItem10Click);
    connect(MenuItem12, &QAction::triggered, this, &CalendarPage::MenuItem12Click);
    connect(PopupMenu6DeleteSeries, &QAction::triggered, this, &CalendarPage::MenuItem12Click);
    connect(MenuItem18, &QAction::triggered, this, &CalendarPage::MenuItem18Click);
    connect(MenuItem19, &QAction::triggered, this, &CalendarPage::MenuItem19Click);
    connect(PopupMenu3, &QMenu::aboutToShow, this, &CalendarPage::PopupMenu3Popup);
    connect(PopupMenu6, &QMenu::aboutToShow, this, &CalendarPage::PopupMenu6Popup);
    connect(GradButton18, &QPushButton::clicked, this, &CalendarPage::GradButton18Click);
    // A double-click opens the focused entry, just as MenuItem18 does.
    connect(VirtualStringTree2, &QTreeView::doubleClicked, this, &CalendarPage::MenuItem18Click);
    // The view reports the click in viewport coordinates, so it is mapped to the screen before the
    // menu pops up there.
    connect(VirtualStringTree2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu6->popup(VirtualStringTree2->viewport()->mapToGlobal(pos)); });
}

// Gives the commands their texts in the current language.
void CalendarPage::translateCommands() {
    GradButton18->setText(L10n::str(Key::form2gradbutton18caption));
    GradButton19->setText(L10n::str(Key::form2gradbutton19caption));
    // Each button is at least 110 pixels wide, or its caption's width plus 36 when that is more: a
    // caption 90 pixels wide gives 126.
    for (GradButton *b : {GradButton18, GradButton19})
        b->setMinimumWidth(std::max(110, b->fontMetrics().horizontalAdvance(b->text()) + 36));
    MenuItem10->setText(L10n::str(Key::form2popupmenu3menuitem10caption));
    MenuItem12->setText(L10n::str(Key::form2popupmenu3menuitem12caption));
    MenuItem18->setText(L10n::str(Key::form2popupmenu6menuitem18caption));
    MenuItem19->setText(L10n::str(Key::form2popupmenu6menuitem19caption));
    PopupMenu6Delete->setText(L10n::str(Key::form2gradbutton19caption));
    // The submenu copies MenuItem10's and MenuItem12's texts, so those two must be set before
    // this.
    PopupMenu6DeleteSelected->setText(MenuItem10->text());
    PopupMenu6DeleteSeries->setText(MenuItem12->text());
}

// ---- menus ----

void CalendarPage::PopupMenu3Popup() {
    // Both deletes are enabled only when the list has rows; a list with rows but nothing selected
    // is caught later by the click handlers.
    const bool rows = m_list->rowCount() > 0;
    MenuItem10->setEnabled(rows);
    MenuItem12->setEnabled(rows);
}

// With no rows or no focused row, the items keep the visibility they had the last time the menu
// opened.
void CalendarPage::PopupMenu6Popup() {
    const QModelIndex focused = VirtualStringTree2->currentIndex();
    if (m_list->rowCount() == 0 || !focused.isValid())
        return;
    const QString type = m_list->record(focused.row()).type;
    // Open is offered for appointments and tasks; the contact item is offered for appointments and
    // celebrations.
    MenuItem18->setVisible(type == Randevu::TypeAppointment || type == Randevu::TypeTask);
    MenuItem19->setVisible(type == Randevu::TypeAppointment || Randevu::isCelebration(type));
    PopupMenu6Delete->setVisible(true);
}

// ---- open ----

void CalendarPage::MenuItem18Click() {
    // Reopens the focused entry in the main window's editor, keyed by its key and creation time.
    const QModelIndex focused = VirtualStringTree2->currentIndex();
    if (m_list->rowCount() == 0 || !focused.isValid())
        return;
    const TCustRec2 row = m_list->record(focused.row());
    try {
        // Deleted meanwhile in another window: nothing to open, the list shows what is there now.
        if (!Randevu::RandevuStore(Db::mainConnectionName).row(row.key)) {
            RefreshAppointmentList();
            return;
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    // Without a main window nothing opens.
    if (MainWindowInterface *main = mainWindow())
        main->OpenAppointmentEditor(row.key, row.creTime);
}

void CalendarPage::MenuItem19Click() {
    // Does nothing when the focused entry has no contact code or there is no main window.
    const QModelIndex focused = VirtualStringTree2->currentIndex();
    if (m_list->rowCount() == 0 || !focused.isValid())
        return;
    const std::optional<qint64> contact = m_list->record(focused.row()).contCode;
    MainWindowInterface *main = mainWindow();
    if (!contact || !main)
        return;
    // The entry's own contact becomes the contacts page's current one; that one opens.
    try {
        // The contact's editor opens only when locateContact reports that it found the contact.
        if (main->locateContact(*contact))
            main->editCurrentContact();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// ---- delete ----

QList<int> CalendarPage::selectedRows() const {
    // Sorted ascending, so deleteRows can take rows.last() as the lowest selected row on screen.
    QList<int> rows;
    for (const QModelIndex &index : VirtualStringTree2->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Deletes the selected entries by key. Selected rows that share a key give one key in the set.
void CalendarPage::MenuItem10Click() {
    // Asked first, also when nothing is selected.
    if (!Prompts::question(L10n::str(Key::form2menuitem10clickdanet)))
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        Prompts::message(QStringLiteral("There are no selected appointments for deleting"));
        return;
    }
    QSet<qint64> keys;
    for (int row : rows)
        keys.insert(m_list->record(row).key);
    // The predicate marks as going every row whose key is among the selected ones, including rows
    // that were not selected themselves.
    deleteRows(
        rows, [&](int row) { return keys.contains(m_list->record(row).key); },
        [&](const QString &connection) { Randevu::RandevuStore(connection).deleteEntries(keys.values()); });
}

// Deletes whole series. A series is every entry whose creation time falls in the same second as
// the creation time of a selected row.
void CalendarPage::MenuItem12Click() {
    if (!Prompts::question(L10n::str(Key::form2menuitem12clickdanet)))
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        Prompts::message(QStringLiteral("There are no selected appointments for deleting"));
        return;
    }
    // Every row created in the second of a selected row's creation goes.
    QList<QDateTime> series;
    for (int row : rows) {
        // Two selected rows created within the same second give one entry here, so that series is
        // deleted only once.
        const QDateTime second = Randevu::toSecond(m_list->record(row).creTime);
        if (!series.contains(second))
            series << second;
    }
    deleteRows(
        rows, [&](int row) { return series.contains(Randevu::toSecond(m_list->record(row).creTime)); },
        [&](const QString &connection) {
            Randevu::RandevuStore store(connection);
            for (const QDateTime &creTime : std::as_const(series))
                store.deleteSeries(creTime);
        });
}

// Shared delete flow. rows must be non-empty and sorted ascending. goes tells whether a row will
// disappear, and deletes does the store work. The focus key is picked before deleting, the deletes
// run in one transaction, and the list is then reread and the focus restored.
void CalendarPage::deleteRows(const QList<int> &rows, const std::function<bool(int row)> &goes,
                              const std::function<void(const QString &connection)> &deletes) {
    // The row to stand on afterwards: the first after the last selected one that stays, else the first that
    // stays, found again by its key once the list has been read again.
    std::optional<qint64> focus;
    try {
        // When the last selected row is the last row read (50 rows read, row 49 selected), the
        // next page is read so that a row after it can take the focus.
        if (rows.last() == m_list->rowCount() - 1)
            m_list->readNextPage();
    } catch (const DbError &) {
        // Without the next rows the first row that stays takes the focus.
    }
    // First choice: the first row after the last selected one that does not go.
    for (int row = rows.last() + 1; !focus && row < m_list->rowCount(); ++row) {
        if (!goes(row))
            focus = m_list->record(row).key;
    }
    // Fallback: the first row from the top that stays. When every row goes, focus stays empty and
    // focusRow falls to the first row of the reread list.
    for (int row = 0; !focus && row < m_list->rowCount(); ++row) {
        if (!goes(row))
            focus = m_list->record(row).key;
    }

    const QString connection = Db::mainConnectionName;
    const WaitCursor wait;
    try {
        // The commit is reached only after deletes has returned without throwing.
        Transaction transaction(connection);
        deletes(connection);
        transaction.commit();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // Read again whatever happened: rows deleted elsewhere meanwhile, or a failed delete, show as they are.
    try {
        m_list->reload();
        // focusRow takes any negative row as the first row.
        focusRow(focus ? m_list->findKey(*focus) : -1);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // After the reload, further pages are read for as much of the view as is now empty.
    readOnAsScrolled();
    if (MainWindowInterface *main = mainWindow()) {
        try {
            // The main window's appointments of the current contact are read again too, since
            // entries may have gone.
            main->RefreshContactAppointments();
        } catch (const DbError &e) {
            Prompts::error(e.message());
        }
    }
}

// Makes row current and selects the whole of it, then scrolls to it. A negative row means the
// first row; an empty list gets no focus.
void CalendarPage::focusRow(int row) {
    if (row < 0)
        row = m_list->rowCount() > 0 ? 0 : -1;
    if (row < 0)
        return;
    const QModelIndex index = m_list->index(row, AppointmentList::StartColumn);
    VirtualStringTree2->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
    VirtualStringTree2->scrollTo(index);
}

// ---- print ----

void CalendarPage::GradButton18Click() {
    // Prints the list through a report preview; an empty list gives a message instead.
    if (m_list->rowCount() == 0) {
        Prompts::message(L10n::str(Key::form2gradbutton18showmessage));
        return;
    }
    try {
        // Every row of the list, in the order shown, also those not scrolled to yet.
        const WaitCursor wait;
        // The report gets the list's rows, so every page is read first; a read failure shows the
        // error and prints nothing.
        m_list->readAll();
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    const AppointmentReportRows rows(*m_list);
    Report report;
    report.setRows(AppointmentReportRows::dataSetName, &rows);
    const MainWindowInterface *main = mainWindow();
    // The "randevu" template is loaded in the program's language, or in "en" when there is no main
    // window; a template that fails to load shows its error instead of the preview.
    if (!report.loadTemplate(QStringLiteral("randevu"), main ? main->langCode() : QStringLiteral("en"))) {
        Prompts::error(report.errorString());
        return;
    }
    ReportPreview::exec(report, window());
}
