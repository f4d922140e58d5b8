/*
 * Runs the message editor window. It builds a header band, the To, CC, BCC and attachment lists
 * and a body that is either an HTML page view with its bar or a plain-text box, and opens either a
 * new message or one based on a source message, in a mode kept in the Send button's "Tag"
 * property. Opening fills recipients and taken-over files at once, and copies the source's scratch
 * files into the editor folder and prepares the body there when EditorDocument gives the window
 * its turn. Storing takes the body (asynchronously for HTML), hands every field to MessageStore,
 * then switches the window to mode 4 so later saves update that same row. A close asks first
 * unless the content equals what was last opened or stored, and one priority value is shared by
 * every editor window.
 */
#include "mail/email.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "calendar/editordocument.h"
#include "calendar/htmleditorbar.h"
#include "calendar/htmleditorview.h"
#include "contacts/selcontact.h"
#include "data/database.h"
#include "mail/mailfolders.h"
#include "mail/mailtext.h"
#include "mail/messagetext.h"
#include "mail/previewfiles.h"
#include "mail/storedmail.h"
#include "platform/atomicfile.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safefilename.h"
#include "platform/shell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TForm12 *Form12 = nullptr;

using L10n::Key;
using MessageText::LayoutReason;

namespace {

// 0 until a priority button is clicked. SpeedButton1 sets 3 when down and 2 when released,
// SpeedButton2 sets 1 or 2, and resetPriority puts 0 back.
int g_priority = 0; // the program's priority value, shared by every editor window

// Numbers the editor windows from 1 upward, so each gets a distinct object name ("mailform1",
// "mailform2", ...). The counter is never reset while the program runs.
int nextWindowNumber() {
    static int number = 0;
    return ++number;
}

// One address per line: FormShow reads the lines and addRecent rewrites the whole file with CRLF
// endings.
QString recentAddressesPath() {
    return Paths::userFile(QStringLiteral("rcntaddr.txt"));
}

// Whether the path lies inside the folder, compared as cleaned paths.
bool lies(const QString &path, const QString &folder) {
    // The added '/' keeps a sibling such as "/a/bc" from matching the folder "/a/b", and the
    // folder itself does not count as lying inside itself.
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

// On failure *error gets "path: reason" and *bytes is left as it was.
bool readFile(const QString &path, QByteArray *bytes, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// False with what the user is told: a file that cannot be written keeps what it held.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error) {
    FileError notWritten;
    if (AtomicFile::write(path, bytes, &notWritten))
        return true;
    *error = L10n::fileNotSaved(notWritten);
    return false;
}

// A copy into the editor folder, which every opening makes anew: unlike QFile::copy it does not wait for each
// file to reach the disk (on a busy disk that wait is most of an opening). Permissions as the source's.
bool copyScratchFile(const QString &from, const QString &to, QString *error) {
    QFile in(from);
    QFile out(to);
    const auto fail = [&](const QFile &file) {
        *error = QStringLiteral("%1 -> %2: %3").arg(from, to, file.errorString());
        return false;
    };
    if (!in.open(QIODevice::ReadOnly))
        return fail(in);
    // Truncate, so a longer file of an earlier opening leaves no tail. The source's permissions
    // are set before any byte is written.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !out.setPermissions(in.permissions()))
        return fail(out);
    // Copying in 1 MiB chunks keeps memory use flat for large attachments.
    constexpr qint64 kChunk = 1 << 20;
    for (;;) {
        const QByteArray chunk = in.read(kChunk);
        // An empty read is either the end of the file or a failed read, and only error() tells the
        // two apart.
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return fail(in);
            break;
        }
        if (out.write(chunk) != chunk.size())
            return fail(out);
    }
    // The flush, and the error check after close, catch failures of the buffered writes that
    // write() itself did not report.
    if (!out.flush())
        return fail(out);
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail(out);
    return true;
}

// The shown message's files copied over the editor folder before the body is prepared: those directly in the
// scratch folder (the page and the inline images) and those in its attachments/ (not the other sub-folders,
// which hold other windows' files).
bool copyShownMessage(const QString &from, const QString &to, QString *error) {
    const QString attachments = QStringLiteral("attachments");
    // The empty name stands for the scratch folder itself; the second pass takes its attachments
    // sub-folder.
    for (const QString &sub : {QString(), attachments}) {
        const QDir source(sub.isEmpty() ? from : QDir(from).filePath(sub));
        const QDir target(sub.isEmpty() ? to : QDir(to).filePath(sub));
        // A missing source folder, such as attachments/ for a message without attachments, is
        // skipped rather than reported.
        if (!source.exists())
            continue;
        if (!QDir().mkpath(target.path())) {
            *error = QStringLiteral("%1: the folder can't be created").arg(target.path());
            return false;
        }
        for (const QFileInfo &file : source.entryInfoList(QDir::Files | QDir::Hidden)) {
            // Links are not followed: only the folder's own files are copied.
            if (file.isSymLink())
                continue;
            const QString copy = target.filePath(file.fileName());
            // The old copy goes first: a read-only copy left by an earlier opening, with
            // permissions taken from its source, could not be opened for writing.
            QFile::remove(copy);
            if (!copyScratchFile(file.filePath(), copy, error))
                return false;
        }
    }
    return true;
}

QStringList items(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Free icon mode lets ArrangeAddressItems set each item's position itself. The actions added to a
// list become its context menu, and the 24-pixel height holds only until items are arranged, which
// sets the height anew.
AddressList *addressList(QWidget *parent, const QString &name) {
    auto *list = new AddressList(parent);
    list->setObjectName(name);
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Free);
    list->setDragEnabled(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    list->setFixedHeight(24);
    return list;
}

// Draws an item's icon left of its name, as a list of small icons does, at the place the layout gives it
// (an icon view would put the name under the icon, outside the item's one line).
class SideIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Left;
        option->decorationAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

// A file's small icon; a symbolic link (the shortcut of this system) gets a link arrow over it.
QIcon fileIcon(const QString &path) {
    // One provider serves every call, made at first use.
    static const QFileIconProvider provider;
    const QFileInfo info(path);
    QPixmap pixmap = provider.icon(info).pixmap(16, 16);
    // A type with no icon gets a white square, so every item keeps a 16x16 icon and the same size
    // hint.
    if (pixmap.isNull()) {
        pixmap = QPixmap(16, 16);
        pixmap.fill(Qt::white);
    }
    // The link mark sits in the lower-left 8x8 quarter. Without a theme emblem, a small framed
    // arrow is drawn there by hand.
    if (info.isSymLink()) {
        QPainter painter(&pixmap);
        const QIcon emblem = QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"));
        if (!emblem.isNull()) {
            painter.drawPixmap(0, 8, emblem.pixmap(8, 8));
        } else {
            painter.fillRect(0, 8, 8, 8, Qt::white);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawRect(0, 8, 7, 7);
            painter.drawLine(2, 13, 5, 10);
            painter.drawLine(3, 10, 5, 10);
            painter.drawLine(5, 10, 5, 12);
        }
    }
    return QIcon(pixmap);
}

} // namespace

void AddressList::showIconsBeside() {
    // The list becomes the delegate's parent and owns it, and the delegate takes the place of the
    // list's default one for drawing.
    setItemDelegate(new SideIconDelegate(this));
}

// ---- the source message ----

MessageSource MessageSource::read(const QString &connectionName, qint64 msgaa, const QString &sent,
                                  const QByteArray &charset) {
    MessageSource s;
    const std::optional<StoredMail> stored = StoredMail::read(connectionName, msgaa, StoredMail::Contents::Without);
    // A missing row leaves an empty source with msgaa 0, which OpenMessageEditor refuses for every
    // mode but 0.
    if (!stored)
        return s;
    s.msgaa = msgaa;
    s.sender = stored->sender;
    s.subject = stored->subject;
    // A sent text given by the caller wins. Only without one is the stored received time
    // formatted.
    s.sent = sent.isEmpty() ? Dates::formatShortDateLongTime(stored->received) : sent;
    s.to = stored->to;
    s.cc = stored->cc;
    s.bcc = stored->bcc;
    s.folder = stored->folder;
    s.messageId = stored->messageId;
    s.inReplyTo = stored->inReplyTo;
    s.accountAa = stored->accountAa;
    s.charset = charset;
    s.scratchFolder = PreviewFiles::scratchFolder();
    // scratchPaths gives one path per stored file, in the same order, so the index pairs each file
    // with its scratch path.
    const QStringList paths = PreviewFiles::scratchPaths(stored->files);
    for (qsizetype i = 0; i < stored->files.size(); ++i)
        s.files.append({stored->files.at(i).name, paths.at(i), stored->files.at(i).isInline});
    return s;
}

// ---- the window ----

TForm12::TForm12(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form12"));
    // The editor is a window of its own even when it is given a parent.
    setWindowFlag(Qt::Window);
    resize(820, 680);
    buildWindow();
}

TForm12::~TForm12() = default;

void TForm12::buildWindow() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto tool = [this](const QString &name, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        return b;
    };
    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };

    // Header band.
    auto *band = new QHBoxLayout;
    SpeedButton4 = tool(QStringLiteral("SpeedButton4"), QStringLiteral("Send"));
    // The Send button's "Tag" holds the window's mode, read back by mode(): 0 is a new message,
    // and finishStore sets 4 once a row exists.
    SpeedButton4->setProperty("Tag", 0);
    SpeedButton7 = tool(QStringLiteral("SpeedButton7"), QStringLiteral("Save"));
    SpeedButton3 = tool(QStringLiteral("SpeedButton3"), QStringLiteral("Attach files"));
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Send from:"));
    ComboBox4 = new QComboBox(this);
    ComboBox4->setObjectName(QStringLiteral("ComboBox4"));
    ComboBox4->setMinimumWidth(160);
    MenuButton1 = tool(QStringLiteral("MenuButton1"), QStringLiteral("Show fields"));
    // InstantPopup opens the menu on any click. Its checkable items show and hide the CC, BCC and
    // attachment rows through showRow.
    MenuButton1->setPopupMode(QToolButton::InstantPopup);
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    MenuItem4 = PopupMenu3->addAction(QStringLiteral("CC:"));
    MenuItem5 = PopupMenu3->addAction(QStringLiteral("BCC:"));
    MenuItem6 = PopupMenu3->addAction(QStringLiteral("Attachments"));
    for (QAction *a : {MenuItem4, MenuItem5, MenuItem6})
        a->setCheckable(true);
    MenuItem4->setObjectName(QStringLiteral("MenuItem4"));
    MenuItem5->setObjectName(QStringLiteral("MenuItem5"));
    MenuItem6->setObjectName(QStringLiteral("MenuItem6"));
    MenuButton1->setMenu(PopupMenu3);
    SpeedButton1 = tool(QStringLiteral("SpeedButton1"), QString());
    SpeedButton2 = tool(QStringLiteral("SpeedButton2"), QString());
    SpeedButton1->setIcon(Pictures::icon(QStringLiteral("mail_priority_high")));
    SpeedButton2->setIcon(Pictures::icon(QStringLiteral("mail_priority_low")));
    // Both buttons are checkable, and their click handlers below uncheck the other one, so at most
    // one priority is down.
    for (QToolButton *b : {SpeedButton1, SpeedButton2}) {
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setCheckable(true);
    }
    RadioButton1 = new QRadioButton(QStringLiteral("Plain text"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("HTML"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    for (QWidget *w :
         std::initializer_list<QWidget *>{SpeedButton4, SpeedButton7, SpeedButton3, Label1, ComboBox4, MenuButton1,
                                          SpeedButton1, SpeedButton2, RadioButton1, RadioButton2})
        band->addWidget(w);
    band->addStretch(1);
    layout->addLayout(band);

    // Recipients and subject.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Recipient:"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("Type in one e-mail address of the recipient"));
    BitBtn1 = new QPushButton(QStringLiteral("Insert from Contacts"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto *recipientRow = new QHBoxLayout;
    recipientRow->addWidget(Edit1, 1);
    recipientRow->addWidget(BitBtn1);
    grid->addWidget(Label2, 0, 0);
    grid->addLayout(recipientRow, 0, 1);
    auto *adders = new QHBoxLayout;
    BitBtn4 = new QPushButton(QStringLiteral("To"), this);
    BitBtn3 = new QPushButton(QStringLiteral("CC"), this);
    BitBtn5 = new QPushButton(QStringLiteral("BCC"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    for (QPushButton *b : {BitBtn4, BitBtn3, BitBtn5}) {
        b->setAutoDefault(false);
        adders->addWidget(b);
    }
    adders->addStretch(1);
    grid->addLayout(adders, 1, 1);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("To:"));
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("CC:"));
    Label6 = label(QStringLiteral("Label6"), QStringLiteral("BCC:"));
    ListView2 = addressList(this, QStringLiteral("ListView2"));
    ListView3 = addressList(this, QStringLiteral("ListView3"));
    ListView4 = addressList(this, QStringLiteral("ListView4"));
    grid->addWidget(Label3, 2, 0, Qt::AlignTop);
    grid->addWidget(ListView2, 2, 1);
    grid->addWidget(Label5, 3, 0, Qt::AlignTop);
    grid->addWidget(ListView3, 3, 1);
    grid->addWidget(Label6, 4, 0, Qt::AlignTop);
    grid->addWidget(ListView4, 4, 1);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Subject:"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    grid->addWidget(Label4, 5, 0);
    grid->addWidget(Edit2, 5, 1);
    Label11 = label(QStringLiteral("Label11"), QStringLiteral("Attachments:"));
    ListView1 = addressList(this, QStringLiteral("ListView1"));
    ListView1->setIconSize(QSize(16, 16));
    ListView1->showIconsBeside();
    grid->addWidget(Label11, 6, 0, Qt::AlignTop);
    grid->addWidget(ListView1, 6, 1);
    layout->addLayout(grid);

    // Each recipient list gets its own Remove action. Its viewport is watched so that a resize
    // flows the items again in eventFilter.
    for (AddressList *list : {ListView2, ListView3, ListView4}) {
        auto *remove = new QAction(QStringLiteral("Remove"), list);
        remove->setObjectName(QStringLiteral("MenuItem3"));
        list->addAction(remove);
        connect(remove, &QAction::triggered, this, [this, list] { removeRecipients(list); });
        list->viewport()->installEventFilter(this);
    }
    MenuItem1 = new QAction(QStringLiteral("Open"), ListView1);
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem2 = new QAction(QStringLiteral("Remove"), ListView1);
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    ListView1->addAction(MenuItem1);
    ListView1->addAction(MenuItem2);
    ListView1->viewport()->installEventFilter(this);

    // Body.
    Panel1 = new HtmlEditorBar(HtmlEditorBar::Kind::Message, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(Panel1);
    GeckoBrowser1 = new HtmlEditorView(this);
    GeckoBrowser1->setMinimumHeight(220);
    layout->addWidget(GeckoBrowser1, 1);
    Panel1->bindTo(GeckoBrowser1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    layout->addWidget(Memo1, 1);
    // The plain-text box starts hidden. showMemo and showBrowser swap it with the bar and the page
    // view.
    Memo1->hide();

    // Hidden labels carry the state of the message being edited: the row number, the folder, the
    // message id and the in-reply-to id. finishStore reads them back.
    Label7 = label(QStringLiteral("Label7"), QStringLiteral("MSGAA"));
    Label8 = label(QStringLiteral("Label8"), QStringLiteral("FLDR"));
    Label9 = label(QStringLiteral("Label9"), QStringLiteral("MSGID"));
    Label10 = label(QStringLiteral("Label10"), QStringLiteral("INREPLYTO"));
    for (QLabel *l : {Label7, Label8, Label9, Label10})
        l->hide();

    // Suggestions drop under the recipient input, above whatever lies there.
    LB = new QListWidget(this);
    LB->setObjectName(QStringLiteral("LB"));
    // Mouse tracking lets itemEntered follow the pointer, so the hovered suggestion becomes the
    // current one that a click or Enter takes.
    LB->setMouseTracking(true);
    LB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LB->hide();
    // eventFilter handles Return, Escape and Down for both the recipient field and the suggestion
    // list.
    Edit1->installEventFilter(this);
    LB->installEventFilter(this);

    connect(SpeedButton4, &QToolButton::clicked, this, &TForm12::SpeedButton4Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm12::SpeedButton7Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm12::SpeedButton3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm12::BitBtn1Click);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { addTypedRecipient(ListView2); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { addTypedRecipient(ListView3); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { addTypedRecipient(ListView4); });
    connect(Edit1, &QLineEdit::textEdited, this, &TForm12::updateSuggestions);
    connect(LB, &QListWidget::itemEntered, LB, [this](QListWidgetItem *item) { LB->setCurrentItem(item); });
    connect(LB, &QListWidget::itemClicked, this, &TForm12::takeSuggestion);
    connect(MenuItem4, &QAction::toggled, this, [this](bool on) { showRow(0, on); });
    connect(MenuItem5, &QAction::toggled, this, [this](bool on) { showRow(1, on); });
    connect(MenuItem6, &QAction::toggled, this, [this](bool on) { showRow(2, on); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            SpeedButton2->setChecked(false);
        // 2 is the value with neither button down; a high priority is 3 and a low one is 1.
        g_priority = down ? 3 : 2;
    });
    connect(SpeedButton2, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            SpeedButton1->setChecked(false);
        g_priority = down ? 1 : 2;
    });
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_switching)
            RadioButton1Change();
    });
    // When RadioButton1Change undoes a declined switch by checking HTML again, m_switching keeps
    // this handler from converting the memo to a page.
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_switching)
            RadioButton2Change();
    });
    connect(ComboBox4, &QComboBox::currentIndexChanged, this, &TForm12::ComboBox4Change);
    connect(MenuItem1, &QAction::triggered, this, &TForm12::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TForm12::MenuItem2Click);
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TForm12::MenuItem1Click);
    // Pictures inserted into the body join the inline list that storing sends with the message.
    connect(Panel1, &HtmlEditorBar::pictureInserted, this, [this](const QString &path) { ListBox3 << path; });
    // Each loaded page is reported to EditorDocument. When an opening left m_openedBodyPending
    // set, the first loaded body becomes the stored comparison body once, so an unchanged opened
    // message closes without a question.
    connect(GeckoBrowser1, &HtmlEditorView::loadFinished, this, [this] {
        EditorDocument::pageHasDocument(this);
        if (std::exchange(m_openedBodyPending, false))
            takeBody([this](const std::optional<QByteArray> &body) { m_stored.body = body; });
    });

    // Kept in a member so another chooser can take its place; SpeedButton3Click calls it and
    // treats an empty list as a cancel.
    askFilesToAttach = [this] { return QFileDialog::getOpenFileNames(this, QStringLiteral("Select files to attach")); };
    // Starts the window with the optional rows hidden and every list empty.
    reset();
}

void TForm12::FormCreate() {
    applyTranslation();
}

void TForm12::applyTranslation() {
    setWindowTitle(L10n::str(Key::form12caption));
    BitBtn1->setText(L10n::str(Key::form12bitbtn1caption));
    SpeedButton4->setText(L10n::str(Key::form12speedbutton4caption));
    SpeedButton1->setToolTip(L10n::str(Key::form12speedbutton1hint));
    SpeedButton2->setToolTip(L10n::str(Key::form12speedbutton2hint));
    SpeedButton3->setText(L10n::str(Key::form12speedbutton3caption));
    MenuButton1->setText(L10n::str(Key::form12menubutton1caption));
    MenuItem1->setText(L10n::str(Key::form12popupmenu1menuitem1));
    MenuItem2->setText(L10n::str(Key::form12popupmenu1menuitem2));
    // The recipient lists' Remove actions take the same caption as the attachment list's Remove
    // item.
    for (QListWidget *list : {ListView2, ListView3, ListView4})
        for (QAction *a : list->actions())
            a->setText(L10n::str(Key::form12popupmenu1menuitem2));
    MenuItem4->setText(L10n::str(Key::form12popupmenu3menuitem4));
    MenuItem5->setText(L10n::str(Key::form12popupmenu3menuitem5));
    MenuItem6->setText(L10n::str(Key::form12popupmenu3menuitem6));
    SpeedButton7->setText(L10n::str(Key::form12speedbutton7caption));
    RadioButton1->setText(L10n::str(Key::form12radiobutton1caption));
    RadioButton2->setText(L10n::str(Key::form12radiobutton2caption));
    Label1->setText(L10n::str(Key::form12label1caption));
    Label2->setText(L10n::str(Key::form12label2caption));
    Label3->setText(L10n::str(Key::form12label3caption));
    Label4->setText(L10n::str(Key::form12label4caption));
    Label5->setText(L10n::str(Key::form12label5caption));
    Label6->setText(L10n::str(Key::form12label6caption));
    BitBtn3->setText(L10n::str(Key::form12bitbtn3caption));
    BitBtn4->setText(L10n::str(Key::form12bitbtn4caption));
    BitBtn5->setText(L10n::str(Key::form12bitbtn5caption));
    Panel1->applyTranslation();
}

int TForm12::mode() const {
    // The mode lives in the Send button's property, so it stays until finishStore switches it to
    // 4.
    return SpeedButton4->property("Tag").toInt();
}

int TForm12::priority() {
    return g_priority;
}

void TForm12::resetPriority() {
    g_priority = 0;
}

QString TForm12::mainConnection() const {
    return Db::mainConnectionName;
}

// Every field empty, the optional rows hidden, no priority button down (the program's value stays).
void TForm12::reset() {
    Edit1->clear();
    Edit2->clear();
    Memo1->clear();
    for (QListWidget *list : {ListView1, ListView2, ListView3, ListView4})
        list->clear();
    ListBox1.clear();
    ListBox3.clear();
    OpenDialog1Files.clear();
    m_takenOver.clear();
    SpeedButton1->setChecked(false);
    SpeedButton2->setChecked(false);
    for (QAction *a : {MenuItem4, MenuItem5, MenuItem6})
        a->setChecked(false);
    for (int row = 0; row < 3; ++row)
        showRow(row, false);
}

// Reads the recent addresses anew each time the window is shown. An unreadable file sets
// m_recentReadable to false, which stops addRecent from overwriting it with this session's
// addresses alone; a missing file counts as readable and empty.
void TForm12::FormShow() {
    ListBox2.clear();
    QFile recent(recentAddressesPath());
    if (recent.exists()) {
        if (recent.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : MessageText::splitLines(recent.readAll()))
                if (!line.isEmpty())
                    ListBox2 << QString::fromUtf8(line);
            m_recentReadable = true;
        } else {
            m_recentReadable = false;
            Prompts::error(QStringLiteral("%1: %2").arg(recent.fileName(), recent.errorString()));
        }
    } else {
        m_recentReadable = true;
    }
    Panel1->fillFontBox();
    fillAccounts();
}

// The accounts in the box, the window's own one selected: the default unless the window has one already.
void TForm12::fillAccounts() {
    try {
        m_accounts = AccountStore::readAll(mainConnection());
    } catch (const DbError &e) {
        Prompts::error(e.message());
        m_accounts.clear();
    }
    // The blocker keeps clear() and setCurrentIndex from running ComboBox4Change while m_accounts
    // and the box still disagree.
    const QSignalBlocker block(ComboBox4);
    ComboBox4->clear();
    int chosen = -1;
    for (int i = 0; i < m_accounts.size(); ++i) {
        ComboBox4->addItem(m_accounts.at(i).accountName);
        // With an account already chosen, it is matched by aa; otherwise the first default account
        // is taken. Example: accounts A, B (default) and C with no own account choose index 1.
        if (m_account.aa ? m_accounts.at(i).aa == m_account.aa : m_accounts.at(i).isDefault && chosen < 0)
            chosen = i;
    }
    // With no default and no own account, the first account is used. If the window's own account
    // is gone, chosen stays -1: the box shows nothing and m_account keeps its old value.
    if (chosen < 0 && !m_accounts.isEmpty() && !m_account.aa)
        chosen = 0;
    ComboBox4->setCurrentIndex(chosen);
    if (chosen >= 0)
        m_account = m_accounts.at(chosen);
}

void TForm12::ComboBox4Change() {
    const int index = ComboBox4->currentIndex();
    // Index -1, an empty box, leaves the account as it was.
    if (index >= 0 && index < m_accounts.size())
        m_account = m_accounts.at(index);
}

void TForm12::closeEvent(QCloseEvent *event) {
    // Every close is refused until m_closeDecided is set; closeWithoutAsking sets it and closes
    // again.
    if (!m_closeDecided) {
        event->ignore();
        // A store under way closes the window itself (Send) or leaves it open (Save). The question comes once
        // this close is over: a close from inside it would be refused.
        if (!m_storing && !m_closeAsked) {
            m_closeAsked = true;
            QMetaObject::invokeMethod(this, &TForm12::askBeforeClosing, Qt::QueuedConnection);
        }
        return;
    }
    EditorDocument::pageHasDocument(this);
    event->accept();
}

// The content compared before closing, except the body, which takeBody gives separately because an
// HTML page may give it only later.
TForm12::Content TForm12::fields() const {
    Content c;
    c.to = items(ListView2);
    c.cc = items(ListView3);
    c.bcc = items(ListView4);
    c.attachments = ListBox1;
    c.images = ListBox3;
    c.subject = Edit2->text();
    c.account = m_account.aa;
    c.priorityHigh = SpeedButton1->isChecked();
    c.priorityLow = SpeedButton2->isChecked();
    c.plain = RadioButton1->isChecked();
    return c;
}

// Calls done with the body in the chosen format: the plain text as UTF-8 at once, the HTML page's
// document through the view's callback, or no body when neither format is checked.
void TForm12::takeBody(const std::function<void(const std::optional<QByteArray> &body)> &done) {
    if (RadioButton1->isChecked())
        done(Memo1->toPlainText().toUtf8());
    else if (RadioButton2->isChecked())
        GeckoBrowser1->takeDocument(done);
    else
        done(std::nullopt);
}

// Fixes the content that a later close is compared with. It is called after opening, without a
// body, and after each store.
void TForm12::rememberStored(const std::optional<QByteArray> &body) {
    m_stored = fields();
    m_stored.body = body;
}

void TForm12::askBeforeClosing() {
    takeBody([this](const std::optional<QByteArray> &body) {
        // Cleared inside the callback, so another close can ask again after the Back answer.
        m_closeAsked = false;
        Content now = fields();
        // A body not known when the window opened (its page never loaded one) cannot have been edited.
        now.body = m_stored.body ? body : std::nullopt;
        if (now == m_stored) {
            closeWithoutAsking();
            return;
        }
        // Answer 0 saves as a draft and then closes, answer 1 discards, and any other answer
        // leaves the window open.
        const int choice =
            Prompts::choose(L10n::str(Key::form12closechangedmessagedlg),
                            {L10n::str(Key::form12closesavecaption), L10n::str(Key::form12closediscardcaption),
                             L10n::str(Key::form12closebackcaption)});
        if (choice == 0)
            store(false, true);
        else if (choice == 1)
            closeWithoutAsking();
    });
}

void TForm12::closeWithoutAsking() {
    m_closeDecided = true;
    close();
}

bool TForm12::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in the recipient field adds its text to To, as the To button does.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addTypedRecipient(ListView2);
            return true;
        }
        if (key == Qt::Key_Escape && LB->isVisible()) {
            LB->hide();
            return true;
        }
        // Down moves the focus into the visible suggestions, so the arrow keys choose among them.
        if (key == Qt::Key_Down && LB->isVisible()) {
            LB->setFocus();
            return true;
        }
    }
    if (watched == LB && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            takeSuggestion();
            return true;
        }
        if (key == Qt::Key_Escape) {
            LB->hide();
            Edit1->setFocus();
            return true;
        }
    }
    // A viewport resize flows lists of two or more items again at the new width; lists of fewer
    // items are left as they are.
    if (event->type() == QEvent::Resize) {
        for (AddressList *list : {ListView1, ListView2, ListView3, ListView4})
            if (watched == list->viewport() && list->count() >= 2)
                ArrangeAddressItems(list, int(LayoutReason::Removed));
    }
    return QWidget::eventFilter(watched, event);
}

// ---- recipients ----

void TForm12::addRecent(const QString &text) {
    // Nothing is written when the file could not be read when the window was shown, nor when the
    // list would not change.
    if (text.isEmpty() || !m_recentReadable)
        return;
    const QStringList after = MessageText::recentAfterUse(ListBox2, text);
    if (after == ListBox2)
        return;
    QByteArray bytes;
    for (const QString &line : after)
        bytes += line.toUtf8() + "\r\n";
    QString error;
    if (!writeFile(recentAddressesPath(), bytes, &error)) {
        Prompts::error(error);
        return;
    }
    // The list in memory changes only once the file has been written, so the two stay alike.
    ListBox2 = after;
}

void TForm12::addTypedRecipient(AddressList *list) {
    // The cleaned text joins the recent addresses before it is added to the chosen list.
    addRecent(MessageText::cleanRecipient(Edit1->text()));
    addRecipientTo(list, Edit1->text());
}

void TForm12::addRecipientTo(AddressList *list, const QString &text) {
    Edit1->setText(MessageText::cleanRecipient(text));
    AddRecipient(list);
    // Adding to CC or BCC checks that row's menu item, whose toggle shows the hidden row.
    if (list == ListView3 && list->count() && !MenuItem4->isChecked())
        MenuItem4->setChecked(true);
    if (list == ListView4 && list->count() && !MenuItem5->isChecked())
        MenuItem5->setChecked(true);
}

void TForm12::AddRecipient(AddressList *list) {
    const QString text = MessageText::cleanRecipient(Edit1->text());
    if (text.isEmpty()) {
        Prompts::message(QStringLiteral("Type in the field \"Recipient:\" an e-mail address first."));
        return;
    }
    auto *item = new QListWidgetItem(text, list);
    // The item's width is its text plus 10 pixels of padding; ArrangeAddressItems flows the items
    // by these widths.
    item->setSizeHint(QSize(list->fontMetrics().horizontalAdvance(text) + 10, list->fontMetrics().height() + 4));
    ArrangeAddressItems(list, int(LayoutReason::Added));
    Edit1->clear();
    LB->hide();
    Edit1->setFocus();
}

void TForm12::removeRecipients(AddressList *list) {
    // Deleting the items also removes them from the list. Emptying CC or BCC unchecks its menu
    // item, which hides the row again.
    qDeleteAll(list->selectedItems());
    ArrangeAddressItems(list, int(LayoutReason::Removed));
    if (list->count() == 0 && list == ListView3)
        MenuItem4->setChecked(false);
    if (list->count() == 0 && list == ListView4)
        MenuItem5->setChecked(false);
}

void TForm12::ArrangeAddressItems(AddressList *list, int reason) {
    QList<int> widths;
    // The row height falls back to the font when the list is empty; otherwise it is taken from the
    // last item's size hint.
    int height = list->fontMetrics().height() + 4;
    for (int i = 0; i < list->count(); ++i) {
        widths << list->item(i)->sizeHint().width();
        height = list->item(i)->sizeHint().height();
    }
    const QList<QRect> places = MessageText::arrangeAddressItems(widths, height, list->viewport()->width());
    // The view's own layout again first: the area it scrolls only grows with each item moved, so items first
    // placed while the list was narrow would leave it a scroll bar over nothing.
    list->doItemsLayout();
    for (int i = 0; i < places.size(); ++i)
        list->setPositionForIndex(places.at(i).topLeft(), list->model()->index(i, 0));
    const int listHeight = MessageText::listHeight(places, LayoutReason(reason));
    // The list is never shorter than one row plus 6 pixels and its frames: with items 20 pixels
    // high and a 1-pixel frame it is at least 28 pixels tall.
    list->setFixedHeight(std::max(listHeight, height + 6) + 2 * list->frameWidth());
}

void TForm12::updateSuggestions() {
    LB->clear();
    const QStringList found = MessageText::suggestions(ListBox2, Edit1->text());
    if (found.isEmpty()) {
        LB->hide();
        return;
    }
    LB->addItems(found);
    LB->setCurrentRow(0);
    const QPoint below = Edit1->mapTo(this, QPoint(0, Edit1->height()));
    // 15 pixels per suggestion plus both frames: three suggestions with a 1-pixel frame make a
    // 47-pixel list placed right under Edit1 and as wide as it.
    LB->setGeometry(below.x(), below.y(), Edit1->width(), 15 * int(found.size()) + 2 * LB->frameWidth());
    // raise puts the list above the widgets it overlaps in this window.
    LB->raise();
    LB->show();
}

void TForm12::takeSuggestion() {
    if (QListWidgetItem *item = LB->currentItem())
        Edit1->setText(item->text());
    LB->hide();
    Edit1->setFocus();
}

void TForm12::BitBtn1Click() {
    if (!startupWindow(Form9))
        return;
    // Form9 is borrowed: its GroupBox2 is shown for the choice and hidden again, and the contacts
    // are closed again, whatever the answer.
    Form9->GroupBox2->show();
    Form9->openContacts();
    // Only result 1 takes a choice; a blank address is reported instead of being filled in as
    // "name <>".
    if (Form9->exec() == 1) {
        const QString address = Form9->chosenEmail().trimmed();
        if (address.isEmpty())
            Prompts::message(L10n::str(Key::form12bitbtn1clickshowmessage));
        else
            Edit1->setText(MessageText::cleanRecipient(Form9->EPAFES.text(QStringLiteral("ONOMA")) +
                                                       QStringLiteral(" <") + address + QLatin1Char('>')));
    }
    Form9->closeContacts();
    Form9->GroupBox2->hide();
}

void TForm12::showRow(int row, bool shown) {
    // Row 0 is CC, row 1 is BCC and any other value the attachments; the label and the list are
    // shown or hidden together.
    QWidget *label = row == 0 ? static_cast<QWidget *>(Label5) : row == 1 ? Label6 : Label11;
    QWidget *list = row == 0 ? static_cast<QWidget *>(ListView3) : row == 1 ? ListView4 : ListView1;
    label->setVisible(shown);
    list->setVisible(shown);
}

// ---- attachments ----

void TForm12::SpeedButton3Click() {
    // An empty choice, a cancelled dialog, keeps the attachments as they are.
    const QStringList chosen = askFilesToAttach ? askFilesToAttach() : QStringList();
    if (chosen.isEmpty())
        return;
    OpenDialog1Files = chosen;
    FillAttachmentList();
}

void TForm12::FillAttachmentList() {
    if (!MenuItem6->isChecked())
        MenuItem6->setChecked(true);
    // ListBox1 gets each full path in the same row order as ListView1's names; MenuItem1Click and
    // MenuItem2Click find a row's path by this order.
    for (const QString &path : std::as_const(OpenDialog1Files)) {
        const QString name = QFileInfo(path).fileName();
        auto *item = new QListWidgetItem(fileIcon(path), name, ListView1);
        item->setSizeHint(
            QSize(ListView1->fontMetrics().horizontalAdvance(name) + 30, ListView1->fontMetrics().height() + 6));
        ListBox1 << path;
    }
    ArrangeAddressItems(ListView1, int(LayoutReason::AttachmentsAdded));
}

void TForm12::MenuItem1Click() {
    const QList<QListWidgetItem *> selected = ListView1->selectedItems();
    // The last selected item, or the current one when nothing is selected.
    QListWidgetItem *item = selected.isEmpty() ? ListView1->currentItem() : selected.last();
    if (!item)
        return;
    const QString path = ListBox1.value(ListView1->row(item));
    // Only a taken-over attachment whose path matches is read from its source row; inline images
    // never match here.
    for (const TakenOverFile &file : std::as_const(m_takenOver)) {
        if (file.path != path || file.isInline)
            continue;
        // A taken-over file is opened as its source row holds it, not as the preview last wrote that name.
        try {
            const std::optional<QByteArray> content =
                StoredMail::fileContent(mainConnection(), file.sourceMsgaa, false, file.storedName, file.occurrence);
            if (!content) {
                Prompts::error(QStringLiteral("The file %1 is no longer stored").arg(file.storedName));
                return;
            }
            // The content is written anew under a scratch name in attachments/tmp, and that copy
            // is opened.
            const QString folder = PreviewFiles::attachmentsFolder() + QStringLiteral("/tmp");
            QDir().mkpath(folder);
            const QString opened = SafeFileName::join(folder, PreviewFiles::scratchName(file.storedName, {}, {}));
            QString error;
            // An empty joined path means the stored name gives no usable file name.
            if (opened.isEmpty() || !PreviewFiles::writeNewFile(opened, *content, &error)) {
                Prompts::error(error.isEmpty() ? QStringLiteral("%1: not a file name").arg(file.storedName) : error);
                return;
            }
            Shell::openFile(opened);
        } catch (const DbError &e) {
            Prompts::error(e.message());
        }
        return;
    }
    Shell::openFile(path);
}

void TForm12::MenuItem2Click() {
    QList<int> rows;
    for (QListWidgetItem *item : ListView1->selectedItems())
        rows << ListView1->row(item);
    // Rows are taken from the highest down, so each removal leaves the rows still to go where they
    // were. Example: with rows 1 and 3 selected, 3 goes first, then 1.
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows) {
        const QString path = ListBox1.takeAt(row);
        delete ListView1->takeItem(row);
        // The file stops being taken over too, so finishStore no longer passes it from the source
        // message.
        m_takenOver.removeIf([&path](const TakenOverFile &f) { return f.path == path && !f.isInline; });
    }
    ArrangeAddressItems(ListView1, int(LayoutReason::Removed));
    if (ListView1->count() == 0)
        MenuItem6->setChecked(false);
}

// ---- body formats ----

void TForm12::showBrowser() {
    Memo1->hide();
    Panel1->show();
    GeckoBrowser1->show();
    GeckoBrowser1->setFocus();
}

void TForm12::showMemo() {
    GeckoBrowser1->hide();
    Panel1->hide();
    Memo1->show();
    Memo1->setFocus();
}

void TForm12::RadioButton2Change() {
    // Tag 1 means the caller has prepared the page itself and this change must do nothing.
    if (RadioButton2Tag == 1)
        return;
    QString error;
    // Tag 2 means preparePlainBody has just written the text document, so it is used as it stands
    // and the tag returns to 0; otherwise the memo's text is written there first.
    if (RadioButton2Tag == 2) {
        RadioButton2Tag = 0;
    } else if (!writeFile(EditorDocument::textDocumentPath(), Memo1->toPlainText().toUtf8(), &error)) {
        Prompts::error(error);
        return;
    }
    QByteArray text;
    // The text goes from the text document into an HTML document, which the page view then loads.
    if (!readFile(EditorDocument::textDocumentPath(), &text, &error) ||
        !writeFile(EditorDocument::documentPath(), MessageText::textToHtmlDocument(text), &error)) {
        Prompts::error(error);
        return;
    }
    GeckoBrowser1->loadEditorPage();
    showBrowser();
}

void TForm12::RadioButton1Change() {
    if (!Prompts::question(L10n::str(Key::form12radiobutton1changemessagedlg)
                               .replace(QLatin1String("\\r\\n"), QLatin1String("\r\n")))) {
        // Switching to plain text is asked first; a refusal checks HTML again while m_switching
        // keeps its handler from converting anything.
        const QScopedValueRollback<bool> guard(m_switching, true);
        RadioButton2->setChecked(true);
        return;
    }
    QFile::remove(EditorDocument::textDocumentPath());
    GeckoBrowser1->saveDocument(
        [this](bool ok, const QByteArray &stored, const QString &error) {
            if (!ok) {
                Prompts::error(error);
                return;
            }
            // The saved page becomes plain text, written as the text document before it is shown
            // in the memo.
            const QString text = MessageText::htmlToPlainText(stored);
            QString writeError;
            if (!writeFile(EditorDocument::textDocumentPath(), text.toUtf8(), &writeError)) {
                Prompts::error(writeError);
                return;
            }
            Memo1->setPlainText(text);
            showMemo();
        },
        EditorDocument::textDocumentPath());
}

// ---- opening ----

TForm12 *TForm12::OpenMessageEditor(int mode, const QString &address, const MessageSource *source) {
    // Every mode but 0 needs a source message with a row number; without one no window is made.
    if (mode != 0 && (!source || !source->msgaa))
        return nullptr;
    auto *window = new TForm12();
    // The window deletes itself when it closes, so the returned pointer is not valid after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    runCreationHandler(*window);
    window->setObjectName(QStringLiteral("mailform") + QString::number(nextWindowNumber()));
    window->show();
    // FormShow reads the recent addresses and the accounts before reset and the opening fill the
    // fields.
    window->FormShow();
    window->reset();
    window->SpeedButton4->setProperty("Tag", mode);
    if (mode == 0)
        window->openNew(address);
    else
        window->openOn(mode, *source);
    window->rememberStored(std::nullopt); // the body follows once the page has shown it
    return window;
}

void TForm12::openNew(const QString &address) {
    setWindowTitle(QStringLiteral("Melvaro - New e-mail message"));
    // The folder work runs when EditorDocument gives this window its turn, which may be after
    // openNew has returned.
    EditorDocument::takeTurn(this, [this] {
        EditorDocument::emptyFolder();
        QString error;
        if (!EditorDocument::writeBlank(&error))
            Prompts::error(error);
        // Tag 1 keeps RadioButton2Change, fired by checking HTML, from converting the memo; the
        // blank page is loaded directly instead.
        RadioButton2Tag = 1;
        RadioButton2->setChecked(true);
        RadioButton2Tag = 0;
        GeckoBrowser1->loadEditorPage();
        showBrowser();
        Edit1->setFocus();
    });
    Edit1->setFocus();
    // A given address goes to To only when it is not empty once cleaned.
    if (!MessageText::cleanRecipient(address).isEmpty())
        addRecipientTo(ListView2, address);
}

void TForm12::openOn(int mode, const MessageSource &source) {
    Label7->setText(QString::number(source.msgaa));
    m_sourceFolder = QDir::cleanPath(source.scratchFolder);
    Edit2->setText(MessageText::editorSubject(source.subject, mode));
    // Modes 1 and 2 keep the source's message id as the id being answered; mode 4 keeps the stored
    // row's folder, message id and in-reply-to.
    if (mode == 1 || mode == 2)
        Label9->setText(source.messageId);
    if (mode == 4) {
        Label8->setText(source.folder);
        Label9->setText(source.messageId);
        Label10->setText(source.inReplyTo);
    }
    setWindowTitle(QStringLiteral("Melvaro - ") + Edit2->text());

    // The window's own account: the source's for a reply to all and a stored message, when it still exists.
    // The own address that a reply to all skips: the source account's, none when that account is gone.
    QString own;
    if (mode == 2 || mode == 4) {
        for (const MailAccount &a : std::as_const(m_accounts))
            if (a.aa == source.accountAa) {
                m_account = a;
                own = a.email;
            }
        // The box is filled again so that it selects the account just set.
        fillAccounts();
    }

    EditorDocument::takeTurn(this, [this, mode, source] {
        EditorDocument::emptyFolder();
        QString error;
        if (!copyShownMessage(source.scratchFolder, EditorDocument::folderPath(), &error))
            Prompts::error(QStringLiteral("The message could not be copied into the editor: ") + error);
        // The HTML page wins over the text document; with neither, the page is only reported to
        // EditorDocument.
        if (QFile::exists(EditorDocument::documentPath()))
            prepareHtmlBody(mode, source);
        else if (QFile::exists(EditorDocument::textDocumentPath()))
            preparePlainBody(mode, source);
        else
            EditorDocument::pageHasDocument(this);
    });

    // Modes 1 and 2 address the source's sender; modes 2 and 4 also copy the other recipients.
    if (mode == 1 || mode == 2)
        addRecipientTo(ListView2, source.sender);
    if (mode == 2 || mode == 4) {
        // A stored message keeps every recipient, its own address too.
        if (mode == 4)
            own.clear();
        for (const QString &line : MessageText::otherRecipients(source.to, own))
            addRecipientTo(ListView2, line);
        for (const QString &line : MessageText::otherRecipients(source.cc, own))
            addRecipientTo(ListView3, line);
        for (const QString &line : MessageText::otherRecipients(source.bcc, own))
            addRecipientTo(ListView4, line);
    }

    QHash<QString, int> occurrences;
    OpenDialog1Files.clear();
    for (const MessageSource::File &file : source.files) {
        // Counts files by kind and name, so two attachments both named "a.pdf" get occurrences 0
        // and 1, and each is later read from its own stored copy.
        const int occurrence = occurrences[QString::number(file.isInline) + file.storedName]++;
        // Inline images are always taken over, attachments only in modes 3 and 4; any other file
        // is skipped.
        if (file.isInline)
            ListBox3 << file.scratchPath;
        else if (mode == 3 || mode == 4)
            OpenDialog1Files << file.scratchPath;
        else
            continue;
        m_takenOver.append({file.scratchPath, source.msgaa, file.storedName, occurrence, file.isInline});
    }
    if (!OpenDialog1Files.isEmpty())
        FillAttachmentList();
    if (GeckoBrowser1->isVisible())
        GeckoBrowser1->setFocus();
    else
        Memo1->setFocus();
}

void TForm12::prepareHtmlBody(int mode, const MessageSource &source) {
    QByteArray document;
    QString error;
    if (!readFile(EditorDocument::documentPath(), &document, &error)) {
        Prompts::error(error);
        EditorDocument::pageHasDocument(this);
        return;
    }
    // The editor script is added in every mode; the source's quoted header is added in every mode
    // but 4, the stored message.
    document = MessageText::withEditorScript(document);
    if (mode != 4)
        document = MessageText::withQuotedHeader(document, {source.sender, source.to, source.sent, source.subject},
                                                 source.charset);
    if (!writeFile(EditorDocument::documentPath(), document, &error)) {
        Prompts::error(error);
        EditorDocument::pageHasDocument(this);
        return;
    }
    // Tag 1 keeps the check from converting the memo: the page just written is loaded directly.
    RadioButton2Tag = 1;
    RadioButton2->setChecked(true);
    RadioButton2Tag = 0;
    GeckoBrowser1->loadEditorPage();
    showBrowser();
}

void TForm12::preparePlainBody(int mode, const MessageSource &source) {
    QByteArray page;
    QString error;
    const MessageText::QuotedHeader header{source.sender, source.to, source.sent, source.subject};
    // The text document is rewritten as a reply, with the quoted header in every mode but 4.
    if (!readFile(EditorDocument::textDocumentPath(), &page, &error) ||
        !writeFile(EditorDocument::textDocumentPath(), MessageText::plainReply(page, mode == 4 ? nullptr : &header),
                   &error)) {
        Prompts::error(error);
        EditorDocument::pageHasDocument(this);
        return;
    }
    // Tag 2 tells RadioButton2Change to take the text document as written. When HTML is already
    // checked no toggle fires, so the change is called directly.
    RadioButton2Tag = 2;
    if (RadioButton2->isChecked())
        RadioButton2Change();
    else
        RadioButton2->setChecked(true);
}

// ---- storing ----

QString TForm12::folderName(bool send) const {
    // Send stores into Outgoing and Save into Drafts.
    return MailFolders::fixedName(send ? MailFolders::Outgoing : MailFolders::Drafts);
}

void TForm12::setStoring(bool storing) {
    // Send and Save are disabled while a store is under way, and store also returns at once while
    // m_storing is set.
    m_storing = storing;
    SpeedButton4->setEnabled(!storing);
    SpeedButton7->setEnabled(!storing);
}

void TForm12::SpeedButton4Click() {
    store(true);
}

void TForm12::SpeedButton7Click() {
    store(false);
}

void TForm12::store(bool send, bool thenClose) {
    if (m_storing)
        return;
    // Sending needs at least one To recipient; an empty subject only asks for confirmation.
    if (send && ListView2->count() == 0) {
        Prompts::message(L10n::str(Key::form12speedbutton4clickshowmessage));
        return;
    }
    if (send && Edit2->text().isEmpty() && !Prompts::question(L10n::str(Key::form12speedbutton4clickmessagedlg)))
        return;
    // Text typed in the recipient field but never added is not kept.
    Edit1->clear();
    MainWindowInterface *main = mainWindow();
    if (send && main)
        main->setStatusText(QStringLiteral("Preparing the message to send.."));
    if (main)
        main->setStatusText(send ? QStringLiteral("Saving the message to the Outgoing folder")
                                 : QStringLiteral("Saving the message to the Drafts folder"));
    // Plain text is written to the text document and stored at once; the same text serves as the
    // stored body and as the shown one.
    if (RadioButton1->isChecked()) {
        QString error;
        const QByteArray text = Memo1->toPlainText().toUtf8();
        if (!writeFile(EditorDocument::textDocumentPath(), text, &error)) {
            Prompts::error(error);
            return;
        }
        finishStore(send, thenClose, WrittenMessage::Body::Plain, text, text);
        return;
    }
    // With neither format checked, the message is stored without a body.
    if (!RadioButton2->isChecked()) {
        finishStore(send, thenClose, WrittenMessage::Body::None, {}, {});
        return;
    }
    // The HTML path waits for the page's save, so storing stays on until the callback ends it, on
    // every path.
    setStoring(true);
    GeckoBrowser1->saveDocument([this, send, thenClose](bool ok, const QByteArray &stored, const QString &error) {
        if (!ok) {
            setStoring(false);
            Prompts::error(error);
            return;
        }
        QStringList images = ListBox3;
        // Image references in the saved page are reduced to bare names. images may change in the
        // call, and it replaces ListBox3 only once the document has been written.
        const QByteArray document = MessageText::withBareImageNames(stored, &images);
        QString writeError;
        if (!writeFile(EditorDocument::documentPath(), document, &writeError)) {
            setStoring(false);
            Prompts::error(writeError);
            return;
        }
        ListBox3 = images;
        finishStore(send, thenClose, WrittenMessage::Body::Html, document, stored);
    });
}

void TForm12::finishStore(bool send, bool thenClose, WrittenMessage::Body body, const QByteArray &bytes,
                          const QByteArray &shown) {
    const int m = mode();
    WrittenMessage message;
    // Mode 4 updates the stored row, so its row number, message id and in-reply-to go along; modes
    // 1 and 2 answer the source's message id.
    if (m == 4) {
        message.storedMsgaa = Label7->text().toLongLong();
        message.storedMessageId = Label9->text();
        message.inReplyTo = Label10->text();
    } else if (m == 1 || m == 2) {
        message.inReplyTo = Label9->text();
    }
    message.account = m_account;
    message.to = items(ListView2);
    message.cc = items(ListView3);
    message.bcc = items(ListView4);
    message.subject = Edit2->text();
    message.priority = g_priority;
    message.body = body;
    message.bodyBytes = bytes;
    message.attachmentPaths = ListBox1;
    message.inlinePaths = ListBox3;
    // Only taken-over files still in the source's scratch folder are passed: inline ones directly
    // in it, attachments in its attachments sub-folder.
    for (const TakenOverFile &file : std::as_const(m_takenOver)) {
        if (lies(file.path, file.isInline ? m_sourceFolder : m_sourceFolder + QStringLiteral("/attachments")))
            message.takenOver << file;
    }
    message.folder = folderName(send);
    message.when = QDateTime::currentDateTime();

    MainWindowInterface *main = mainWindow();
    if (main && (!ListBox1.isEmpty() || !ListBox3.isEmpty()))
        main->setStatusText(QStringLiteral("Saving attachments.."));
    StoredResult result;
    // Either error ends the store with the window unchanged: Send and Save come back and the
    // status is cleared.
    try {
        result = MessageStore::store(mainConnection(), message);
    } catch (const StoreError &e) {
        setStoring(false);
        if (main)
            main->setStatusText(QString());
        Prompts::error(e.message());
        return;
    } catch (const DbError &e) {
        setStoring(false);
        if (main)
            main->setStatusText(QString());
        Prompts::error(e.message());
        return;
    }
    // From now on the window edits the stored row: a second Save updates it, Send moves it to Outgoing.
    SpeedButton4->setProperty("Tag", 4);
    Label7->setText(QString::number(result.msgaa));
    Label8->setText(message.folder);
    Label9->setText(result.messageId);
    Label10->setText(message.inReplyTo);
    // Taken-over files are replaced by the stored ones whose path was passed, so the next Open
    // reads them as the store returned them.
    QList<TakenOverFile> kept;
    for (const TakenOverFile &file : std::as_const(result.files))
        if (std::any_of(message.takenOver.cbegin(), message.takenOver.cend(),
                        [&file](const TakenOverFile &t) { return t.path == file.path; }))
            kept << file;
    m_takenOver = kept;

    if (send && main)
        main->setStatusText(QStringLiteral("Message saved to OUTGOING folder."));
    // The main window's list shows the folder stored into: it is read again, on its first message.
    if (main && MailFolders::sameName(main->chosenMailFolder(), message.folder)) {
        main->ReloadMessageList();
        main->SelectFirstMessage();
    }
    // Save confirms with a message; Send does not.
    if (!send)
        Prompts::message(L10n::str(Key::form12speedbutton7clickshowmessage));
    if (main)
        main->RefreshFolderUnreadCounts();
    setStoring(false);
    // The body as the page gave it, before image names were bared, is what a later close compares
    // with.
    rememberStored(body == WrittenMessage::Body::None ? std::nullopt : std::optional<QByteArray>(shown));
    // The row is complete: the sending run of the window's account starts, or a waiting one resumes; a run
    // under way read its queue when it began, so the next run sends this one.
    if (send && main)
        (void)main->SendMail(message.account.aa);
    // After Send, and after a save chosen while closing, the window closes without asking again.
    if (send || thenClose)
        closeWithoutAsking();
}
