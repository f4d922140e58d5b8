/*
 * Builds and runs three pages of the details panel: the current contact's stored files, its photos
 * and its notes, all read and written through ContactStore. The constructor fills the three page
 * widgets and registers each page's reload with ContactDetails, so a move of the contacts list
 * refreshes whichever page is shown. It also reloads a page when its tab becomes current or when a
 * contact editor reports stored files for the shown contact. Every page keys its rows on the AA of
 * EPAFES's current row, and database errors are caught and shown in a prompt rather than thrown.
 * Moving the mouse over the file or photo list shows a read-only comments hint. m_storing blocks
 * the outside-change reload while this class changes the lists itself.
 */
#include "contacts/contactfilepages.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/randevu.h"
#include "contacts/contactdetails.h"
#include "contacts/contactfiles.h"
#include "contacts/contactpicture.h"
#include "contacts/contactstore.h"
#include "data/maindata.h"
#include "mail/messageview.h"
#include "platform/choosers.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

using L10n::Key;
using L10n::str;

namespace {

// KeyRole holds the FILES key, on column 0 of a file row and on each photo item. CommentsRole
// holds a photo's comments, because an icon item has no spare column to keep them in.
constexpr int KeyRole = Qt::UserRole;
constexpr int CommentsRole = Qt::UserRole + 1;

QPushButton *button(QWidget *parent, const QString &name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// The third column is hidden. The files list keeps each row's comments there for the hover hint,
// and the notes list keeps the key that ListView5Click, BitBtn3Click and BitBtn2Click read.
QTreeWidget *reportList(QWidget *parent, const QString &name, const QStringList &columns, int first, int second) {
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setColumnWidth(0, first);
    list->setColumnWidth(1, second);
    list->setColumnHidden(2, true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// The hint is read-only and shows no scroll bar. It is transparent for mouse events, so the mouse
// over it still reaches the list beneath. It starts hidden, and showHint places and shows it.
QPlainTextEdit *hintMemo(QWidget *page, const QString &name) {
    auto *memo = new QPlainTextEdit(page);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::Box);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setAttribute(Qt::WA_TransparentForMouseEvents);
    memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ffffe1; }"));
    memo->hide();
    return memo;
}

// A null item gives 0, the value the callers treat as no key.
qint64 keyOf(const QTreeWidgetItem *item) {
    return item ? item->data(0, KeyRole).toLongLong() : 0;
}

// A chosen file, stored piece by piece as it is read.
qint64 storeChosen(const ContactStore &store, const ContactFile &row, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("The file %1 can't be read: %2").arg(path, file.errorString()));
    return store.addFileFrom(row, file, path);
}

} // namespace

// The QObject parent is the details panel, so these pages live exactly as long as it does. The
// widgets are built before the fills are registered because each fill calls a Show method that
// uses them.
ContactFilePages::ContactFilePages(ContactDetails *details) : QObject(details), m_details(details) {
    buildFiles(details->TabSheet7);
    buildPhotos(details->TabSheet9);
    buildNotes(details->TabSheet5);
    details->setPageFill(details->TabSheet7, [this] { TabSheet7Show(); });
    details->setPageFill(details->TabSheet9, [this] { TabSheet9Show(); });
    details->setPageFill(details->TabSheet5, [this] { TabSheet5Show(); });
    // Only the three pages owned here are reloaded. The other pages of PageControl2 are left to
    // ContactDetails.
    connect(details->PageControl2, &QTabWidget::currentChanged, this, [this] {
        QWidget *page = m_details->PageControl2->currentWidget();
        if (page == m_details->TabSheet7)
            TabSheet7Show();
        else if (page == m_details->TabSheet9)
            TabSheet9Show();
        else if (page == m_details->TabSheet5)
            TabSheet5Show();
    });
    // A contact editor stored files of the contact shown: the page reads them again.
    connect(&ContactChanges::instance(), &ContactChanges::filesChanged, this, [this](qint64 changed) {
        // Notices that arrive during this class's own store or delete are skipped, so the list it
        // is editing is not rebuilt mid-loop. Notices for any contact other than the shown one are
        // skipped too. The notes page is not reread here.
        if (m_storing || changed != contact())
            return;
        QWidget *page = m_details->PageControl2->currentWidget();
        if (page == m_details->TabSheet7)
            TabSheet7Show();
        else if (page == m_details->TabSheet9)
            TabSheet9Show();
    });
    applyTranslation();
}

void ContactFilePages::buildFiles(QWidget *page) {
    ListView3 = reportList(page, QStringLiteral("ListView3"),
                           {QStringLiteral("Created"), QStringLiteral("FileName"), QStringLiteral("Comments")}, 130, 270);
    BitBtn6 = button(page, QStringLiteral("BitBtn6"), QStringLiteral("Attach file"));
    BitBtn14 = button(page, QStringLiteral("BitBtn14"), QStringLiteral("Delete"));
    BitBtn15 = button(page, QStringLiteral("BitBtn15"), QStringLiteral("Open"));
    BitBtn16 = button(page, QStringLiteral("BitBtn16"), QStringLiteral("Edit comments"));
    PopupMenu5 = new QMenu(ListView3);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    // Open is the default action and shows in bold. A double click (below) also opens.
    QAction *open = PopupMenu5->addAction(QStringLiteral("Open"), this, &ContactFilePages::BitBtn15Click);
    PopupMenu5->setDefaultAction(open);
    PopupMenu5->addAction(QStringLiteral("Edit comments"), this, &ContactFilePages::BitBtn16Click);
    PopupMenu5->addAction(QStringLiteral("Delete"), this, &ContactFilePages::BitBtn14Click);
    ListView3->setContextMenuPolicy(Qt::CustomContextMenu);
    // customContextMenuRequested gives a position in viewport coordinates, so the point is mapped
    // from the viewport to place the menu at the click.
    connect(ListView3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu5->popup(ListView3->viewport()->mapToGlobal(p)); });
    connect(ListView3, &QTreeWidget::itemDoubleClicked, this, &ContactFilePages::BitBtn15Click);
    connect(BitBtn6, &QPushButton::clicked, this, &ContactFilePages::BitBtn6Click);
    connect(BitBtn14, &QPushButton::clicked, this, &ContactFilePages::BitBtn14Click);
    connect(BitBtn15, &QPushButton::clicked, this, &ContactFilePages::BitBtn15Click);
    connect(BitBtn16, &QPushButton::clicked, this, &ContactFilePages::BitBtn16Click);
    // The Delete key is caught in eventFilter and runs BitBtn14Click.
    ListView3->installEventFilter(this); // the Delete key
    // Mouse tracking makes MouseMove arrive with no button pressed, and those moves feed the
    // comments hint.
    ListView3->viewport()->setMouseTracking(true);
    ListView3->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ListView3, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn6, BitBtn15, BitBtn16, BitBtn14})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Memo1 is a child of the page but is kept out of the layout, so showHint can place it freely
    // over the list.
    Memo1 = hintMemo(page, QStringLiteral("Memo1"));
}

void ContactFilePages::buildPhotos(QWidget *page) {
    ListView2 = new QListWidget(page);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setViewMode(QListView::IconMode);
    ListView2->setIconSize(QSize(ContactFiles::ThumbnailSide, ContactFiles::ThumbnailSide));
    ListView2->setResizeMode(QListView::Adjust);
    ListView2->setMovement(QListView::Static);
    ListView2->setUniformItemSizes(true);
    ListView2->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView2->viewport()->setMouseTracking(true);
    ListView2->viewport()->installEventFilter(this);
    Bevel1 = new QFrame(page);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    // The frame has a fixed size. Image1 gets what is left inside the 3-pixel margins, and
    // ListView2Click scales the photo to Image1's size.
    Bevel1->setFixedSize(210, 210);
    Image1 = new QLabel(Bevel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    auto *inBevel = new QVBoxLayout(Bevel1);
    inBevel->setContentsMargins(3, 3, 3, 3);
    inBevel->addWidget(Image1);
    SpeedButton2 = new QToolButton(page);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("Insert"));
    BitBtn21 = button(page, QStringLiteral("BitBtn21"), QStringLiteral("Open"));
    BitBtn20 = button(page, QStringLiteral("BitBtn20"), QStringLiteral("Edit comments"));
    BitBtn22 = button(page, QStringLiteral("BitBtn22"), QStringLiteral("Delete"));
    BitBtn18 = button(page, QStringLiteral("BitBtn18"), QStringLiteral("Set as Picture"));
    connect(SpeedButton2, &QToolButton::clicked, this, &ContactFilePages::SpeedButton2Click);
    connect(ListView2, &QListWidget::itemSelectionChanged, this, &ContactFilePages::ListView2Click);
    connect(BitBtn21, &QPushButton::clicked, this, &ContactFilePages::BitBtn21Click);
    connect(BitBtn20, &QPushButton::clicked, this, &ContactFilePages::BitBtn20Click);
    connect(BitBtn22, &QPushButton::clicked, this, &ContactFilePages::BitBtn22Click);
    connect(BitBtn18, &QPushButton::clicked, this, &ContactFilePages::BitBtn18Click);

    // The frame stays in the middle of the room beside the thumbnails whatever the page's size (the layout
    // does what PageControl2Resize did).
    auto *layout = new QGridLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ListView2, 0, 0);
    layout->addWidget(Bevel1, 0, 1, Qt::AlignCenter);
    // The thumbnails take three parts of the width and the frame's column two. Because Bevel1 is
    // fixed, the extra room in its column only spaces it around the centre.
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton2);
    for (QPushButton *b : {BitBtn21, BitBtn20, BitBtn22, BitBtn18})
        buttons->addWidget(b);
    buttons->addStretch();
    // The button row spans both columns in row 1, and row 0 takes all the extra height.
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setRowStretch(0, 1);
    Memo4 = hintMemo(page, QStringLiteral("Memo4"));
}

void ContactFilePages::buildNotes(QWidget *page) {
    ListView5 = reportList(page, QStringLiteral("ListView5"),
                           {QStringLiteral("Created"), QStringLiteral("Subject"), QStringLiteral("AA")}, 100, 320);
    GeckoBrowser2 = new MessageView(page);
    GeckoBrowser2->setObjectName(QStringLiteral("GeckoBrowser2"));
    BitBtn1 = button(page, QStringLiteral("BitBtn1"), QStringLiteral("New"));
    BitBtn2 = button(page, QStringLiteral("BitBtn2"), QStringLiteral("Delete"));
    BitBtn3 = button(page, QStringLiteral("BitBtn3"), QStringLiteral("Open"));
    BitBtn4 = button(page, QStringLiteral("BitBtn4"), QStringLiteral("From Template"));
    connect(ListView5, &QTreeWidget::itemSelectionChanged, this, &ContactFilePages::ListView5Click);
    connect(ListView5, &QTreeWidget::itemDoubleClicked, this, &ContactFilePages::BitBtn3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &ContactFilePages::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &ContactFilePages::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &ContactFilePages::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &ContactFilePages::BitBtn4Click);
    auto *layout = new QGridLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ListView5, 0, 0);
    layout->addWidget(GeckoBrowser2, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn4, BitBtn3, BitBtn2})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setRowStretch(0, 1);
}

// Sets only these texts from the language table; every other caption keeps the English text given
// when it was built. The notes list's first column uses the same key as the files list's first
// column.
void ContactFilePages::applyTranslation() {
    ListView3->headerItem()->setText(0, str(Key::form3listview2column0caption));
    ListView3->headerItem()->setText(1, str(Key::form3listview2column1caption));
    ListView5->headerItem()->setText(0, str(Key::form3listview2column0caption));
    BitBtn6->setText(str(Key::form3bitbtn6caption));
    BitBtn20->setText(str(Key::form3bitbtn20caption));
    BitBtn22->setText(str(Key::form3bitbtn22caption));
    BitBtn18->setText(str(Key::form3bitbtn9caption));
    SpeedButton2->setText(str(Key::form3speedbutton1caption));
}

// 0 stands for no contact, when there is no data object, when EPAFES is closed and when it is
// empty. Every page and button stops on 0.
qint64 ContactFilePages::contact() const {
    if (!m_data || !m_data->EPAFES.isActive() || m_data->EPAFES.isEmpty())
        return 0;
    return m_data->EPAFES.asInt(QStringLiteral("AA"));
}

// Without a data object the main connection is used.
QString ContactFilePages::connection() const {
    return m_data ? m_data->connectionName() : Db::mainConnectionName;
}

bool ContactFilePages::eventFilter(QObject *watched, QEvent *event) {
    // The Delete key is consumed (true) so the list does not also act on it.
    if (watched == ListView3 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        BitBtn14Click(); // ListView3KeyDown
        return true;
    }
    const bool files = watched == ListView3->viewport();
    const bool photos = watched == ListView2->viewport();
    // Events of any other watched object are passed on untouched.
    if (!files && !photos)
        return QObject::eventFilter(watched, event);
    QPlainTextEdit *memo = files ? Memo1 : Memo4;
    if (event->type() == QEvent::Leave) { // ListView3MouseLeave, ListView2MouseLeave
        memo->hide();
    } else if (event->type() == QEvent::MouseMove) { // ListView3MouseMove, ListView2MouseMove
        // The position is in viewport coordinates, which is what itemAt expects.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        // The optional separates no item under the cursor (the hint hides) from an item whose
        // comments are empty (the hint still shows, with just the caption).
        std::optional<QString> comments;
        if (files) {
            if (const QTreeWidgetItem *item = ListView3->itemAt(at))
                comments = item->text(2);
        } else if (const QListWidgetItem *item = ListView2->itemAt(at)) {
            comments = item->data(CommentsRole).toString();
        }
        showHint(files ? m_details->TabSheet7 : m_details->TabSheet9, static_cast<QWidget *>(watched), memo, at,
                 comments ? &*comments : nullptr);
    }
    // Leave and MouseMove go on to the list as well, so its own hover and selection keep working.
    return QObject::eventFilter(watched, event);
}

void ContactFilePages::showHint(QWidget *page, QWidget *viewport, QPlainTextEdit *memo, const QPoint &at,
                                const QString *comments) {
    if (!comments) {
        memo->hide();
        return;
    }
    // The text is the caption, one space and the comments. The line count is the number of
    // newlines plus one, so "a\nb" counts as 2 lines.
    const QString text = str(Key::form11groupbox1label8caption) + QLatin1Char(' ') + *comments;
    memo->setPlainText(text);
    // The cursor point is mapped from the viewport into page coordinates, because the memo is a
    // child of the page.
    memo->setGeometry(ContactFiles::commentsHintGeometry(viewport->mapTo(page, at), page->size(),
                                                         int(text.count(u'\n')) + 1));
    memo->show();
    // Raised so the hint stays above the list, which comes before it among the page's children.
    memo->raise();
}

// ---- shared by files and photos ----

void ContactFilePages::editStoredComments(qint64 key, const QString &name, const QString &comments,
                                          const std::function<void(const QString &)> &shown) {
    // Cancelling the dialog stores nothing. shown runs only after the store has succeeded, so the
    // list never shows comments that were not stored.
    QString text = comments;
    if (!Choosers::comments(name, &text))
        return;
    try {
        ContactStore(connection()).setFileComments(key, text);
        shown(text);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// Keys are removed in order, and a failure leaves the earlier ones removed. The callers pass one
// key per call so that each item is deleted right after its row.
void ContactFilePages::deleteStored(const QList<qint64> &keys) {
    const ContactStore store(connection());
    for (qint64 key : keys)
        store.removeFile(key);
}

// ---- files ----

void ContactFilePages::TabSheet7Show() {
    // The list is cleared first, so no contact leaves it empty. Rows are collected and added in
    // one call, so a read failure adds none of them.
    ListView3->clear();
    const qint64 owner = contact();
    if (owner == 0)
        return;
    try {
        QList<QTreeWidgetItem *> rows;
        for (const ContactFile &f : ContactStore(connection()).files(owner, FileKind::File)) {
            auto *row = new QTreeWidgetItem(QStringList{Dates::formatShortDateTime(f.created), f.fileName.toString(),
                                                        f.comments.toString()});
            row->setData(0, KeyRole, f.aa);
            rows << row;
        }
        ListView3->addTopLevelItems(rows);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void ContactFilePages::BitBtn6Click() {
    // A cancelled dialog gives an empty list, and nothing happens.
    const QStringList files = Choosers::openFiles(str(Key::form3bitbtn6caption));
    if (!files.isEmpty())
        OpenDialog1Close(files);
}

void ContactFilePages::OpenDialog1Close(const QStringList &files) {
    // QScopedValueRollback restores the previous value of m_storing on every way out, including
    // the early return and a caught error.
    const QScopedValueRollback storing(m_storing, true); // the list is kept in step here
    const qint64 owner = contact();
    if (owner == 0)
        return;
    const ContactStore store(connection());
    qint64 last = 0;
    try {
        for (const QString &path : files) {
            // Each file is stored whole or not at all; the ones before a failure stay.
            ContactFile row;
            row.contact = owner;
            row.created = ContactFiles::creationTime(path);
            // The store is asked for a free name built from the file's own name, and that name is
            // what the row and the list show.
            row.fileName = store.freeFileName(QFileInfo(path).fileName());
            row.kind = FileKind::File;
            last = storeChosen(store, row, path);
            auto *item = new QTreeWidgetItem(
                QStringList{Dates::formatShortDateTime(row.created), row.fileName.toString(), QString()});
            item->setData(0, KeyRole, last);
            ListView3->insertTopLevelItem(0, item);
            QString comments;
            // The comments are asked for after the file has been stored. A cancelled dialog leaves
            // them empty in both the store and the list.
            if (Choosers::comments(path, &comments)) {
                store.setFileComments(last, comments);
                item->setText(2, comments);
            }
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // The list is read again from the store, so it also shows the files stored before a failure.
    // Then the row whose key is the last one stored becomes current.
    TabSheet7Show();
    for (int i = 0; i < ListView3->topLevelItemCount(); ++i)
        if (keyOf(ListView3->topLevelItem(i)) == last)
            ListView3->setCurrentItem(ListView3->topLevelItem(i));
}

void ContactFilePages::BitBtn15Click() {
    const QTreeWidgetItem *item = ListView3->currentItem();
    // With extended selection the current item can be unselected after a Ctrl+click, so opening
    // also needs it to be selected. It opens by key under the name in column 1.
    if (item && item->isSelected())
        ContactFiles::openStored(connection(), keyOf(item), item->text(1));
}

void ContactFilePages::BitBtn16Click() {
    QTreeWidgetItem *item = ListView3->currentItem();
    if (!item || !item->isSelected())
        return;
    // The lambda captures the item pointer and writes the new comments into column 2 once they are
    // stored.
    editStoredComments(keyOf(item), item->text(1), item->text(2), [item](const QString &t) { item->setText(2, t); });
}

void ContactFilePages::BitBtn14Click() {
    const QScopedValueRollback storing(m_storing, true); // the list is kept in step here
    if (ListView3->topLevelItemCount() == 0 || ListView3->selectedItems().isEmpty())
        return;
    // One confirmation covers every selected row.
    if (!Prompts::question(str(Key::form2bitbtn14clickdanet)))
        return;
    try {
        // Each row is removed from the store and then from the list. A failure stops the loop, so
        // the rows before it are gone and the failing one stays shown.
        for (QTreeWidgetItem *item : ListView3->selectedItems()) {
            deleteStored({keyOf(item)});
            delete item;
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// ---- photos ----

void ContactFilePages::TabSheet9Show() {
    // Image1 is cleared as well, since no photo is selected after a reload.
    ListView2->clear();
    Image1->clear();
    const qint64 owner = contact();
    if (owner == 0)
        return;
    try {
        const ContactStore store(connection());
        for (const ContactFile &f : store.files(owner, FileKind::Photo)) {
            const QString name = f.fileName.toString();
            // Each thumbnail is made from the photo's whole stored content.
            const QImage thumbnail = ContactFiles::thumbnail(store.fileContent(f.aa), name);
            if (thumbnail.isNull())
                continue; // contents that are no picture show no item
            auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumbnail)), name, ListView2);
            item->setData(KeyRole, f.aa);
            item->setData(CommentsRole, f.comments.toString());
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void ContactFilePages::SpeedButton2Click() {
    const QScopedValueRollback storing(m_storing, true); // the list is kept in step here
    const qint64 owner = contact();
    if (owner == 0)
        return;
    const QStringList paths = Choosers::openFiles(QString(), ContactFiles::pictureFilter());
    const ContactStore store(connection());
    try {
        for (const QString &path : paths) {
            // The thumbnail is made before anything is stored, so a file that is no picture is
            // never stored. It ends the whole insert, and the photos before it stay stored and
            // listed.
            const QImage thumbnail = ContactFiles::thumbnailOfFile(path);
            if (thumbnail.isNull()) {
                Prompts::error(QStringLiteral("The file %1 is no picture that can be read.").arg(path));
                return;
            }
            QString comments;
            // A cancelled comments dialog may have changed the text, so it is cleared and the
            // photo is stored with none.
            if (!Choosers::comments(path, &comments))
                comments.clear();
            ContactFile row;
            row.contact = owner;
            row.created = ContactFiles::creationTime(path);
            // The photo keeps its file's own name; unlike attached files, the name is not passed
            // through freeFileName.
            row.fileName = QFileInfo(path).fileName();
            row.comments = comments;
            row.kind = FileKind::Photo;
            const qint64 key = storeChosen(store, row, path);
            auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumbnail)), row.fileName.toString(), ListView2);
            item->setData(KeyRole, key);
            item->setData(CommentsRole, comments);
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void ContactFilePages::ListView2Click() {
    const QList<QListWidgetItem *> selected = ListView2->selectedItems();
    if (selected.isEmpty()) {
        Image1->clear();
        return;
    }
    try {
        // Single selection, so the first selected item is the only one. The photo is read at
        // Image1's current size.
        const QImage photo =
            ContactPictures::photo(connection(), selected.constFirst()->data(KeyRole).toLongLong(), Image1->size());
        Image1->setPixmap(QPixmap::fromImage(photo));
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void ContactFilePages::BitBtn21Click() {
    const QListWidgetItem *item = ListView2->currentItem();
    if (item && item->isSelected())
        ContactFiles::openStored(connection(), item->data(KeyRole).toLongLong(), item->text());
}

void ContactFilePages::BitBtn20Click() {
    QListWidgetItem *item = ListView2->currentItem();
    if (!item || !item->isSelected())
        return;
    editStoredComments(item->data(KeyRole).toLongLong(), item->text(), item->data(CommentsRole).toString(),
                       [item](const QString &t) { item->setData(CommentsRole, t); });
}

void ContactFilePages::BitBtn22Click() {
    const QScopedValueRollback storing(m_storing, true); // the list is kept in step here
    const QList<QListWidgetItem *> selected = ListView2->selectedItems();
    if (selected.isEmpty())
        return;
    if (!Prompts::question(str(Key::form2bitbtn14clickdanet)))
        return;
    try {
        for (QListWidgetItem *item : selected) {
            deleteStored({item->data(KeyRole).toLongLong()});
            delete item;
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // Image1 is cleared because the photo it showed may be one of those deleted.
    Image1->clear();
}

void ContactFilePages::BitBtn18Click() {
    const QListWidgetItem *item = ListView2->currentItem();
    const qint64 owner = contact();
    if (!item || !item->isSelected() || owner == 0)
        return;
    try {
        const qint64 key = item->data(KeyRole).toLongLong();
        // The FILES key becomes the contact's picture. EPAFES is then refreshed so its current row
        // matches the store, and the roll-out panel shows the photo by that same key.
        ContactStore(connection()).setPicture(owner, key);
        m_data->EPAFES.refresh();
        m_details->showPicture(key);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// ---- notes ----

void ContactFilePages::TabSheet5Show() {
    // The viewer is blanked along with the list, so no note from the previous contact stays on
    // show.
    ListView5->clear();
    GeckoBrowser2->showBlank();
    const qint64 owner = contact();
    if (owner == 0)
        return;
    try {
        QList<QTreeWidgetItem *> rows;
        // noteRows gives one string list per note, laid out like the columns: created, subject and
        // the key in the hidden third column.
        for (const QStringList &row : ContactFiles::noteRows(connection(), owner))
            rows << new QTreeWidgetItem(row);
        ListView5->addTopLevelItems(rows);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// Acts only while the notes page is shown. After the reread, setCurrentItem also selects the first
// row, and that selection change runs ListView5Click, which shows the note.
void ContactFilePages::SelectFirstNote() {
    if (m_details->PageControl2->currentWidget() != m_details->TabSheet5)
        return;
    TabSheet5Show();
    if (ListView5->topLevelItemCount() > 0)
        ListView5->setCurrentItem(ListView5->topLevelItem(0));
}

void ContactFilePages::ListView5Click() {
    const QList<QTreeWidgetItem *> selected = ListView5->selectedItems();
    if (selected.isEmpty()) {
        GeckoBrowser2->showBlank();
        return;
    }
    try {
        // The key comes from the hidden third column. The note's content is written to a scratch
        // file named note.htm, and the viewer shows that file.
        const QByteArray note = ContactStore(connection()).fileContent(selected.constFirst()->text(2).toLongLong());
        const QString page = ContactFiles::writeScratch(QStringLiteral("note.htm"), note);
        GeckoBrowser2->showPage(page, {});
    } catch (const DbError &e) {
        Prompts::error(e.message());
    } catch (const ContactFiles::ScratchError &e) {
        Prompts::error(e.message());
    }
}

void ContactFilePages::BitBtn1Click() {
    const qint64 owner = contact();
    MainWindowInterface *main = mainWindow();
    // Nothing opens without a contact, a main window and a started Form11. Form11's Tag and
    // Label15 (the owner's key) are set before the editor opens.
    if (owner == 0 || !main || !startupWindow(Form11))
        return;
    Form11->Tag = 3;
    Form11->Label15->setText(QString::number(owner));
    main->OpenNewAppointmentEditor(owner, m_data->EPAFES.text(QStringLiteral("ONOMA")));
}

void ContactFilePages::BitBtn4Click() {
    const qint64 owner = contact();
    MainWindowInterface *main = mainWindow();
    if (owner == 0 || !main || !startupWindow(Form11))
        return;
    Form11->Tag = 4;
    Form11->Label15->setText(QString::number(owner));
    // Form11's Tag and Label15 are set before the file is chosen, and the editor opens only when a
    // path was picked.
    const QString path = Choosers::openFile(QString());
    if (!path.isEmpty())
        main->OpenNewAppointmentEditor(owner, m_data->EPAFES.text(QStringLiteral("ONOMA")), path);
}

void ContactFilePages::BitBtn3Click() {
    const QTreeWidgetItem *item = ListView5->currentItem();
    if (!item || !item->isSelected() || !startupWindow(Form11))
        return;
    // The note's key is read from the hidden third column and set in Form11's Label15, with Tag 5,
    // before the stored note is opened. The value openStoredNote returns is not used.
    const qint64 key = item->text(2).toLongLong();
    Form11->Tag = 5;
    Form11->Label15->setText(QString::number(key));
    (void)TForm11::openStoredNote(key);
}

void ContactFilePages::BitBtn2Click() {
    const QScopedValueRollback storing(m_storing, true); // the list is kept in step here
    try {
        // Each selected note is removed by the key in its hidden column and then taken off the
        // list. A failure stops the loop, and the notes before it stay deleted.
        for (QTreeWidgetItem *item : ListView5->selectedItems()) {
            deleteStored({item->text(2).toLongLong()});
            delete item;
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // The viewer is blanked whatever happened, since the note it showed may be gone.
    GeckoBrowser2->showBlank();
}
