/*
 * Builds and runs a separate viewer window for each opened message. openViewer reads the page's
 * current message key, gives the window its own database connection and connects the page's
 * message-list signals to updateButtons. LoadWindow queries the EMAILS row for the remembered key,
 * fills the header labels and the CC/BCC flow lists, copies the preview's scratch files into a
 * private temporary folder and shows the page from that copy. Previous, Next and Delete look up
 * the key's current row each time through rememberedRow, then set a new key and reload. Reply,
 * Forward and the attachment menu work from the key and the private copy, and showNothing resets
 * all of this state when no message is left.
 */
#include "mail/viewmail.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "data/database.h"
#include "data/maindata.h"
#include "mail/email.h"
#include "mail/mailfolders.h"
#include "mail/mailpagecommands.h"
#include "mail/messagelistmodel.h"
#include "mail/messagetext.h"
#include "mail/messageview.h"
#include "mail/previewfiles.h"
#include "mail/previewpage.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Starts null, and openViewer never stores its windows here: each viewer is a separate instance.
TForm15 *Form15 = nullptr;

namespace {

// Prefix of each viewer's temporary copy folder inside the scratch folder; FormCreate deletes
// folders matching it, so both uses must agree.
const QString copyPrefix = QStringLiteral("viewmail-");

// Bold labels are fixed captions. The others hold values: the user can select them, and with the
// Ignored horizontal policy they may shrink below their text's width instead of widening the
// window.
QLabel *label(QWidget *parent, const char *name, bool bold) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Senders, subjects and addresses are received text, never markup.
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    } else {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return l;
}

QToolButton *toolbarButton(QWidget *parent, const char *name, const QString &theme) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    // Raised while the mouse is over it, flat otherwise.
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(QIcon::fromTheme(theme));
    b->setIconSize(QSize(24, 24));
    return b;
}

// A list of small items placed in flowing rows (ArrangeAddressItems), scrolling vertically when they are many.
AddressList *flowList(QWidget *parent, const char *name) {
    auto *list = new AddressList(parent);
    list->setObjectName(QLatin1String(name));
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Free); // the items stay where they are placed
    list->setDragEnabled(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // arrangeAttachments also uses this maximum as the upper bound for the attachment list's
    // height.
    list->setMaximumHeight(68);
    // Hidden until filled: fillAddressList and FillAttachmentList show a list only when it has
    // items.
    list->hide();
    return list;
}

QListWidgetItem *flowItem(AddressList *list, const QString &text, const QIcon &icon = QIcon()) {
    auto *item = new QListWidgetItem(icon, text, list);
    const QFontMetrics metrics = list->fontMetrics();
    // Width is the text's advance plus 10 pixels, or plus 30 when an icon sits beside it. For
    // example, a 60-pixel name with an icon gets a width of 90 and a height of the font height
    // plus 6.
    item->setSizeHint(QSize(metrics.horizontalAdvance(text) + (icon.isNull() ? 10 : 30), metrics.height() + 6));
    return item;
}

// The addresses of a recipients column, one a line, blanks trimmed and empty lines left out.
QStringList addressLines(const QString &text) {
    QStringList out;
    // Splitting on any run of CR/LF means CRLF endings give no empty pieces. For example, "a@x\r\n
    // \r\nb@y " gives ["a@x", "b@y"] once the blank line is dropped below.
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

// Reads the whole source into memory. The error text is set here only when the source cannot be
// opened; any other failure text comes from writeNewFile.
bool copyFile(const QString &from, const QString &to, QString *error) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the file %1: %2").arg(from, source.errorString());
        return false;
    }
    return PreviewFiles::writeNewFile(to, source.readAll(), error);
}

} // namespace

TForm15::TForm15(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form15"));
    // Every widget exists once the constructor returns, so applyTranslation and LoadWindow can use
    // the members directly.
    buildWindow();
}

TForm15::~TForm15() = default;

void TForm15::buildWindow() {
    // Makes this a top-level window even when it is given a parent.
    setWindowFlag(Qt::Window);
    resize(900, 700);
    BCPanel1 = new QWidget(this);
    BCPanel1->setObjectName(QStringLiteral("BCPanel1"));
    SpeedButton5 = toolbarButton(BCPanel1, "SpeedButton5", QStringLiteral("go-previous"));
    SpeedButton6 = toolbarButton(BCPanel1, "SpeedButton6", QStringLiteral("go-next"));
    SpeedButton1 = toolbarButton(BCPanel1, "SpeedButton1", QStringLiteral("mail-reply-sender"));
    SpeedButton2 = toolbarButton(BCPanel1, "SpeedButton2", QStringLiteral("mail-reply-all"));
    SpeedButton3 = toolbarButton(BCPanel1, "SpeedButton3", QStringLiteral("mail-forward"));
    SpeedButton4 = toolbarButton(BCPanel1, "SpeedButton4", QStringLiteral("document-print"));
    SpeedButton7 = toolbarButton(BCPanel1, "SpeedButton7", QStringLiteral("edit-delete"));
    auto *tools = new QHBoxLayout(BCPanel1);
    tools->setContentsMargins(4, 2, 4, 2);
    // This order is the toolbar's order from left to right.
    for (QToolButton *b :
         {SpeedButton5, SpeedButton6, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton7})
        tools->addWidget(b);
    // The trailing stretch keeps the buttons packed at the left.
    tools->addStretch();
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm15::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm15::SpeedButton6Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm15::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm15::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm15::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm15::SpeedButton4Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm15::SpeedButton7Click);

    Label1 = label(this, "Label1", true);
    Label2 = label(this, "Label2", true);
    Label3 = label(this, "Label3", true);
    Label11 = label(this, "Label11", true);
    Label4 = label(this, "Label4", true);
    Label5 = label(this, "Label5", true);
    Label7 = label(this, "Label7", false);
    Label8 = label(this, "Label8", false);
    Label9 = label(this, "Label9", false);
    Label6 = label(this, "Label6", false);
    Label8->setWordWrap(true); // many recipients go on over more lines
    Label10 = label(this, "Label10", false);
    // Placeholder text; LoadWindow later puts the message key here.
    Label10->setText(QStringLiteral("MSGAA"));
    Label12 = label(this, "Label12", false);
    // Holds the message's charset, which OpenMessageEditor passes on and ComboBox1 is set from.
    Label12->setText(QStringLiteral("CHARSET"));
    Label10->hide();
    Label12->hide();
    // The CC and BCC captions are shown by fillAddressList only when that column has addresses.
    Label3->hide();
    Label11->hide();
    ListView2 = flowList(this, "ListView2");
    ListView3 = flowList(this, "ListView3");
    ListView1 = flowList(this, "ListView1");
    // The rows flow again when the window's width changes.
    for (AddressList *list : {ListView1, ListView2, ListView3})
        list->installEventFilter(this);
    ListView1->setIconSize(QSize(16, 16));
    // Only the attachment list shows icons beside the text; the address lists carry none.
    ListView1->showIconsBeside();
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuItem1 = PopupMenu1->addAction(QStringLiteral("Open"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem2 = PopupMenu1->addAction(QStringLiteral("Save"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    connect(MenuItem1, &QAction::triggered, this, &TForm15::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TForm15::MenuItem2Click);
    // Save needs a selection. Open stays enabled because MenuItem1Click does nothing when nothing
    // is selected. Item views report the position in viewport coordinates, hence the mapping from
    // the viewport.
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        MenuItem2->setEnabled(!ListView1->selectedItems().isEmpty());
        PopupMenu1->exec(ListView1->viewport()->mapToGlobal(position));
    });
    // Runs the same handler as Open, which opens every selected item, not just the one clicked.
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TForm15::MenuItem1Click);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(PreviewPage::charsetEntries());
    ComboBox1->hide();
    // activated fires only on a user's choice, so LoadWindow's setCurrentIndex does not re-run
    // ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, &TForm15::ComboBox1Change);
    GeckoBrowser1 = new MessageView(this);
    GeckoBrowser1->setObjectName(QStringLiteral("GeckoBrowser1"));

    // Rows 0 to 5 hold From (with the charset box at the right), To, CC list, BCC list, Subject
    // and date. Column 1 takes the spare width.
    auto *head = new QGridLayout;
    head->setHorizontalSpacing(8);
    head->addWidget(Label1, 0, 0);
    head->addWidget(Label7, 0, 1);
    head->addWidget(ComboBox1, 0, 2, Qt::AlignRight);
    head->addWidget(Label2, 1, 0);
    head->addWidget(Label8, 1, 1, 1, 2);
    head->addWidget(Label3, 2, 0, Qt::AlignTop);
    head->addWidget(ListView2, 2, 1, 1, 2);
    head->addWidget(Label11, 3, 0, Qt::AlignTop);
    head->addWidget(ListView3, 3, 1, 1, 2);
    head->addWidget(Label4, 4, 0);
    head->addWidget(Label9, 4, 1, 1, 2);
    head->addWidget(Label5, 5, 0);
    head->addWidget(Label6, 5, 1, 1, 2);
    head->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BCPanel1);
    layout->addLayout(head);
    layout->addWidget(ListView1);
    // Stretch factor 1 gives the page view all remaining height.
    layout->addWidget(GeckoBrowser1, 1);
}

void TForm15::FormCreate() {
    // Copies of viewers that an earlier run did not close.
    const QDir scratch(PreviewFiles::scratchFolder());
    // Only directories with the copy prefix are removed; plain files in the scratch folder stay.
    for (const QString &name : scratch.entryList({copyPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(scratch.filePath(name)).removeRecursively();
    applyTranslation();
}

// Sets only the toolbar texts and the caption labels; LoadWindow fills the value labels.
void TForm15::applyTranslation() {
    using L10n::Key;
    using L10n::str;
    const QList<std::pair<QToolButton *, Key>> buttons{
        {SpeedButton1, Key::form15speedbutton1caption}, {SpeedButton2, Key::form15speedbutton2caption},
        {SpeedButton3, Key::form15speedbutton3caption}, {SpeedButton4, Key::form15speedbutton4caption},
        {SpeedButton5, Key::form15speedbutton5caption}, {SpeedButton6, Key::form15speedbutton6caption},
        {SpeedButton7, Key::form15speedbutton7caption}};
    for (const auto &[button, key] : buttons)
        button->setText(str(key));
    const QList<std::pair<QLabel *, Key>> labels{
        {Label1, Key::form15label1caption}, {Label2, Key::form15label2caption}, {Label3, Key::form15label3caption},
        {Label4, Key::form15label4caption}, {Label5, Key::form15label5caption}, {Label11, Key::form15label11caption}};
    for (const auto &[caption, key] : labels)
        caption->setText(str(key));
}

QString TForm15::connectionName() const {
    // Empty while no connection has been made, as for Form15 itself, which openViewer never gives
    // one.
    return m_connection ? m_connection->name() : QString();
}

TForm15 *TForm15::openViewer(MailPage *page) {
    bool shown = false;
    // Label36 holds the previewed message's key as text. A null page or non-numeric text leaves
    // shown false, so no window is made. A text of "0" does parse, and the viewer then opens empty
    // through LoadWindow.
    const qint64 key = page ? page->Label36->text().toLongLong(&shown) : 0;
    if (!shown)
        return nullptr;
    // Held in a unique_ptr so the early return on a DbError deletes the half-built window.
    auto viewer = std::make_unique<TForm15>();
    // Closing frees the window, and with it m_connection and m_files; a QTemporaryDir removes its
    // folder on destruction by default.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // Captions are set here because the constructor does not set them.
    viewer->applyTranslation();
    viewer->m_page = page;
    viewer->m_key = key;
    try {
        const QString mainConnection = mainWindow()->data().connectionName();
        // A separately named connection to the same database file as the main connection. A
        // DbError is reported, and no window results.
        viewer->m_connection = std::make_unique<DbConnection>(
            DbConnection::unique(QStringLiteral("viewmail"), Db::database(mainConnection).databaseName()));
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return nullptr;
    }
    // winId() creates the native window if needed, so the handle exists before show().
    viewer->setObjectName(QStringLiteral("viewmailform") + QString::number(viewer->winId()));
    // The list may be rebuilt at any time (another folder, a search, a new message): the buttons follow.
    MessageListModel *list = page->messages;
    connect(list, &QAbstractItemModel::modelReset, viewer.get(), &TForm15::updateButtons);
    connect(list, &QAbstractItemModel::rowsRemoved, viewer.get(), &TForm15::updateButtons);
    connect(list, &QAbstractItemModel::rowsInserted, viewer.get(), &TForm15::updateButtons);
    // Centres the window in the screen's available area.
    if (QScreen *screen = viewer->screen())
        viewer->move(screen->availableGeometry().center() - viewer->rect().center());
    // From here on the window owns itself through WA_DeleteOnClose.
    TForm15 *window = viewer.release();
    window->show();
    window->LoadWindow();
    return window;
}

int TForm15::rememberedRow() const {
    // Looks up the key on each call instead of storing a row, because rows shift whenever the list
    // is rebuilt. A key of 0, or a page already destroyed (the QPointer reads null), gives -1.
    return m_page && m_key > 0 ? m_page->messages->rowOfKey(m_key) : -1;
}

void TForm15::updateButtons() {
    // Navigation and Delete need the message to be in the list.
    const bool listed = rememberedRow() >= 0;
    for (QToolButton *b : {SpeedButton5, SpeedButton6, SpeedButton7})
        b->setEnabled(listed);
    // Reply, Reply to all, Forward and Print need only a key, so they stay enabled after the list
    // drops the message.
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        b->setEnabled(m_key > 0);
}

bool TForm15::copyShownFiles(QString *error) {
    // Each call makes a new folder, and replacing m_files deletes the previous copy. The XXXXXX
    // part becomes a unique suffix.
    m_files = std::make_unique<QTemporaryDir>(PreviewFiles::scratchFolder() + QLatin1Char('/') + copyPrefix +
                                              QStringLiteral("XXXXXX"));
    if (!m_files->isValid()) {
        *error = m_files->errorString();
        return false;
    }
    const QString folder = m_files->path();
    m_shown.clear();
    // The HTML page wins when both exist.
    m_html = QFile::exists(PreviewFiles::htmlPagePath());
    const QString page = m_html ? PreviewFiles::htmlPagePath() : PreviewFiles::textPagePath();
    // With no page to show, the call still succeeds but leaves m_shown empty, so LoadWindow shows
    // nothing from it.
    if (!QFile::exists(page))
        return true;
    const QDir scratch(PreviewFiles::scratchFolder());
    // The page goes first because LoadWindow and ComboBox1Change load m_shown.first() as the page.
    QStringList sources{page};
    for (const QFileInfo &file : QDir(PreviewFiles::scratchFolder()).entryInfoList(QDir::Files))
        if (file.absoluteFilePath() != page)
            sources << file.absoluteFilePath();
    // The attachments subfolder is created in the copy before any file is written.
    if (!QDir(folder).mkdir(QStringLiteral("attachments"))) {
        *error = QStringLiteral("Cannot create a folder in %1").arg(folder);
        return false;
    }
    for (const QFileInfo &file : QDir(PreviewFiles::attachmentsFolder()).entryInfoList(QDir::Files))
        sources << file.absoluteFilePath();
    for (const QString &source : std::as_const(sources)) {
        // The path relative to the scratch folder is kept under the copy, so <scratch>/x/y.png
        // lands at <copy>/x/y.png.
        const QString target = QDir(folder).filePath(scratch.relativeFilePath(source));
        // Stops at the first failure. Files already copied stay until m_files is replaced or the
        // window closes.
        if (!copyFile(source, target, error))
            return false;
        m_shown << target;
    }
    return true;
}

void TForm15::LoadWindow() {
    if (!m_page || m_key <= 0) {
        showNothing();
        return;
    }
    // Reads through the viewer's own connection, not the main window's.
    QSqlQuery row(Db::database(connectionName()));
    row.setForwardOnly(true);
    row.prepare(QStringLiteral("SELECT SUBJECT, IMEROM, SENDER, TO_RCVRS, CC_RCVRS, BCC_RCVRS, FOLDER "
                               "FROM EMAILS WHERE MSGAA = ?"));
    row.bindValue(0, m_key);
    // A missing row, such as a message deleted elsewhere, clears the viewer silently; only a query
    // error is reported.
    if (!row.exec() || !row.next()) {
        if (row.lastError().isValid())
            Prompts::error(row.lastError().text());
        showNothing();
        return;
    }
    const QString subject = row.value(0).toString();
    setWindowTitle(QStringLiteral("Melvaro - ") + subject);
    // The charset is taken from the page's Label37 as it reads now.
    Label12->setText(m_page->Label37->text());
    // The date and time as the list shows them; the recipients beside "To:", received and written alike.
    Label6->setText(Dates::formatShortDateTime(row.value(1).toDateTime()));
    Label7->setText(row.value(2).toString());
    Label8->setText(addressLines(row.value(3).toString()).join(QStringLiteral(", ")));
    Label9->setText(subject);
    Label10->setText(QString::number(m_key));
    // Kept for Delete, which decides from it whether the message already lies in the trash.
    m_folder = row.value(6).toString();
    fillAddressList(ListView2, Label3, row.value(4).toString());
    fillAddressList(ListView3, Label11, row.value(5).toString());

    QString error;
    // If the copy fails, the error is shown and the attachment list, page view and buttons are not
    // refreshed.
    if (!copyShownFiles(&error)) {
        Prompts::error(error);
        return;
    }
    ListView1->clear();
    ListView1->hide();
    try {
        // The attached files as the preview named them, found in the copy.
        const MessageSource stored = MessageSource::read(connectionName(), m_key);
        // The stored paths are relative to the message's scratch folder; they are rebased onto the
        // copy the same way copyShownFiles places them.
        const QDir scratch(stored.scratchFolder);
        QStringList paths;
        m_storedNames.clear();
        for (const MessageSource::File &file : stored.files) {
            // Inline parts belong to the page, not to the attachment list.
            if (file.isInline)
                continue;
            paths << QDir(m_files->path()).filePath(scratch.relativeFilePath(file.scratchPath));
            // Kept index-parallel to paths; FillAttachmentList pairs the two lists by index.
            m_storedNames << file.storedName;
        }
        if (!paths.isEmpty())
            FillAttachmentList(paths);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }

    if (!m_shown.isEmpty()) {
        GeckoBrowser1->showPage(m_shown.first(), m_shown);
        if (m_html) {
            // The charset box is offered only for HTML pages, preset from Label12.
            ComboBox1->setCurrentIndex(PreviewPage::entryFor(Label12->text()));
            ComboBox1->show();
        } else {
            ComboBox1->hide();
        }
    }
    updateButtons();
}

bool TForm15::eventFilter(QObject *watched, QEvent *event) {
    // The rows flow again when the width changes (the layout's own height changes leave them).
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Only width changes count. arrangeAttachments sets ListView1's height, which raises
        // another resize event; since the width is unchanged, that event does not re-enter here.
        if (resize->oldSize().width() != resize->size().width()) {
            if (watched == ListView2 || watched == ListView3)
                TForm12::ArrangeAddressItems(static_cast<AddressList *>(watched),
                                             int(MessageText::LayoutReason::Added));
            else if (watched == ListView1)
                arrangeAttachments();
        }
    }
    // The event is always passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}

void TForm15::fillAddressList(AddressList *list, QLabel *caption, const QString &lines) {
    list->clear();
    list->hide();
    caption->hide();
    const QStringList addresses = addressLines(lines);
    // An empty column leaves both the list and its caption hidden, so that grid row takes no
    // space.
    if (addresses.isEmpty())
        return;
    for (const QString &address : addresses)
        flowItem(list, address);
    list->show();
    caption->show();
    TForm12::ArrangeAddressItems(list, int(MessageText::LayoutReason::Added));
}

void TForm15::FillAttachmentList(const QStringList &paths) {
    const QFileIconProvider icons;
    for (int i = 0; i < int(paths.size()); ++i) {
        const QString &path = paths.at(i);
        // The caption is the stored name: Open and Save find the row by it.
        QListWidgetItem *item = flowItem(ListView1, m_storedNames.value(i, QFileInfo(path).fileName()),
                                         QIcon(icons.icon(QFileInfo(path)).pixmap(16, 16)));
        // The copied file's full path is kept in UserRole.
        item->setData(Qt::UserRole, path);
    }
    ListView1->show();
    arrangeAttachments();
}

void TForm15::arrangeAttachments() {
    // Laid out as the address lists, but as high as the last item's top + 27 pixels.
    TForm12::ArrangeAddressItems(ListView1, int(MessageText::LayoutReason::Added));
    if (ListView1->count() > 0) {
        const int top = ListView1->visualItemRect(ListView1->item(ListView1->count() - 1)).top();
        // For example, with the last item's top at 30 and a frame width of 1, the height is 30 +
        // 27 + 2 = 59. A top of 60 would give 89, which is capped at 68 and leaves the list
        // scrolling.
        ListView1->setFixedHeight(std::min(top + 27 + 2 * ListView1->frameWidth(), ListView1->maximumHeight()));
    }
}

void TForm15::showNothing() {
    // A key of 0 makes rememberedRow return -1 and turns every button off in updateButtons.
    m_key = 0;
    m_folder.clear();
    // Deletes the current copy folder.
    m_files.reset();
    m_shown.clear();
    for (QLabel *value : {Label6, Label7, Label8, Label9})
        value->clear();
    Label10->clear();
    for (AddressList *list : {ListView1, ListView2, ListView3})
        list->clear(), list->hide();
    Label3->hide();
    Label11->hide();
    ComboBox1->hide();
    GeckoBrowser1->showBlank();
    setWindowTitle(QStringLiteral("Melvaro"));
    updateButtons();
}

// ---- moving through the list ----

void TForm15::SpeedButton5Click() {
    const int row = rememberedRow();
    // Moves only when the page's stepFrom accepts a step up from this row; the viewer then loads
    // the entry above.
    if (row < 0 || !m_page->stepFrom(row, -1))
        return;
    m_key = m_page->messages->entry(row - 1).MsgKey;
    LoadWindow();
}

void TForm15::SpeedButton6Click() {
    const int row = rememberedRow();
    // The same as Previous, one row down.
    if (row < 0 || !m_page->stepFrom(row, 1))
        return;
    m_key = m_page->messages->entry(row + 1).MsgKey;
    LoadWindow();
}

void TForm15::SpeedButton7Click() {
    const int row = rememberedRow();
    if (row < 0)
        return;
    // The viewer's own message decides, whatever folder the main window shows now.
    const bool insideTrash = MailFolders::sameName(m_folder, MailFolders::fixedName(MailFolders::Trash));
    // A delete that fails or is declined leaves the viewer and the list as they were.
    if (!m_page->deleteMessages({m_key}, insideTrash))
        return;
    m_page->Timer1Tag = 1;
    const int count = m_page->messages->rowCount();
    // Focus goes to the same row index, which now holds the next message, unless the deleted row
    // was the last one. For example, with count 5, row 4 gives -1 and row 2 gives 2.
    m_page->removeEntriesAndFocus({{row}, row + 1 < count ? row : -1});
    m_page->RefreshFolderUnreadCounts();
    // An emptied list, or no focused message that the page could show, clears the viewer.
    if (m_page->messages->rowCount() == 0 || !m_page->showFocusedMessage()) {
        showNothing();
        return;
    }
    // The viewer follows the page's newly focused row.
    m_key = m_page->messages->entry(m_page->focusedRow()).MsgKey;
    LoadWindow();
}

// ---- commands on the shown message ----

void TForm15::SpeedButton4Click() {
    if (m_key > 0)
        GeckoBrowser1->print(QStringLiteral("Melvaro - ") + Label9->text());
}

void TForm15::SpeedButton1Click() {
    OpenMessageEditor(1);
}

void TForm15::SpeedButton2Click() {
    OpenMessageEditor(2);
}

void TForm15::SpeedButton3Click() {
    OpenMessageEditor(3);
}

void TForm15::OpenMessageEditor(int mode) {
    // Needs both a key and this viewer's copy of the files.
    if (m_key <= 0 || !m_files)
        return;
    try {
        // Reads the message again, passing the shown charset as Latin-1 bytes.
        MessageSource source = MessageSource::read(connectionName(), m_key, QString(), Label12->text().toLatin1());
        // A source whose msgaa is 0 opens no editor.
        if (source.msgaa == 0)
            return;
        // The sender and subject are taken from the labels as they are shown.
        source.sender = Label7->text();
        source.subject = Label9->text();
        // The editor takes the viewer's own copy of the files, not what the preview shows now.
        const QDir scratch(source.scratchFolder);
        for (MessageSource::File &file : source.files)
            file.scratchPath = QDir(m_files->path()).filePath(scratch.relativeFilePath(file.scratchPath));
        source.scratchFolder = m_files->path();
        (void)TForm12::OpenMessageEditor(mode, QString(), &source);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void TForm15::MenuItem1Click() {
    QList<QListWidgetItem *> items = ListView1->selectedItems();
    // selectedItems gives no row order, so the files are sorted to open in list order.
    std::sort(items.begin(), items.end(),
              [this](QListWidgetItem *a, QListWidgetItem *b) { return ListView1->row(a) < ListView1->row(b); });
    for (QListWidgetItem *item : items)
        MailPage::openAttachedFile(connectionName(), m_key, item->text());
}

void TForm15::MenuItem2Click() {
    const QList<QListWidgetItem *> items = ListView1->selectedItems();
    if (m_key <= 0 || items.isEmpty())
        return;
    // Only the first selected item is saved.
    MailPage::saveAttachedFile(connectionName(), m_key, items.first()->text());
}

void TForm15::ComboBox1Change(int index) {
    // Does nothing for text pages or when no page was copied.
    if (index < 0 || !m_html || m_shown.isEmpty())
        return;
    QString error;
    // Rewrites the copied page for the chosen charset. A nullopt with an empty error is a silent
    // no-op.
    const std::optional<QString> name =
        MailPageCommands::setPageCharset(m_shown.first(), ComboBox1->itemText(index), &error);
    if (!name) {
        if (!error.isEmpty())
            Prompts::error(error);
        return;
    }
    Label12->setText(*name);
    // Reloads the rewritten page with the same file list.
    GeckoBrowser1->showPage(m_shown.first(), m_shown);
}
