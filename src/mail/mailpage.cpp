/*
 * Builds the e-mail page. The folder tree and the hidden attachment list sit on the left; the
 * command buttons, the message list and the preview under it sit on the right, joined by two
 * splitters. The constructor runs the build functions before laying widgets out, since the layout
 * places labels that buildPreview creates. The message list fetches its next page when scrolled to
 * the end, and it reports fetch failures from a deferred call. applyTranslation sets every caption
 * from the string table, the fixed folders' names included.
 */
#include "mail/mailpage.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "data/maindata.h"
#include "mail/foldertree.h"
#include "mail/mailfolders.h"
#include "mail/messagelistmodel.h"
#include "mail/messagelistview.h"
#include "mail/messageview.h"
#include "mail/previewpage.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Appends an action with the caption and the object name, and returns it for the caller to keep
// and connect; applyTranslation sets each caption given here again.
QAction *addItem(QMenu *menu, const char *name, const QString &caption) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

// Creates a label owned by the parent, with the object name and optional text.
QLabel *label(QWidget *parent, const char *name, const QString &text = QString()) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Received senders and subjects are text, never markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

MailPage::MailPage(QWidget *parent)
    : QWidget(parent), TreeView1(new QTreeWidget(this)), PopupMenu8(new QMenu(this)), ListView1(new QTreeWidget(this)),
      GradButton21(new GradButton(QStringLiteral("Check/Send mail"), this)), GradButton20(new GradButton(QString(), this)),
      SpeedButton5(new QToolButton(this)), SpeedButton6(new QToolButton(this)),
      VirtualStringTree1(new MessageListView(this)), messages(new MessageListModel(this)), PopupMenu7(new QMenu(this)),
      PopupMenu12(new QMenu(this)), ComboBox1(new QComboBox(this)), GeckoBrowser1(new MessageView(this)),
      Timer1(new QTimer(this)), Timer3(new QTimer(this)) {
    setObjectName(QStringLiteral("TabSheet_Email"));
    GradButton21->setObjectName(QStringLiteral("GradButton21"));
    GradButton20->setObjectName(QStringLiteral("GradButton20"));
    // GradButton20 is the narrow part with the drop-down mark beside Check/Send mail, and both
    // buttons start disabled.
    GradButton20->setDropDownMark(true);
    GradButton20->setFixedWidth(20);
    for (GradButton *b : {GradButton21, GradButton20}) {
        b->setBaseColor(QColor(0, 96, 170));
        b->setCaptionColor(Qt::white);
        b->setEnabled(false);
    }
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Both timers fire once per start: Timer1 after 3 s and Timer3 after 300 ms.
    Timer1->setSingleShot(true);
    Timer1->setInterval(3000);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setSingleShot(true);
    Timer3->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &MailPage::Timer1Timer);
    connect(Timer3, &QTimer::timeout, this, &MailPage::Timer3Timer);

    // The build functions run before the layout: Label16, Label2, Label17 and Label26, placed
    // below, are created by buildPreview and are null until then.
    buildFolderTree();
    buildMessageList();
    buildPreview();
    buildCommands();
    buildSearch();

    // The left pane stacks the folder tree over the attachment list without margins.
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The folder tree gets three parts of the left pane's height to the attachment list's one
    // while that list is shown.
    leftLayout->addWidget(TreeView1, 3);
    leftLayout->addWidget(ListView1, 1);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(2);
    // The tool row holds these buttons in order, with EditButton1 pushed to the right end by the
    // stretch.
    for (QToolButton *b : {SpeedButton3, SpeedButton4, SpeedButton7, SpeedButton8, SpeedButton9, SpeedButton5,
                           SpeedButton6})
        tools->addWidget(b);
    tools->addStretch();
    tools->addWidget(EditButton1);

    auto *previewHead = new QGridLayout;
    previewHead->addWidget(Label16, 0, 0);
    previewHead->addWidget(Label2, 0, 1);
    // Row 0 holds the From caption, the sender and the hidden charset choice at the right; row 1
    // holds the Subject caption and the subject across the last two columns.
    previewHead->addWidget(ComboBox1, 0, 2, Qt::AlignRight);
    previewHead->addWidget(Label17, 1, 0);
    previewHead->addWidget(Label26, 1, 1, 1, 2);
    // Only the value column widens with the page.
    previewHead->setColumnStretch(1, 1);
    auto *preview = new QWidget(this);
    preview->setObjectName(QStringLiteral("Panel3"));
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 4, 0, 0);
    previewLayout->addLayout(previewHead);
    previewLayout->addWidget(GeckoBrowser1, 1);

    auto *listAndPreview = new QSplitter(Qt::Vertical, this);
    listAndPreview->setObjectName(QStringLiteral("Splitter2"));
    listAndPreview->addWidget(VirtualStringTree1);
    listAndPreview->addWidget(preview);
    // On a resize, the list and the preview share the change two to three; the start sizes below
    // give the preview 600 of every 1000 pixels.
    listAndPreview->setStretchFactor(0, 2);
    listAndPreview->setStretchFactor(1, 3);
    listAndPreview->setSizes({400, 600}); // the browser asks for no height of its own
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(tools);
    rightLayout->addWidget(listAndPreview, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(GradButton21);
    buttons->addWidget(GradButton20);
    buttons->addStretch();
    // The outer splitter divides the folder side from the list side, under the row of Check/Send
    // mail buttons.
    auto *splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Extra width goes to the right pane; the left keeps the default stretch of 0.
    splitter->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);
    // Label36 and Label37 are placed in no layout here and stay hidden.
    Label36->hide();
    Label37->hide();
}

// Sets up the folder tree with its menu, and the attachment list under it, and connects their
// signals to the page's handlers.
void MailPage::buildFolderTree() {
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // A right click emits customContextMenuRequested instead of showing a default menu, and
    // TreeView1ContextPopup opens PopupMenu8 at that point.
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu8->setObjectName(QStringLiteral("PopupMenu8"));
    MenuItem35 = addItem(PopupMenu8, "MenuItem35", QStringLiteral("Create folder"));
    MenuItem38 = addItem(PopupMenu8, "MenuItem38", QStringLiteral("Rename"));
    MenuItem36 = addItem(PopupMenu8, "MenuItem36", QStringLiteral("Delete"));
    MenuItem37 = addItem(PopupMenu8, "MenuItem37", QStringLiteral("Empty Trash"));
    // Any change of the current node, by click, key or setCurrentItem, lists that folder through
    // TreeView1Change.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &MailPage::TreeView1Change);
    connect(TreeView1, &QWidget::customContextMenuRequested, this, &MailPage::TreeView1ContextPopup);
    connect(PopupMenu8, &QMenu::aboutToShow, this, &MailPage::PopupMenu8Popup);
    connect(MenuItem35, &QAction::triggered, this, &MailPage::MenuItem35Click);
    connect(MenuItem38, &QAction::triggered, this, &MailPage::MenuItem38Click);
    connect(MenuItem36, &QAction::triggered, this, &MailPage::MenuItem36Click);
    connect(MenuItem37, &QAction::triggered, this, &MailPage::MenuItem37Click);

    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Attachments")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->hide();
}

// Sets up the message list view on the model: its columns, the message and column menus, Previous
// and Next, and the signals between the list and the page.
void MailPage::buildMessageList() {
    VirtualStringTree1->setObjectName(QStringLiteral("VirtualStringTree1"));
    // The view shows the MessageListModel rows, and the header starts sorted by date, newest
    // first.
    VirtualStringTree1->setModel(messages);
    VirtualStringTree1->setRootIsDecorated(false);
    VirtualStringTree1->setUniformRowHeights(true);
    VirtualStringTree1->setAllColumnsShowFocus(true);
    VirtualStringTree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VirtualStringTree1->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree1->setIconSize(QSize(14, 14));
    QHeaderView *header = VirtualStringTree1->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(MessageQuery::DateTime, Qt::DescendingOrder);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Holds one start width per column, in column order. The array size must stay
    // MessageListColumns, and Key, Account and Read are then hidden.
    const int widths[MessageListColumns] = {74, 200, 290, 200, 90, 120, 20, 60, 20};
    for (int column = 0; column < MessageListColumns; ++column)
        header->resizeSection(column, widths[column]);
    VirtualStringTree1->setColumnHidden(MessageQuery::Key, true);
    VirtualStringTree1->setColumnHidden(MessageQuery::Account, true);
    VirtualStringTree1->setColumnHidden(MessageQuery::Read, true);

    PopupMenu7->setObjectName(QStringLiteral("PopupMenu7"));
    MenuItem27 = addItem(PopupMenu7, "MenuItem27", QStringLiteral("Open"));
    MenuItem33 = addItem(PopupMenu7, "MenuItem33", QStringLiteral("Mark as unread"));
    PopupMenu7->addSeparator();
    MenuItem28 = addItem(PopupMenu7, "MenuItem28", QStringLiteral("Reply"));
    MenuItem29 = addItem(PopupMenu7, "MenuItem29", QStringLiteral("Reply to all"));
    MenuItem30 = addItem(PopupMenu7, "MenuItem30", QStringLiteral("Forward"));
    PopupMenu7->addSeparator();
    MenuItem31 = addItem(PopupMenu7, "MenuItem31", QStringLiteral("Move to folder"));
    MenuItem46 = addItem(PopupMenu7, "MenuItem46", QStringLiteral("Print"));
    PopupMenu7->addSeparator();
    MenuItem32 = addItem(PopupMenu7, "MenuItem32", QStringLiteral("Delete"));
    connect(MenuItem31, &QAction::triggered, this, &MailPage::MenuItem31Click);

    PopupMenu12->setObjectName(QStringLiteral("PopupMenu12"));
    // Each pair names a column-choice action and the column it shows. The items array must list
    // the member pointers in the same order, since index i fills *items[i].
    const QList<std::pair<const char *, int>> choices{{"MenuItem63", MessageQuery::From},
                                                      {"MenuItem64", MessageQuery::Subject},
                                                      {"MenuItem65", MessageQuery::Account},
                                                      {"MenuItem66", MessageQuery::Size},
                                                      {"MenuItem67", MessageQuery::DateTime},
                                                      {"MenuItem68", MessageQuery::Priority},
                                                      {"MenuItem69", MessageQuery::Files}};
    QAction **items[] = {&MenuItem63, &MenuItem64, &MenuItem65, &MenuItem66, &MenuItem67, &MenuItem68, &MenuItem69};
    for (int i = 0; i < int(choices.size()); ++i) {
        QAction *item = addItem(PopupMenu12, choices[i].first, QString());
        *items[i] = item;
        item->setCheckable(true);
        // The check mark is set before toggled is connected, so setting it shows or hides nothing.
        // Account starts hidden, so MenuItem65 starts unchecked.
        item->setChecked(!VirtualStringTree1->isColumnHidden(choices[i].second));
        const int column = choices[i].second;
        connect(item, &QAction::toggled, this, [this, column](bool on) { VirtualStringTree1->setColumnHidden(column, !on); });
    }

    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton5->setIcon(Pictures::icon(QStringLiteral("mail_previous")));
    SpeedButton6->setIcon(Pictures::icon(QStringLiteral("mail_next")));
    // Previous and Next show only their 16-pixel icons, with frames raised on hover.
    for (QToolButton *b : {SpeedButton5, SpeedButton6}) {
        b->setAutoRaise(true);
        b->setIconSize(QSize(16, 16));
    }
    connect(SpeedButton5, &QToolButton::clicked, this, &MailPage::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &MailPage::SpeedButton6Click);

    // The next page is read when the list is scrolled to its end.
    QScrollBar *bar = VirtualStringTree1->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // The value > 0 test keeps a list that fits without scrolling, whose maximum is 0, from
        // fetching on each change; with a maximum of 500, a value of 500 asks for the next page.
        if (value == bar->maximum() && value > 0)
            messages->fetchNextPage();
    });
    // A header click goes to VirtualStringTree1HeaderClick, and a right click on the header opens
    // the column choices.
    connect(header, &QHeaderView::sectionClicked, this, &MailPage::VirtualStringTree1HeaderClick);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint &position) { PopupMenu12->popup(header->mapToGlobal(position)); });
    // The view's own mouse, key and double-click signals reach the page's handlers.
    connect(VirtualStringTree1, &MessageListView::mouseDown, this, &MailPage::VirtualStringTree1MouseDown);
    connect(VirtualStringTree1, &MessageListView::mouseUp, this, &MailPage::VirtualStringTree1MouseUp);
    connect(VirtualStringTree1, &MessageListView::keyDown, this, &MailPage::VirtualStringTree1KeyDown);
    connect(VirtualStringTree1, &MessageListView::doubleClickedAt, this, &MailPage::VirtualStringTree1DblClick);
    // PopupMenu7 runs modally at the view's global point; afterwards, a Timer1Tag of 2 goes back
    // to 0.
    connect(VirtualStringTree1, &MessageListView::contextMenuAt, this, [this](const QPoint &position) {
        PopupMenu7->exec(position);
        // The right click that opened the menu is over.
        if (Timer1Tag == 2)
            Timer1Tag = 0;
    });
    // Moving the current row, by mouse or key, calls VirtualStringTree1FocusChanged.
    connect(VirtualStringTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MailPage::VirtualStringTree1FocusChanged);
    connect(messages, &QAbstractItemModel::rowsRemoved, this, &MailPage::VirtualStringTree1Change);
    connect(messages, &QAbstractItemModel::modelReset, this, &MailPage::VirtualStringTree1Change);
    // A failed fetch is reported through a zero-delay timer, with the message captured by value.
    connect(messages, &MessageListModel::fetchFailed, this, [this](const QString &message) {
        // Shown once the view has finished asking for the rows.
        QTimer::singleShot(0, this, [message] { Prompts::error(message); });
    });
}

// Creates the preview's From and Subject captions and value labels, the hidden Label36, Label37
// and charset choice, and names the message view.
void MailPage::buildPreview() {
    Label16 = label(this, "Label16", QStringLiteral("From:"));
    Label17 = label(this, "Label17", QStringLiteral("Subject:"));
    // The two captions are bold, and applyTranslation sets their texts again.
    for (QLabel *caption : {Label16, Label17}) {
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
    }
    Label2 = label(this, "Label2");
    Label26 = label(this, "Label26");
    for (QLabel *value : {Label2, Label26}) {
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // An Ignored horizontal policy lets a long sender or subject be cut at the pane's width
        // instead of widening the preview.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    Label36 = label(this, "Label36", QStringLiteral("MSGAA"));
    Label37 = label(this, "Label37", QStringLiteral("CHARSET"));
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The charset choice starts hidden, on its first entry. activated fires only on a user's
    // choice, so setCurrentIndex does not run ComboBox1Change.
    ComboBox1->addItems(PreviewPage::charsetEntries());
    ComboBox1->setCurrentIndex(0);
    ComboBox1->hide();
    connect(ComboBox1, &QComboBox::activated, this, &MailPage::ComboBox1Change);
    GeckoBrowser1->setObjectName(QStringLiteral("GeckoBrowser1"));
}

// Sets every caption the user reads from the string table of the moment; each call overwrites
// them, so it can follow a change of language.
void MailPage::applyTranslation() {
    using L10n::Key;
    using L10n::str;
    GradButton21->setText(str(Key::pagecontrol1tabsheet4gradbutton21caption));
    // The button paints its caption inside its own margins; some languages need more than the style's hint.
    GradButton21->setMinimumWidth(QFontMetrics(GradButton21->font()).horizontalAdvance(GradButton21->text()) + 24);
    // Each action gets its caption from the string table. MenuItem39, MenuItem40 and MenuItem91 to
    // MenuItem95 are set here too, the last two through their submenus' actions.
    const QList<QPair<QAction *, Key>> entries{{MenuItem35, Key::pagecontrol1tabsheet4popupmenu8menuitem35},
                                               {MenuItem38, Key::pagecontrol1tabsheet4popupmenu8menuitem38},
                                               {MenuItem36, Key::pagecontrol1tabsheet4popupmenu8menuitem36},
                                               {MenuItem37, Key::pagecontrol1tabsheet4popupmenu8menuitem37},
                                               {MenuItem27, Key::pagecontrol1tabsheet4popupmenu7menuitem27},
                                               // until the menu opens on a message and names its state
                                               {MenuItem33, Key::pagecontrol1tabsheet4popupmenu7menuitem33_2},
                                               {MenuItem39, Key::pagecontrol1tabsheet4popupmenu9menuitem39},
                                               {MenuItem40, Key::pagecontrol1tabsheet4popupmenu9menuitem40},
                                               {MenuItem28, Key::pagecontrol1tabsheet4popupmenu7menuitem28},
                                               {MenuItem29, Key::pagecontrol1tabsheet4popupmenu7menuitem29},
                                               {MenuItem30, Key::pagecontrol1tabsheet4popupmenu7menuitem30},
                                               {MenuItem46, Key::pagecontrol1tabsheet4popupmenu7menuitem46},
                                               {MenuItem91, Key::pagecontrol1tabsheet4popupmenu14menuitem91},
                                               {MenuItem92, Key::pagecontrol1tabsheet4popupmenu14menuitem92},
                                               {MenuItem93, Key::pagecontrol1tabsheet4popupmenu14menuitem93},
                                               {MenuItem94->menuAction(), Key::pagecontrol1tabsheet4popupmenu14menuitem94},
                                               {MenuItem95->menuAction(), Key::pagecontrol1tabsheet4popupmenu14menuitem95},
                                               {MenuItem31, Key::pagecontrol1tabsheet4popupmenu7menuitem31},
                                               {MenuItem32, Key::pagecontrol1tabsheet4popupmenu7menuitem32},
                                               // the column choices name columns 1 to 6 and 8
                                               {MenuItem63, Key::pagecontrol1tabsheet4popupmenu12menuitem63},
                                               {MenuItem64, Key::pagecontrol1tabsheet4popupmenu12menuitem64},
                                               {MenuItem65, Key::pagecontrol1tabsheet4popupmenu12menuitem65},
                                               {MenuItem66, Key::pagecontrol1tabsheet4popupmenu12menuitem66},
                                               {MenuItem67, Key::pagecontrol1tabsheet4popupmenu12menuitem67},
                                               {MenuItem68, Key::pagecontrol1tabsheet4popupmenu12menuitem68},
                                               {MenuItem69, Key::pagecontrol1tabsheet4popupmenu12menuitem69}};
    for (const auto &[item, key] : entries)
        item->setText(str(key));
    // Only columns 1 to 5 get header titles here.
    const QList<QPair<int, Key>> titles{{1, Key::pagecontrol1tabsheet4virtualstringtree1column1caption},
                                        {2, Key::pagecontrol1tabsheet4virtualstringtree1column2caption},
                                        {3, Key::pagecontrol1tabsheet4virtualstringtree1column3caption},
                                        {4, Key::pagecontrol1tabsheet4virtualstringtree1column4caption},
                                        {5, Key::pagecontrol1tabsheet4virtualstringtree1column5caption}};
    // The titles go into the model's header data, which the view's header shows.
    for (const auto &[column, key] : titles)
        messages->setHeaderData(column, Qt::Horizontal, str(key));
    Label16->setText(str(Key::pagecontrol1tabsheet4label16caption));
    Label17->setText(str(Key::pagecontrol1tabsheet4label17caption));
    // The command buttons show their names; Previous and Next only their arrows.
    const QList<QPair<QToolButton *, Key>> commands{{SpeedButton3, Key::pagecontrol1tabsheet4speedbutton3hint},
                                                    {SpeedButton4, Key::pagecontrol1tabsheet4speedbutton4hint},
                                                    {SpeedButton7, Key::pagecontrol1tabsheet4speedbutton7hint},
                                                    {SpeedButton8, Key::pagecontrol1tabsheet4speedbutton8hint},
                                                    {SpeedButton9, Key::pagecontrol1tabsheet4speedbutton9hint}};
    for (const auto &[button, key] : commands) {
        button->setText(str(key));
        button->setToolTip(str(key));
    }
    // The search button's text follows its current state, whether EditButton1Tag is 1 or not.
    setSearchButton(EditButton1Tag == 1);
    SpeedButton5->setToolTip(str(Key::pagecontrol1tabsheet4speedbutton5hint));
    SpeedButton6->setToolTip(str(Key::pagecontrol1tabsheet4speedbutton6hint));
    ListView1->setHeaderLabels({str(Key::pagecontrol1tabsheet4listview1column0caption)});

    // The root and its children take the fixed names in enum order: the root's first child is the
    // Inbox, and so on to the Outgoing. The count guard stops early when the root has fewer
    // children, so three children take only Inbox, Sent and Drafts.
    if (QTreeWidgetItem *root = TreeView1->topLevelItem(0)) {
        FolderTree::setName(root, MailFolders::fixedName(MailFolders::Root));
        for (int aa = MailFolders::Inbox; aa < MailFolders::FixedFolderCount && aa - 1 < root->childCount(); ++aa)
            FolderTree::setName(root->child(aa - 1), MailFolders::fixedName(MailFolders::Fixed(aa)));
    }
}

// The page's dataset comes from the main window's data.
MainData &MailPage::data() {
    return mainWindow()->data();
}
