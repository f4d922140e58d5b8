#include <QElapsedTimer>
// The contact editor's "Appointments" page: the contact's appointments listed in one batch and coloured by
// their start, a new one or a stored one (or its whole series) opened in the start-up appointment editor shown
// modally, the selected rows or their series deleted, and the list printed.
#include "contacts/epafi.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/entrysave.h"
#include "calendar/openperiodic.h"
#include "calendar/randevu.h"
#include "calendar/randevustore.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "report/report.h"
#include "report/reportpreview.h"
#include "report/reportrows.h"
#include "data/sqltext.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>

using L10n::Key;
using L10n::str;

namespace {

enum Column { StartColumn = 0, SubjectColumn = 1, KeyColumn = 2 };
constexpr int appointmentPageRows = 200;
constexpr int StartRole = Qt::UserRole;

// ListView3AdvancedCustomDrawItem: each row takes its colour from its start against the clock as it is drawn.
class AppointmentRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QDateTime start = index.siblingAtColumn(StartColumn).data(StartRole).toDateTime();
        if (start.isValid())
            option->backgroundBrush = Celebrations::appointmentColour(start, Clock::now());
    }
};

qint64 rowKey(const QTreeWidgetItem *item) {
    return item->text(KeyColumn).toLongLong();
}

// The main window's two lists that show appointments; a failure to read them again is shown, not thrown.
void refreshMainLists() {
    MainWindowInterface *main = mainWindow();
    if (!main)
        return;
    try {
        main->RefreshAppointmentList();
        main->RefreshContactAppointments();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

} // namespace

void TForm3::connectAppointments() {
    ListView3->setItemDelegate(new AppointmentRowDelegate(ListView3));
    connect(ListView3->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar *bar = ListView3->verticalScrollBar();
        if (value >= bar->maximum() - bar->pageStep())
            readMoreAppointments();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheet4)
            TabSheet4Show();
        else
            TabSheet4Hide();
    });
    connect(BitBtn5, &QPushButton::clicked, this, &TForm3::BitBtn5Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TForm3::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TForm3::BitBtn8Click);
    connect(ListView3, &QTreeWidget::itemDoubleClicked, this, &TForm3::BitBtn7Click);
    connect(MenuItem10, &QAction::triggered, this, &TForm3::MenuItem10Click);
    connect(MenuItem12, &QAction::triggered, this, &TForm3::MenuItem12Click);
    connect(PopupMenu1Open, &QAction::triggered, this, &TForm3::BitBtn7Click);
    connect(PopupMenu1New, &QAction::triggered, this, &TForm3::BitBtn5Click);
    connect(PopupMenu1DeleteSelected, &QAction::triggered, this, &TForm3::MenuItem10Click);
    connect(PopupMenu1DeleteSeries, &QAction::triggered, this, &TForm3::MenuItem12Click);
}

// ---- the list ----

void TForm3::TabSheet4Show() {
    // The list as it is now (another window may have added or removed rows); RANDEV, every row of the contact,
    // is read only where all of them are needed: the printed list.
    try {
        RefreshContactAppointments();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void TForm3::TabSheet4Hide() {
    if (RANDEV)
        RANDEV->close();
}

QList<QTreeWidgetItem *> TForm3::readAppointments(qint64 afterKey) const {
    QList<QTreeWidgetItem *> rows;
    if (m_key <= 0)
        return rows;
    QSqlQuery q(Db::database(connectionName()));
    q.setForwardOnly(true);
    SqlText::prepare(q,
                     QStringLiteral("SELECT FIRST %1 STARTDATE, SUBJECT, APP_AA FROM RANDEVU "
                                    "WHERE CONTCODE = ? AND TYPE = ? AND APP_AA > ? ORDER BY APP_AA")
                         .arg(appointmentPageRows),
                     {m_key, Randevu::TypeAppointment, afterKey});
    if (!q.exec())
        throw DbError(q.lastError());
    while (q.next()) {
        const QDateTime startsAt = q.value(0).toDateTime();
        auto *row =
            new QTreeWidgetItem(QStringList{Dates::formatShortDateTime(startsAt), q.value(1).toString(), q.value(2).toString()});
        row->setData(StartColumn, StartRole, startsAt);
        rows << row;
    }
    return rows;
}

void TForm3::RefreshContactAppointments() {
    if (!RANDEV)
        return;
    // RANDEV is read where every row is needed (the report). The list takes its first page of
    // rows in one batch and the next ones as it is scrolled to; they are read before the list is emptied, so
    // that a failure leaves the list as it was.
    const QList<QTreeWidgetItem *> rows = readAppointments(0);
    if (RANDEV->isActive())
        RANDEV->close();
    // Emptying the list moves its scroll bar: no further page may be read for the old list meanwhile.
    m_appointmentsAtEnd = true;
    ListView3->clear();
    ListView3->addTopLevelItems(rows);
    m_appointmentsAtEnd = rows.size() < appointmentPageRows;
    m_lastAppointmentKey = rows.isEmpty() ? 0 : rowKey(rows.last());
    // Every start has the same form: the first one's width fits them all, without measuring each row.
    if (!rows.isEmpty()) {
        const int wanted = ListView3->fontMetrics().horizontalAdvance(rows.first()->text(StartColumn)) + 16;
        ListView3->setColumnWidth(StartColumn, qMax(100, wanted));
    }
}

void TForm3::readMoreAppointments() {
    if (m_appointmentsAtEnd)
        return;
    QList<QTreeWidgetItem *> rows;
    try {
        rows = readAppointments(m_lastAppointmentKey);
    } catch (const DbError &e) {
        m_appointmentsAtEnd = true; // asked once: the next refill tries again
        Prompts::error(e.message());
        return;
    }
    ListView3->addTopLevelItems(rows);
    m_appointmentsAtEnd = rows.size() < appointmentPageRows;
    if (!rows.isEmpty())
        m_lastAppointmentKey = rowKey(rows.last());
}

QList<qint64> TForm3::selectedAppointmentKeys() const {
    QList<qint64> keys;
    // In list order, whatever order the rows were selected in.
    for (int i = 0; i < ListView3->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListView3->topLevelItem(i);
        if (item->isSelected())
            keys << rowKey(item);
    }
    return keys;
}

// ---- new, open ----

void TForm3::showAppointmentEditor() {
    Form11->execModalTo(this);
    try {
        RefreshContactAppointments();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void TForm3::BitBtn5Click() {
    if (mode() != 1 || m_key == 0) {
        Prompts::message(str(Key::form3bitbtn5clickshowmessage));
        return;
    }
    if (!startupWindow(Form11))
        return;
    Form11->Tag = EntrySave::NewAppointment;
    if (Form11->fillNew(m_key, nameEdit->text()))
        showAppointmentEditor();
}

void TForm3::BitBtn7Click() {
    const QList<qint64> selected = selectedAppointmentKeys();
    const QTreeWidgetItem *current = ListView3->currentItem();
    if (selected.isEmpty() || !startupWindow(Form11))
        return;
    // The focused row when it is one of the selected, else the first selected.
    const qint64 key = current && current->isSelected() ? rowKey(current) : selected.first();
    std::optional<Randevu::Row> row;
    try {
        row = Randevu::RandevuStore(connectionName()).row(key);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    // Gone meanwhile (or no longer this contact's appointment): nothing opens, the list shows what is there.
    if (!row || row->type != Randevu::TypeAppointment || row->contCode != m_key) {
        try {
            RefreshContactAppointments();
        } catch (const DbError &e) {
            Prompts::error(e.message());
        }
        return;
    }
    bool wholeSeries = false;
    if (row->isPeriodic()) {
        const TForm10::Answer answer = startupWindow(Form10) ? Form10->ask() : TForm10::SelectedOnly;
        if (answer == TForm10::Cancelled)
            return;
        wholeSeries = answer == TForm10::WholeSeries;
    }
    Form11->Tag = EntrySave::StoredEntry;
    if (!Form11->fillStored(key, wholeSeries))
        return;
    Form11->showReminderNotice(str(Key::form3bitbtn7clicklabel11caption1), str(Key::form3bitbtn7clicklabel11caption2));
    showAppointmentEditor();
}

// ---- delete ----

void TForm3::MenuItem10Click() {
    if (selectedAppointmentKeys().isEmpty() || !Prompts::question(str(Key::form2menuitem10clickdanet)))
        return;
    DeleteSelectedAppointments();
}

void TForm3::MenuItem12Click() {
    if (selectedAppointmentKeys().isEmpty() || !Prompts::question(str(Key::form2menuitem10clickdanet)))
        return;
    DeleteSelectedSeries();
}

void TForm3::DeleteSelectedAppointments() {
    const QList<qint64> keys = selectedAppointmentKeys();
    const QString connection = connectionName();
    int deleted = 0;
    try {
        Transaction transaction(connection);
        deleted = Randevu::RandevuStore(connection).deleteEntries(keys);
        transaction.commit();
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    appointmentsDeleted(keys, deleted == keys.size());
}

void TForm3::DeleteSelectedSeries() {
    const QList<qint64> keys = selectedAppointmentKeys();
    const QString connection = connectionName();
    QList<qint64> doomed;
    bool allFound = true;
    try {
        Transaction transaction(connection);
        Randevu::RandevuStore store(connection);
        QSet<qint64> seen;
        for (const qint64 key : keys) {
            if (seen.contains(key))
                continue; // already in the series of an earlier selected row
            const std::optional<Randevu::Row> row = store.row(key);
            if (!row) {
                allFound = false;
                continue;
            }
            // The series as the editor selects it: its second, its kind and its contact.
            for (const Randevu::Row &r : store.series(*row)) {
                if (!seen.contains(r.appAa)) {
                    seen.insert(r.appAa);
                    doomed << r.appAa;
                }
            }
        }
        store.deleteEntries(doomed);
        transaction.commit();
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    appointmentsDeleted(doomed, allFound);
}

void TForm3::appointmentsDeleted(const QList<qint64> &keys, bool allFound) {
    const QSet<qint64> gone(keys.cbegin(), keys.cend());
    for (int i = ListView3->topLevelItemCount() - 1; i >= 0; --i) {
        if (gone.contains(rowKey(ListView3->topLevelItem(i))))
            delete ListView3->takeTopLevelItem(i);
    }
    // A row that had gone already: the list is read again to show what is there now.
    if (!allFound) {
        try {
            RefreshContactAppointments();
        } catch (const DbError &e) {
            Prompts::error(e.message());
        }
    }
    refreshMainLists();
}

// ---- print ----

void TForm3::BitBtn8Click() {
    if (ListView3->topLevelItemCount() == 0) {
        Prompts::message(str(Key::form2gradbutton18showmessage));
        return;
    }
    if (!RANDEV)
        return;
    const bool wasOpen = RANDEV->isActive();
    try {
        if (wasOpen)
            RANDEV->refresh();
        else
            RANDEV->open();
        const ReportRowsOf<Dataset> rows(*RANDEV);
        Report report;
        report.setRows(QStringLiteral("RANDEV"), &rows);
        const MainWindowInterface *main = mainWindow();
        if (!report.loadTemplate(QStringLiteral("randevu_contact"), main ? main->langCode() : QStringLiteral("en"))) {
            Prompts::error(report.errorString());
        } else {
            report.setText(QStringLiteral("Memo2"), nameEdit->text());
            ReportPreview::exec(report, this);
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    if (!wasOpen)
        RANDEV->close();
}
