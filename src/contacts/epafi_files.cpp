// The contact editor's categories, photos, files and notes: ticks and file changes are collected in the pending
// lists and stored by OK; new and deleted categories and notes are stored at once.

#include "contacts/epafi.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/randevu.h"
#include "contacts/contactfiles.h"
#include "contacts/contactpicture.h"
#include "contacts/contactstore.h"
#include "platform/choosers.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using L10n::Key;
using L10n::str;

namespace {

// Stored rows carry their database key in FileKeyRole. Rows chosen from disk, like a null item,
// give 0, so 0 means the row is not stored.
qint64 keyOf(const QListWidgetItem *item) {
    return item ? item->data(TForm3::FileKeyRole).toLongLong() : 0;
}

qint64 keyOf(const QTreeWidgetItem *item) {
    return item ? item->data(0, TForm3::FileKeyRole).toLongLong() : 0;
}

// Rows not stored yet carry the id that PendingAttachmentChanges.add returned. Stored rows and a
// null item give 0.
int pendingIdOf(const QListWidgetItem *item) {
    return item ? item->data(TForm3::PendingIdRole).toInt() : 0;
}

int pendingIdOf(const QTreeWidgetItem *item) {
    return item ? item->data(0, TForm3::PendingIdRole).toInt() : 0;
}

} // namespace

// Ticks, page switches and the buttons of the photo, file and note pages are connected here.
// Double-clicking a file or note row does the same as its Open button.
void TForm3::connectAttachmentCommands() {
    connect(CheckListBox1, &QListWidget::itemChanged, this, &TForm3::CheckListBox1ItemClick);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm3::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm3::BitBtn4Click);
    // Each attachment page fills its list when it is shown; fillAttachmentPage skips a list that
    // is already filled.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        QWidget *page = PageControl1->currentWidget();
        if (page == TabSheet3)
            TabSheet3Show();
        else if (page == TabSheet5)
            TabSheet5Show();
        else if (page == TabSheet7)
            TabSheet7Show();
    });

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(ListView1, &QListWidget::itemSelectionChanged, this, &TForm3::ListView1Click);
    connect(BitBtn20, &QPushButton::clicked, this, &TForm3::BitBtn20Click);
    connect(BitBtn21, &QPushButton::clicked, this, &TForm3::BitBtn21Click);
    connect(BitBtn22, &QPushButton::clicked, this, &TForm3::BitBtn22Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TForm3::BitBtn9Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TForm3::BitBtn10Click);

    connect(BitBtn6, &QPushButton::clicked, this, &TForm3::BitBtn6Click);
    connect(BitBtn15, &QPushButton::clicked, this, &TForm3::BitBtn15Click);
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, &TForm3::BitBtn15Click);
    connect(BitBtn16, &QPushButton::clicked, this, &TForm3::BitBtn16Click);
    connect(BitBtn14, &QPushButton::clicked, this, &TForm3::BitBtn14Click);

    connect(BitBtn12, &QPushButton::clicked, this, &TForm3::BitBtn12Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TForm3::BitBtn11Click);
    connect(BitBtn17, &QPushButton::clicked, this, &TForm3::BitBtn17Click);
    connect(ListView5, &QTreeWidget::itemDoubleClicked, this, &TForm3::BitBtn17Click);
    connect(BitBtn13, &QPushButton::clicked, this, &TForm3::BitBtn13Click);

    // The comments hints follow the pointer over the photo and file lists.
    ListView1->viewport()->setMouseTracking(true);
    ListView2->viewport()->setMouseTracking(true);
    // This window's eventFilter watches both viewports and places Memo4 over the photos or Memo2
    // over the files.
    ListView1->viewport()->installEventFilter(this);
    ListView2->viewport()->installEventFilter(this);
    // One photo is previewed at a time, while several files can be selected together for deletion.
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Memo2->setFrameShape(QFrame::Box);
    Memo4->setFrameShape(QFrame::Box);
    // Mouse events pass through the hints to what lies beneath them, and the hints never show a
    // scroll bar.
    for (QPlainTextEdit *memo : {Memo2, Memo4}) {
        memo->setAttribute(Qt::WA_TransparentForMouseEvents);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ffffe1; }"));
    }
}

// Only the two viewports are handled here. Their events are still passed on to
// QDialog::eventFilter in every case, so the lists keep getting them.
bool TForm3::eventFilter(QObject *watched, QEvent *event) {
    const bool photos = watched == ListView1->viewport();
    const bool files = watched == ListView2->viewport();
    if (!photos && !files)
        return QDialog::eventFilter(watched, event);
    QPlainTextEdit *memo = photos ? Memo4 : Memo2;
    QWidget *page = photos ? TabSheet3 : TabSheet5;
    if (event->type() == QEvent::Leave) {
        memo->hide();
    } else if (event->type() == QEvent::MouseMove) {
        // Photos keep their comments in CommentsRole, while file rows show theirs in column 2.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        QString comments;
        bool over = false;
        if (photos) {
            if (const QListWidgetItem *item = ListView1->itemAt(at)) {
                over = true;
                comments = item->data(CommentsRole).toString();
            }
        } else if (const QTreeWidgetItem *item = ListView2->itemAt(at)) {
            over = true;
            comments = item->text(2);
        }
        if (!over) {
            memo->hide();
        } else {
            const QString text = str(Key::form11groupbox1label8caption) + QLatin1Char(' ') + comments;
            // The point is mapped from the viewport to the page. commentsHintGeometry gets that
            // point, the page size and the line count, which is newlines plus one (for example,
            // "a\nb" gives 2).
            const QPoint onPage = static_cast<QWidget *>(watched)->mapTo(page, at);
            memo->setPlainText(text);
            memo->setGeometry(ContactFiles::commentsHintGeometry(onPage, page->size(), int(text.count(u'\n')) + 1));
            memo->show();
            // raise() keeps the hint above the list it covers.
            memo->raise();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- categories ----

void TForm3::CheckListBox1ItemClick(QListWidgetItem *item) {
    // itemChanged fires for any change to the item, not only its check. Each event queues a tick
    // or an untick by the item's text, according to its current state.
    if (!item)
        return;
    if (item->checkState() == Qt::Checked)
        PendingCategoryChanges.tick(item->text());
    else
        PendingCategoryChanges.untick(item->text());
}

void TForm3::rebuildCategories() {
    // The main window's category filter and lists first; then this window's list with the stored links and the
    // ticks not stored yet.
    emit ContactChanges::instance().categoryListChanged();
    // Only mode 1 reads the stored links. In any other mode fillCategories gets an empty list.
    fillCategories(mode() == 1 ? ContactStore(connectionName()).contactCategories(m_key) : QStringList());
}

void TForm3::BitBtn3Click() {
    QString name;
    if (!Choosers::text(str(Key::form3bitbtn3clickinputquerycaption), str(Key::form3bitbtn3clickinputquerymessage),
                        &name))
        return;
    try {
        // The category is stored right away on the main connection, not on this window's
        // connectionName(), and then the category lists are rebuilt.
        ContactStore(Db::mainConnectionName).addCategory(name);
        rebuildCategories();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// The current category is deleted after a question on the main connection. The pending changes
// learn of the deletion before the lists are rebuilt, and the main window is told that contacts
// changed.
void TForm3::BitBtn4Click() {
    const QListWidgetItem *item = CheckListBox1->currentItem();
    if (!item)
        return;
    if (!Prompts::question(str(Key::form3bitbtn4clickmessagedlg)))
        return;
    const QString name = item->text();
    try {
        ContactStore(Db::mainConnectionName).deleteCategory(name);
        PendingCategoryChanges.categoryDeleted(name);
        rebuildCategories();
        if (MainWindowInterface *main = mainWindow())
            main->contactsChanged();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// ---- the pages ----

void TForm3::TabSheet3Show() {
    fillAttachmentPage(TabSheet3);
}

void TForm3::TabSheet5Show() {
    fillAttachmentPage(TabSheet5);
}

void TForm3::TabSheet7Show() {
    fillAttachmentPage(TabSheet7);
}

void TForm3::fillAttachmentPage(QWidget *page) {
    // A new contact has nothing stored; a list already filled is kept in step by the commands.
    if (mode() != 1 || m_key == 0)
        return;
    try {
        const ContactStore store(connectionName());
        // Each stored photo's content is read to make its thumbnail, so filling the page costs one
        // content read per photo.
        if (page == TabSheet3 && ListView1->count() == 0) {
            for (const ContactFile &f : store.files(m_key, FileKind::Photo)) {
                const QString name = f.fileName.toString();
                addPhotoItem(ContactFiles::thumbnail(store.fileContent(f.aa), name), name, f.comments.toString(),
                             f.aa, 0);
            }
        } else if (page == TabSheet5 && ListView2->topLevelItemCount() == 0) {
            // Stored files are appended in the order the store returns them, with pending id 0.
            for (const ContactFile &f : store.files(m_key, FileKind::File))
                addFileItem(f.created, f.fileName.toString(), f.comments.toString(), f.aa, 0, false);
        } else if (page == TabSheet7 && ListView5->topLevelItemCount() == 0) {
            // RefreshNoteList shows its own errors.
            RefreshNoteList();
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// Stored rows pass their key with pending id 0, and rows from disk pass key 0 with their pending
// id.
void TForm3::addPhotoItem(const QImage &thumbnail, const QString &name, const QString &comments, qint64 key,
                          int pendingId) {
    auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumbnail)), name, ListView1);
    item->setData(FileKeyRole, key);
    item->setData(PendingIdRole, pendingId);
    item->setData(CommentsRole, comments);
}

// Column 0 shows the creation time, column 1 the name and column 2 the comments, which the hint
// and BitBtn16Click read. atTop puts newly chosen files first.
void TForm3::addFileItem(const QDateTime &created, const QString &name, const QString &comments, qint64 key,
                         int pendingId, bool atTop) {
    auto *item = new QTreeWidgetItem(QStringList{Dates::formatShortDateTime(created), name, comments});
    item->setData(0, FileKeyRole, key);
    item->setData(0, PendingIdRole, pendingId);
    if (atTop)
        ListView2->insertTopLevelItem(0, item);
    else
        ListView2->addTopLevelItem(item);
}

// Returns false when the comments dialog is left without accepting. Edits then change nothing, and
// new files get empty comments.
bool TForm3::editComments(QString *comments, const QString &fileShown) {
    return Choosers::comments(fileShown, comments);
}

// ---- photos ----

void TForm3::SpeedButton1Click() {
    const QStringList paths = Choosers::openFiles(QString(), ContactFiles::pictureFilter());
    for (const QString &path : paths) {
        const QImage thumbnail = ContactFiles::thumbnailOfFile(path);
        if (thumbnail.isNull()) {
            // The pictures before it stay listed and queued; it and those after it are not.
            Prompts::error(QStringLiteral("The file %1 is no picture that can be read.").arg(path));
            return;
        }
        const QString name = QFileInfo(path).fileName();
        QString comments;
        // Cancelling the comments dialog still adds the picture, with no comments.
        if (!editComments(&comments, path))
            comments.clear();
        const int id = PendingAttachmentChanges.add(FileKind::Photo, path, ContactFiles::creationTime(path), comments);
        addPhotoItem(thumbnail, name, comments, 0, id);
    }
}

// The preview follows the selection and is cleared when nothing is selected.
void TForm3::ListView1Click() {
    const QList<QListWidgetItem *> selected = ListView1->selectedItems();
    if (selected.isEmpty()) {
        Image1->clear();
        return;
    }
    const qint64 key = keyOf(selected.constFirst());
    // A photo that is not stored yet has nothing to preview, so a message is shown instead.
    if (key == 0) {
        Prompts::message(str(Key::form3listview1clickshowmessage));
        return;
    }
    try {
        // The preview size is Image1's size less 4 pixels each way; for example, 200x150 gives
        // 196x146.
        const QImage photo = ContactPictures::photo(connectionName(), key, Image1->size() - QSize(4, 4));
        Image1->setPixmap(QPixmap::fromImage(photo));
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// The row changes at once, and the change is queued by key for a stored photo or by pending id for
// one not yet stored.
void TForm3::BitBtn20Click() {
    QListWidgetItem *item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    QString comments = item->data(CommentsRole).toString();
    if (!editComments(&comments, item->text()))
        return;
    item->setData(CommentsRole, comments);
    if (const qint64 key = keyOf(item))
        PendingAttachmentChanges.setComments(key, comments);
    else
        PendingAttachmentChanges.setPendingComments(pendingIdOf(item), comments);
}

void TForm3::BitBtn21Click() {
    const QListWidgetItem *item = ListView1->currentItem();
    if (item && item->isSelected())
        openStored(keyOf(item), item->text());
}

// Stored photos are queued for removal, and photos not yet stored are dropped from the queue. The
// row is deleted either way, and the preview is cleared.
void TForm3::BitBtn22Click() {
    for (QListWidgetItem *item : ListView1->selectedItems()) {
        if (const qint64 key = keyOf(item))
            PendingAttachmentChanges.remove(key);
        else
            PendingAttachmentChanges.dropPending(pendingIdOf(item));
        delete item;
    }
    Image1->clear();
}

// Only a stored photo can be chosen. PicAa keeps its key for showPicture.
void TForm3::BitBtn9Click() {
    const QListWidgetItem *item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    const qint64 key = keyOf(item);
    if (key == 0) {
        Prompts::message(str(Key::form3listview1clickshowmessage));
        return;
    }
    PicAa = key;
    showPicture(PicAa);
}

void TForm3::BitBtn10Click() {
    // A key of 0 leaves the contact with no chosen picture.
    PicAa = 0;
    showPicture(PicAa);
}

// ---- files ----

void TForm3::BitBtn6Click() {
    const QStringList files = Choosers::openFiles(str(Key::form3bitbtn6caption));
    // An empty choice does nothing.
    if (!files.isEmpty())
        OpenDialog1Close(files);
}

void TForm3::OpenDialog1Close(const QStringList &files) {
    // Each file asks for comments, is queued as a pending file with its creation time, and is
    // listed at the top.
    for (const QString &path : files) {
        QString comments;
        if (!editComments(&comments, path))
            comments.clear();
        const QDateTime created = ContactFiles::creationTime(path);
        const int id = PendingAttachmentChanges.add(FileKind::File, path, created, comments);
        addFileItem(created, QFileInfo(path).fileName(), comments, 0, id, true);
    }
}

void TForm3::openStored(qint64 key, const QString &name) {
    if (key == 0) {
        // Only what is stored opens: the file chosen from disk is stored at OK.
        Prompts::message(str(Key::form3listview1clickshowmessage));
        return;
    }
    // The stored content is found by key, and the shown name is passed along with it.
    ContactFiles::openStored(connectionName(), key, name);
}

// The current row opens only when it is also selected; column 1 holds the name.
void TForm3::BitBtn15Click() {
    const QTreeWidgetItem *item = ListView2->currentItem();
    if (item && item->isSelected())
        openStored(keyOf(item), item->text(1));
}

// This works like the photo comments, except the comments live in column 2 of the row.
void TForm3::BitBtn16Click() {
    QTreeWidgetItem *item = ListView2->currentItem();
    if (!item || !item->isSelected())
        return;
    QString comments = item->text(2);
    if (!editComments(&comments, item->text(1)))
        return;
    item->setText(2, comments);
    if (const qint64 key = keyOf(item))
        PendingAttachmentChanges.setComments(key, comments);
    else
        PendingAttachmentChanges.setPendingComments(pendingIdOf(item), comments);
}

// This works like the photo deletion, but there is no preview to clear.
void TForm3::BitBtn14Click() {
    for (QTreeWidgetItem *item : ListView2->selectedItems()) {
        if (const qint64 key = keyOf(item))
            PendingAttachmentChanges.remove(key);
        else
            PendingAttachmentChanges.dropPending(pendingIdOf(item));
        delete item;
    }
}

// ---- notes ----

bool TForm3::refuseNoteForNewContact() {
    // Notes need a stored contact: mode 1 and a non-zero key. It returns true after showing the
    // message when notes cannot be added.
    if (mode() == 1 && m_key != 0)
        return false;
    Prompts::message(str(Key::form3bitbtn11clickshowmessage));
    return true;
}

// Tag 5 opens the stored note with the given key. Any other tag opens a new entry for this contact
// with templatePath, which BitBtn12Click leaves empty. Label15 shows the key.
void TForm3::openNoteEditor(int tag, qint64 key, const QString &templatePath) {
    if (!startupWindow(Form11))
        return;
    Form11->Tag = tag;
    Form11->Label15->setText(QString::number(key));
    TForm11 *editor = tag == 5 ? TForm11::openStoredNote(key)
                               : TForm11::openNewEntry(m_key, nameEdit->text(), templatePath);
    if (!editor)
        return;
    // Over this window until it is closed; the list follows what it stored.
    editor->hide();
    // Qt applies a change of modality only to a window that is not shown, hence the hide() before
    // it and the show() after it.
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    // The note list is read again when the editor object is destroyed.
    connect(editor, &QObject::destroyed, this, &TForm3::RefreshNoteList);
}

void TForm3::BitBtn12Click() {
    if (!refuseNoteForNewContact())
        openNoteEditor(3, m_key, QString());
}

void TForm3::BitBtn11Click() {
    if (refuseNoteForNewContact())
        return;
    const QString path = Choosers::openFile(QString());
    if (!path.isEmpty())
        openNoteEditor(4, m_key, path);
}

void TForm3::BitBtn17Click() {
    const QTreeWidgetItem *item = ListView5->currentItem();
    if (!item || !item->isSelected())
        return;
    // Column 2 of a note row holds the note's key.
    openNoteEditor(5, item->text(2).toLongLong(), QString());
}

void TForm3::BitBtn13Click() {
    // Each selected note is removed from the store at once and its row deleted. A failure stops
    // the loop, so earlier removals stay done and later rows stay listed.
    try {
        const ContactStore store(connectionName());
        for (QTreeWidgetItem *item : ListView5->selectedItems()) {
            store.removeFile(item->text(2).toLongLong());
            delete item;
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void TForm3::RefreshNoteList() {
    // The list is always emptied first, so a new contact or a failed read leaves it empty.
    ListView5->clear();
    if (mode() != 1 || m_key == 0)
        return;
    try {
        QList<QTreeWidgetItem *> rows;
        for (const QStringList &row : ContactFiles::noteRows(connectionName(), m_key))
            rows << new QTreeWidgetItem(row);
        ListView5->addTopLevelItems(rows);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}
