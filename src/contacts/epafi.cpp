/*
 * Builds and runs a contact editor window. The constructor lays out every tab and control in code
 * and records each translatable text as a key with a setter. openEditor makes one window per
 * request; FormCreate opens that window's connection and datasets; load fills the controls from
 * EPAFES or blanks them for a new contact; OKButtonClick gathers the edits into one save request.
 * Column edits sit in m_edits by column name, so loading and saving walk the same map. BitBtn1's
 * Tag property holds the mode (0 for new, 1 for stored), which decides whether the request carries
 * m_key or 0.
 */
#include "contacts/epafi.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "contacts/contacteditordata.h"
#include "contacts/contactpicture.h"
#include "contacts/contactstore.h"
#include "data/maindata.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The start-up instance. openEditor copies its current tab into each new window when
// startupWindow(Form3) holds.
TForm3 *Form3 = nullptr;

namespace {

using L10n::Key;
using L10n::str;

// The text Label39 holds when it has no call number. OKButtonClick tells a real number from none
// by comparing against it.
const QString designCallNumber = QStringLiteral("Label39");
// Columns shown and read as short dates rather than raw text, both in loadStored and in
// columnValues.
const QStringList dateColumns{QStringLiteral("BIRTHDAY"), QStringLiteral("ANNIVERSARY")};

QPushButton *button(QWidget *parent, const QString &name, const QString &caption = QString()) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// With a picture, the button shows only its icon and the caption survives as the tooltip; without
// one, the caption shows as text.
QToolButton *toolButton(QWidget *parent, const QString &name, const QString &caption, const QString &picture = {}) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(caption);
    if (!picture.isEmpty()) {
        b->setIcon(Pictures::icon(picture));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    return b;
}

// A flat, multi-select list whose hiddenColumn keeps a value in each item without showing it.
QTreeWidget *reportList(QWidget *parent, const QString &name, const QStringList &columns, int hiddenColumn) {
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setColumnHidden(hiddenColumn, true);
    return list;
}

// A bold label used as a section heading; its text is set afterwards through translatedLabel.
QLabel *divider(QWidget *parent, const QString &name) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QFrame *line(QWidget *parent) {
    auto *l = new QFrame(parent);
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

} // namespace

// Sets the text at once and keeps the key with its setter, so applyTranslation can re-run every
// setter with the text for the current language.
void TForm3::translated(L10n::Key key, std::function<void(const QString &)> apply) {
    apply(str(key));
    m_texts.append({key, std::move(apply)});
}

void TForm3::translatedLabel(QLabel *label, L10n::Key key) {
    translated(key, [label](const QString &t) { label->setText(t); });
}

// Only builds the controls; datasets and the connection wait for FormCreate, which the start-up
// instance stops short of.
TForm3::TForm3(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(Pictures::programIcon());
    buildWindow();
}

// Beyond the connection, each dataset is reset before the one given to it as master in FormCreate:
// FILESCONT before FILES, and FILES and RANDEV before EPAFES.
TForm3::~TForm3() {
    // The datasets go before the connection they run on.
    Query1.reset();
    RANDEV.reset();
    FILESCONT.reset();
    FILES.reset();
    EPAFES.reset();
}

// ---- the window's controls ----

QLineEdit *TForm3::addEdit(const QString &column) {
    // The edit is named "DBEdit_" plus the column; the date rows rename theirs afterwards but keep
    // them in m_edits under the column.
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("DBEdit_") + column);
    m_edits.insert(column, edit);
    return edit;
}

// Lays out the window top to bottom: the name edit, the tab pages beside the side column, and the
// hidden call number label with OK and Cancel.
void TForm3::buildWindow() {
    resize(1040, 660);
    auto *root = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    translatedLabel(Label1, Key::form3label1caption);
    nameEdit = addEdit(QStringLiteral("ONOMA"));
    QFont big = nameEdit->font();
    // The name edit's font is a quarter larger than the others.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    nameEdit->setFont(big);
    top->addWidget(Label1);
    top->addWidget(nameEdit, 1);
    root->addLayout(top);

    auto *middle = new QHBoxLayout;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = buildBusinessPage();
    TabSheet2 = buildHomePage();
    TabSheet7 = buildNotesPage();
    TabSheet3 = buildPhotosPage();
    TabSheet4 = buildAppointmentsPage();
    TabSheet5 = buildFilesPage();
    TabSheet6 = buildInternetPage();
    // The order of this list is the order of the tabs. TabSheet7 comes third, after the two
    // address pages.
    const QList<std::pair<QWidget *, Key>> pages{
        {TabSheet1, Key::form3pagecontrol1tabsheet1caption}, {TabSheet2, Key::form3pagecontrol1tabsheet2caption},
        {TabSheet7, Key::form3pagecontrol1tabsheet7caption}, {TabSheet3, Key::form3pagecontrol1tabsheet3caption},
        {TabSheet4, Key::form3pagecontrol1tabsheet4caption}, {TabSheet5, Key::form3pagecontrol1tabsheet5caption},
        {TabSheet6, Key::form3pagecontrol1tabsheet6caption}};
    for (const auto &[page, key] : pages) {
        const int index = PageControl1->addTab(page, QString());
        // The tab index is captured by value; tabs are added in this order and never moved, so
        // each setter keeps its own tab.
        translated(key, [this, index](const QString &t) { PageControl1->setTabText(index, t); });
    }
    PageControl1->setCurrentWidget(TabSheet7);
    middle->addWidget(PageControl1, 1);
    middle->addWidget(buildSideColumn());
    root->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout;
    // Label39 stays hidden. It carries a new contact's call number from loadNew to OKButtonClick,
    // starting from designCallNumber.
    Label39 = new QLabel(designCallNumber, this);
    Label39->setObjectName(QStringLiteral("Label39"));
    Label39->setTextFormat(Qt::PlainText);
    Label39->hide();
    bottom->addWidget(Label39);
    bottom->addStretch();
    // BitBtn1's Tag is the mode that mode() reads; it is 0 until a load sets it.
    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("OK"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setDefault(true);
    BitBtn1->setProperty("Tag", 0);
    BitBtn2 = button(this, QStringLiteral("BitBtn2"), QStringLiteral("Cancel"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn1->setMinimumWidth(100);
    BitBtn2->setMinimumWidth(100);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    root->addLayout(bottom);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::OKButtonClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::CancelButtonClick);
    // Runs once every page and its buttons exist.
    connectAttachmentCommands();
}

QWidget *TForm3::buildBusinessPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *grid = new QGridLayout(page);
    int row = 0;
    // field puts one edit across columns 1 and 2. pair puts one edit in column 1 and, when second
    // is not empty, another in column 2. AFM therefore takes half the width with column 2 left
    // free.
    auto field = [&](Key caption, const QString &column) {
        auto *label = new QLabel(page);
        translatedLabel(label, caption);
        grid->addWidget(label, row, 0);
        grid->addWidget(addEdit(column), row, 1, 1, 2);
        ++row;
    };
    auto pair = [&](Key caption, const QString &first, const QString &second) {
        auto *label = new QLabel(page);
        translatedLabel(label, caption);
        grid->addWidget(label, row, 0);
        grid->addWidget(addEdit(first), row, 1);
        if (!second.isEmpty())
            grid->addWidget(addEdit(second), row, 2);
        ++row;
    };
    field(Key::form3label2caption, QStringLiteral("PROFESSION"));
    field(Key::form3label3caption, QStringLiteral("COMPANY"));
    pair(Key::form3label4caption, QStringLiteral("AFM"), QString());
    field(Key::form3label5caption, QStringLiteral("DOY"));
    field(Key::form3label6caption, QStringLiteral("ADDR_WORK"));
    field(Key::form3label8caption, QStringLiteral("TOWN_WORK"));
    pair(Key::form3label9caption, QStringLiteral("ZIP_WORK"), QString());
    field(Key::form3label10caption, QStringLiteral("COUNTY_WORK"));
    field(Key::form3label11caption, QStringLiteral("COUNTRY_WORK"));
    auto *numbers = divider(page, QStringLiteral("DividerBevel1"));
    translatedLabel(numbers, Key::form3pagecontrol1tabsheet1dividerbevel1);
    // The divider and its line take two grid rows, hence the row += 2 below.
    grid->addWidget(numbers, row, 0, 1, 3);
    grid->addWidget(line(page), row + 1, 0, 1, 3);
    row += 2;
    pair(Key::form3label12caption, QStringLiteral("TIL1_WORK"), QStringLiteral("TIL2_WORK"));
    pair(Key::form3label13caption, QStringLiteral("KINITO1_WORK"), QStringLiteral("KINITO2_WORK"));
    pair(Key::form3label14caption, QStringLiteral("FAX_WORK"), QString());
    field(Key::form3label20caption, QStringLiteral("EMAIL_WORK"));
    field(Key::form3label21caption, QStringLiteral("WEB_WORK"));
    // The row after the last field takes the spare height, so the fields stay at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

QWidget *TForm3::buildHomePage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto *grid = new QGridLayout(page);
    int row = 0;
    // wide spans columns 1 and 2 like field; otherwise it works like pair. The home page reuses
    // the business page's captions.
    auto add = [&](Key caption, const QString &first, const QString &second, bool wide) {
        auto *label = new QLabel(page);
        translatedLabel(label, caption);
        grid->addWidget(label, row, 0);
        if (wide)
            grid->addWidget(addEdit(first), row, 1, 1, 2);
        else
            grid->addWidget(addEdit(first), row, 1);
        if (!second.isEmpty())
            grid->addWidget(addEdit(second), row, 2);
        ++row;
    };
    add(Key::form3label6caption, QStringLiteral("ADDR_HOME"), QString(), true);
    add(Key::form3label8caption, QStringLiteral("TOWN_HOME"), QString(), true);
    add(Key::form3label9caption, QStringLiteral("ZIP_HOME"), QString(), false);
    add(Key::form3label10caption, QStringLiteral("COUNTY_HOME"), QString(), true);
    add(Key::form3label11caption, QStringLiteral("COUNTRY_HOME"), QString(), true);
    auto *numbers = divider(page, QStringLiteral("DividerBevel2"));
    // The home divider reuses the business page's divider key.
    translatedLabel(numbers, Key::form3pagecontrol1tabsheet1dividerbevel1);
    grid->addWidget(numbers, row, 0, 1, 3);
    grid->addWidget(line(page), row + 1, 0, 1, 3);
    row += 2;
    add(Key::form3label12caption, QStringLiteral("TIL1_HOME"), QStringLiteral("TIL2_HOME"), false);
    add(Key::form3label13caption, QStringLiteral("KINITO1_HOME"), QStringLiteral("KINITO2_HOME"), false);
    add(Key::form3label14caption, QStringLiteral("FAX_HOME"), QString(), false);
    add(Key::form3label20caption, QStringLiteral("EMAIL_HOME"), QString(), true);
    add(Key::form3label21caption, QStringLiteral("WEB_HOME"), QString(), true);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

QWidget *TForm3::buildNotesPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet7"));
    auto *layout = new QVBoxLayout(page);
    // Column 2 ("AA") is hidden. Only column 0's caption is translated; the others keep their
    // fixed English text.
    ListView5 = reportList(page, QStringLiteral("ListView5"),
                           {QStringLiteral("Created"), QStringLiteral("Subject"), QStringLiteral("AA")}, 2);
    ListView5->setColumnWidth(0, 140);
    translated(Key::form3listview2column0caption, [this](const QString &t) { ListView5->headerItem()->setText(0, t); });
    layout->addWidget(ListView5, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn11 = button(page, QStringLiteral("BitBtn11"), QStringLiteral("From Template"));
    BitBtn12 = button(page, QStringLiteral("BitBtn12"), QStringLiteral("New"));
    BitBtn13 = button(page, QStringLiteral("BitBtn13"), QStringLiteral("Delete"));
    BitBtn17 = button(page, QStringLiteral("BitBtn17"), QStringLiteral("Open"));
    // Added in another order than created: New, From Template, Open, Delete.
    for (QPushButton *b : {BitBtn12, BitBtn11, BitBtn17, BitBtn13})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget *TForm3::buildPhotosPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto *layout = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    ListView1 = new QListWidget(page);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // Thumbnails of 100 by 100 in icon mode; Adjust lays the icons out again when the list is
    // resized.
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(100, 100));
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    left->addWidget(ListView1, 1);
    auto *buttons = new QHBoxLayout;
    SpeedButton1 = toolButton(page, QStringLiteral("SpeedButton1"), QString());
    translated(Key::form3speedbutton1caption, [this](const QString &t) { SpeedButton1->setText(t); });
    BitBtn20 = button(page, QStringLiteral("BitBtn20"));
    translated(Key::form3bitbtn20caption, [this](const QString &t) { BitBtn20->setText(t); });
    BitBtn21 = button(page, QStringLiteral("BitBtn21"), QStringLiteral("Open"));
    BitBtn22 = button(page, QStringLiteral("BitBtn22"));
    translated(Key::form3bitbtn22caption, [this](const QString &t) { BitBtn22->setText(t); });
    BitBtn9 = button(page, QStringLiteral("BitBtn9"));
    translated(Key::form3bitbtn9caption, [this](const QString &t) { BitBtn9->setText(t); });
    buttons->addWidget(SpeedButton1);
    for (QPushButton *b : {BitBtn20, BitBtn21, BitBtn22, BitBtn9})
        buttons->addWidget(b);
    buttons->addStretch();
    left->addLayout(buttons);
    layout->addLayout(left, 1);
    Image1 = new QLabel(page);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(220, 220);
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image1, 0, Qt::AlignTop);
    // Memo4 is read-only, hidden and placed in no layout.
    Memo4 = new QPlainTextEdit(page);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setReadOnly(true);
    Memo4->hide();
    return page;
}

QWidget *TForm3::buildAppointmentsPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet4"));
    auto *layout = new QVBoxLayout(page);
    // Column 2 ("APP_AA") is hidden; columns 0 and 1 get their captions from translation.
    ListView3 = reportList(page, QStringLiteral("ListView3"), {QString(), QString(), QStringLiteral("APP_AA")}, 2);
    ListView3->setColumnWidth(0, 100);
    ListView3->setColumnWidth(1, 250);
    translated(Key::form3listview3column0caption, [this](const QString &t) { ListView3->headerItem()->setText(0, t); });
    translated(Key::form3listview3column1caption, [this](const QString &t) { ListView3->headerItem()->setText(1, t); });
    layout->addWidget(ListView3, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn5 = button(page, QStringLiteral("BitBtn5"));
    translated(Key::form3bitbtn5caption, [this](const QString &t) { BitBtn5->setText(t); });
    BitBtn7 = button(page, QStringLiteral("BitBtn7"));
    translated(Key::form3bitbtn7caption, [this](const QString &t) { BitBtn7->setText(t); });
    BitBtn8 = button(page, QStringLiteral("BitBtn8"));
    translated(Key::form3bitbtn8caption, [this](const QString &t) { BitBtn8->setText(t); });
    MenuButton3 = toolButton(page, QStringLiteral("MenuButton3"), QStringLiteral("Delete"));
    // InstantPopup opens the delete menu on a plain click, with no separate arrow.
    MenuButton3->setPopupMode(QToolButton::InstantPopup);
    auto *deleteMenu = new QMenu(MenuButton3);
    MenuItem10 = deleteMenu->addAction(QStringLiteral("selected appointment only"));
    MenuItem10->setObjectName(QStringLiteral("MenuItem10"));
    MenuItem12 = deleteMenu->addAction(QString());
    MenuItem12->setObjectName(QStringLiteral("MenuItem12"));
    // MenuItem12 and PopupMenu1DeleteSeries share the same key for their caption.
    translated(Key::form2popupmenu3menuitem12caption, [this](const QString &t) { MenuItem12->setText(t); });
    MenuButton3->setMenu(deleteMenu);
    for (QWidget *b : std::initializer_list<QWidget *>{BitBtn5, BitBtn7, BitBtn8, MenuButton3})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    // PopupMenu1 is owned by ListView3. It opens at the right-click point, mapped from the
    // viewport to screen coordinates, since the list reports points in viewport terms.
    PopupMenu1 = new QMenu(ListView3);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1Open = PopupMenu1->addAction(QString());
    PopupMenu1Open->setObjectName(QStringLiteral("PopupMenu1Open"));
    translated(Key::form3bitbtn7caption, [this](const QString &t) { PopupMenu1Open->setText(t); });
    // Open is the menu's default action, which QMenu highlights.
    PopupMenu1->setDefaultAction(PopupMenu1Open);
    PopupMenu1New = PopupMenu1->addAction(QString());
    PopupMenu1New->setObjectName(QStringLiteral("PopupMenu1New"));
    translated(Key::form3bitbtn5caption, [this](const QString &t) { PopupMenu1New->setText(t); });
    QMenu *remove = PopupMenu1->addMenu(QStringLiteral("Delete"));
    PopupMenu1DeleteSelected = remove->addAction(QStringLiteral("selected appointment"));
    PopupMenu1DeleteSelected->setObjectName(QStringLiteral("PopupMenu1DeleteSelected"));
    PopupMenu1DeleteSeries = remove->addAction(QString());
    PopupMenu1DeleteSeries->setObjectName(QStringLiteral("PopupMenu1DeleteSeries"));
    translated(Key::form2popupmenu3menuitem12caption,
               [this](const QString &t) { PopupMenu1DeleteSeries->setText(t); });
    ListView3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(ListView3->viewport()->mapToGlobal(p)); });
    // Runs after the list, its buttons and both menus exist.
    connectAppointments();
    return page;
}

QWidget *TForm3::buildFilesPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet5"));
    auto *layout = new QVBoxLayout(page);
    // Column 2 ("Comments") is hidden; columns 0 and 1 take translated captions.
    ListView2 = reportList(page, QStringLiteral("ListView2"), {QString(), QString(), QStringLiteral("Comments")}, 2);
    ListView2->setColumnWidth(0, 140);
    translated(Key::form3listview2column0caption, [this](const QString &t) { ListView2->headerItem()->setText(0, t); });
    translated(Key::form3listview2column1caption, [this](const QString &t) { ListView2->headerItem()->setText(1, t); });
    layout->addWidget(ListView2, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn6 = button(page, QStringLiteral("BitBtn6"));
    translated(Key::form3bitbtn6caption, [this](const QString &t) { BitBtn6->setText(t); });
    BitBtn15 = button(page, QStringLiteral("BitBtn15"), QStringLiteral("Open"));
    BitBtn16 = button(page, QStringLiteral("BitBtn16"), QStringLiteral("Edit comments"));
    BitBtn14 = button(page, QStringLiteral("BitBtn14"), QStringLiteral("Delete"));
    for (QPushButton *b : {BitBtn6, BitBtn15, BitBtn16, BitBtn14})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Memo2 is read-only, hidden and placed in no layout.
    Memo2 = new QPlainTextEdit(page);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->hide();
    return page;
}

QWidget *TForm3::buildInternetPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet6"));
    auto *grid = new QGridLayout(page);
    // Each caption key goes with the column its edit stands for, one grid row each.
    const QList<std::pair<Key, QString>> fields{{Key::form3label35caption, QStringLiteral("SKYPENAME")},
                                                {Key::form3label36caption, QStringLiteral("FACEBOOKURL")},
                                                {Key::form3label37caption, QStringLiteral("TWITTER")},
                                                {Key::form3label38caption, QStringLiteral("YOUTUBEURL")}};
    int row = 0;
    for (const auto &[caption, column] : fields) {
        auto *label = new QLabel(page);
        translatedLabel(label, caption);
        grid->addWidget(label, row, 0);
        grid->addWidget(addEdit(column), row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget *TForm3::buildSideColumn() {
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("SidePanel"));
    // The side column has a fixed width, so any extra window width goes to the tab pages.
    side->setFixedWidth(400);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    auto *pictureColumn = new QVBoxLayout;
    Image3 = new QLabel(side);
    Image3->setObjectName(QStringLiteral("Image3"));
    // Image3 is 140 by 140 pixels; showPicture asks for a picture 4 pixels smaller each way, 136
    // by 136, to fit inside the frame.
    Image3->setFixedSize(140, 140);
    Image3->setFrameShape(QFrame::StyledPanel);
    Image3->setAlignment(Qt::AlignCenter);
    BitBtn10 = button(side, QStringLiteral("BitBtn10"));
    translated(Key::form3bitbtn10caption, [this](const QString &t) { BitBtn10->setText(t); });
    pictureColumn->addWidget(Image3);
    pictureColumn->addWidget(BitBtn10);
    pictureColumn->addStretch();
    top->addLayout(pictureColumn);
    auto *categories = new QVBoxLayout;
    Label22 = new QLabel(side);
    Label22->setObjectName(QStringLiteral("Label22"));
    translatedLabel(Label22, Key::form3label22caption);
    CheckListBox1 = new QListWidget(side);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    auto *categoryButtons = new QHBoxLayout;
    BitBtn3 = button(side, QStringLiteral("BitBtn3"));
    translated(Key::form3bitbtn3caption, [this](const QString &t) { BitBtn3->setText(t); });
    BitBtn4 = button(side, QStringLiteral("BitBtn4"));
    translated(Key::form3bitbtn4caption, [this](const QString &t) { BitBtn4->setText(t); });
    categoryButtons->addWidget(BitBtn3);
    categoryButtons->addWidget(BitBtn4);
    categories->addWidget(Label22);
    categories->addWidget(CheckListBox1, 1);
    categories->addLayout(categoryButtons);
    top->addLayout(categories, 1);
    layout->addLayout(top, 1);
    layout->addWidget(buildCelebrations());
    return side;
}

QWidget *TForm3::buildCelebrations() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("Celebrations"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 6, 0, 0);
    DividerBevel3 = divider(box, QStringLiteral("DividerBevel3"));
    translatedLabel(DividerBevel3, Key::form3dividerbevel3caption);
    grid->addWidget(DividerBevel3, 0, 0, 1, 5);
    grid->addWidget(line(box), 1, 0, 1, 5);

    // Every reminder checkbox shows the same translated caption.
    auto remind = [this, box](const QString &name) {
        auto *check = new QCheckBox(box);
        check->setObjectName(name);
        translated(Key::form3checkbox1caption, [check](const QString &t) { check->setText(t); });
        return check;
    };
    // The clear buttons show only the "clear" icon, with "Clear" as their tooltip.
    auto clear = [box](const QString &name) {
        return toolButton(box, name, QStringLiteral("Clear"), QStringLiteral("clear"));
    };
    // The member pointers are passed by reference, so one lambda builds and assigns both date
    // rows. Each row has a label, an edit, a calendar button, a clear button and a reminder box in
    // columns 0 to 4.
    auto dateRow = [&](int row, QLabel *&label, const QString &labelName, Key caption, QLineEdit *&edit,
                       const QString &column, const QString &editName, QToolButton *&calendar,
                       const QString &calendarName, QToolButton *&clearButton, const QString &clearName,
                       QCheckBox *&check, const QString &checkName) {
        label = new QLabel(box);
        label->setObjectName(labelName);
        translatedLabel(label, caption);
        edit = addEdit(column);
        // Renamed after addEdit, so the object name is DBEdit30 or DBEdit31 while m_edits still
        // keys it by column.
        edit->setObjectName(editName);
        // The placeholder shows the date format the edit is expected to hold.
        edit->setPlaceholderText(Dates::shortDateFormat());
        calendar = toolButton(box, calendarName, QStringLiteral("..."), QStringLiteral("calendar"));
        // The tooltip is cleared so the "..." caption does not show as one.
        calendar->setToolTip(QString());
        clearButton = clear(clearName);
        check = remind(checkName);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(calendar, row, 2);
        grid->addWidget(clearButton, row, 3);
        grid->addWidget(check, row, 4);
        // edit is captured by value, so each calendar button fills only its own row's edit.
        connect(calendar, &QToolButton::clicked, this, [this, edit] { pickDate(edit); });
    };
    dateRow(2, Label17, QStringLiteral("Label17"), Key::form3label17caption, DBEdit30, QStringLiteral("BIRTHDAY"),
            QStringLiteral("DBEdit30"), SpeedButton5, QStringLiteral("SpeedButton5"), SpeedButton2,
            QStringLiteral("SpeedButton2"), CheckBox1, QStringLiteral("CheckBox1"));
    dateRow(3, Label18, QStringLiteral("Label18"), Key::form3label18caption, DBEdit31, QStringLiteral("ANNIVERSARY"),
            QStringLiteral("DBEdit31"), SpeedButton6, QStringLiteral("SpeedButton6"), SpeedButton3,
            QStringLiteral("SpeedButton3"), CheckBox2, QStringLiteral("CheckBox2"));

    Label19 = new QLabel(box);
    Label19->setObjectName(QStringLiteral("Label19"));
    translatedLabel(Label19, Key::form3label19caption);
    MyRollOut1 = new QWidget(box);
    MyRollOut1->setObjectName(QStringLiteral("MyRollOut1"));
    auto *roll = new QVBoxLayout(MyRollOut1);
    roll->setContentsMargins(0, 0, 0, 0);
    MyRollOut1Button = button(MyRollOut1, QStringLiteral("MyRollOut1Button"));
    // The setter ignores the text it is given and leaves the button's caption to
    // showNameDayCaption.
    translated(Key::form3myrollout1buttoncaption1, [this](const QString &) { showNameDayCaption(); });
    VirtualStringTree1 = new QTreeWidget(MyRollOut1);
    VirtualStringTree1->setObjectName(QStringLiteral("VirtualStringTree1"));
    VirtualStringTree1->setRootIsDecorated(false);
    VirtualStringTree1->setColumnCount(2);
    VirtualStringTree1->setColumnWidth(0, 110);
    VirtualStringTree1->setColumnWidth(1, 90);
    translated(Key::form3virtualstringtree1column0caption,
               [this](const QString &t) { VirtualStringTree1->headerItem()->setText(0, t); });
    translated(Key::form3virtualstringtree1column1caption,
               [this](const QString &t) { VirtualStringTree1->headerItem()->setText(1, t); });
    VirtualStringTree1->hide(); // collapsed: only the button shows
    roll->addWidget(MyRollOut1Button);
    roll->addWidget(VirtualStringTree1);
    SpeedButton4 = clear(QStringLiteral("SpeedButton4"));
    CheckBox3 = remind(QStringLiteral("CheckBox3"));
    // The name day row is grid row 4. Its tree spans columns 1 and 2 and it has no calendar
    // button, so the clear button and reminder box keep columns 3 and 4.
    grid->addWidget(Label19, 4, 0, Qt::AlignTop);
    grid->addWidget(MyRollOut1, 4, 1, 1, 2);
    grid->addWidget(SpeedButton4, 4, 3, Qt::AlignTop);
    grid->addWidget(CheckBox3, 4, 4, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // ListBox2 stays hidden and is placed in no layout.
    ListBox2 = new QListWidget(box);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->hide();
    // Runs once every celebration control exists.
    connectCelebrations();
    return box;
}

// A modal calendar that opens on today, not on the edit's date. OK, or activating a day, writes
// that day as a short date; Cancel leaves the edit as it was.
void TForm3::pickDate(QLineEdit *edit) {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("CalendarDialog"));
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    auto *layout = new QVBoxLayout(&dialog);
    auto *calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("Calendar"));
    calendar->setLocale(Dates::locale());
    calendar->setSelectedDate(QDate::currentDate());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(calendar);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    if (dialog.exec() == QDialog::Accepted)
        edit->setText(Dates::formatShortDate(calendar->selectedDate()));
}

// ---- opening ----

void TForm3::FormCreate() {
    applyTranslation();
    if (!m_isCopy)
        return; // the start-up instance is only the pattern of the windows: it never shows or stores anything
    // Each copy opens a connection under a name from DbConnection::unique, and every dataset below
    // runs on it by that name.
    m_connection = DbConnection::unique(QStringLiteral("contactform"));
    const QString c = m_connection.name();
    EPAFES = std::make_unique<Dataset>(QStringLiteral("EPAFES"), c);
    EPAFES->setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
    EPAFES->setKeyFields({QStringLiteral("AA")});
    FILES = std::make_unique<Dataset>(QStringLiteral("FILES"), c);
    FILES->setSql(QStringLiteral("SELECT * FROM FILES"));
    // FILES is linked to EPAFES through AA and CONTCODE and sorted by AA descending; FILESCONT is
    // in turn linked to FILES through AA.
    FILES->setMaster(EPAFES.get(), QStringLiteral("AA"), QStringLiteral("CONTCODE"));
    FILES->setSortedFields(QStringLiteral("AA DESC"));
    FILES->setKeyFields({QStringLiteral("AA")});
    FILESCONT = std::make_unique<Dataset>(QStringLiteral("FILESCONT"), c);
    FILESCONT->setSql(QStringLiteral("SELECT * FROM FILESCONT"));
    FILESCONT->setMaster(FILES.get(), QStringLiteral("AA"), QStringLiteral("AA"));
    FILESCONT->setKeyFields({QStringLiteral("AA")});
    RANDEV = std::make_unique<Dataset>(QStringLiteral("RANDEV"), c);
    // Every column the list and the printed report read, not the notes: a contact's thousands of documents
    // would be fetched with every refill.
    RANDEV->setSql(QStringLiteral("SELECT APP_AA, TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, CRETIME, "
                                  "RECURR, RMDSTATE, RMDTIME FROM RANDEVU WHERE TYPE='App.'"));
    RANDEV->setMaster(EPAFES.get(), QStringLiteral("AA"), QStringLiteral("CONTCODE"));
    RANDEV->setKeyFields({QStringLiteral("APP_AA")});
    // Query1 gets its SQL elsewhere, as each use needs.
    Query1 = std::make_unique<Dataset>(QStringLiteral("Query1"), c);
}

void TForm3::applyTranslation() {
    for (const auto &[key, apply] : m_texts)
        apply(str(key));
}

// Only the current tab page is copied from the start-up window.
void TForm3::copyFrom(const TForm3 &original) {
    PageControl1->setCurrentIndex(original.PageControl1->currentIndex());
}

// request > 0 is a stored contact's key; any other value asks for a new contact, and
// NewContactForCall also passes the call number. FormCreate runs before the window shows, so a
// failure there deletes it outright. A failure in load closes it, and WA_DeleteOnClose then
// deletes it. Either way the result is nullptr.
TForm3 *TForm3::openEditor(int request, const QString &callNumber) {
    auto *w = new TForm3;
    w->m_isCopy = true;
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (startupWindow(Form3))
        w->copyFrom(*Form3);
    try {
        w->FormCreate();
    } catch (const std::exception &e) {
        Prompts::error(QString::fromUtf8(e.what()));
        delete w;
        return nullptr;
    }
    // Named after its native window id, so every open editor gets its own object name.
    w->setObjectName(QStringLiteral("contactform") + QString::number(w->winId()));
    w->show();
    try {
        w->load(request, callNumber);
    } catch (const std::exception &e) {
        Prompts::error(QString::fromUtf8(e.what()));
        w->close();
        return nullptr;
    }
    w->raise();
    w->activateWindow();
    return w;
}

void TForm3::showEvent(QShowEvent *event) {
    // Only a show the program asks for runs FormShow; a spontaneous show from the window system,
    // such as restoring, leaves the pending changes alone.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TForm3::FormShow() {
    // Each window starts with no category ticks or attachment changes waiting.
    PendingCategoryChanges.clear();
    PendingAttachmentChanges.clear();
}

int TForm3::mode() const {
    // An unset Tag reads as 0, the mode of a new contact.
    return BitBtn1->property("Tag").toInt();
}

void TForm3::setMode(int mode) {
    BitBtn1->setProperty("Tag", mode);
}

void TForm3::load(int request, const QString &callNumber) {
    m_request = request;
    if (request > 0) {
        loadStored(request);
        // After a stored load, only the attachment list of the tab open now is filled.
        fillAttachmentPage(PageControl1->currentWidget());
    } else {
        loadNew(request == NewContactForCall ? callNumber : QString());
    }
    nameEdit->setFocus();
}

void TForm3::loadNew(const QString &callNumber) {
    setMode(0);
    m_key = 0;
    EPAFES->close();
    // In SQL, a comparison with NULL is never true, so EPAFES opens with the table's columns and
    // no rows.
    EPAFES->setSql(QStringLiteral("SELECT * FROM EPAFES WHERE AA=NULL"));
    EPAFES->open();
    for (QLineEdit *edit : std::as_const(m_edits))
        edit->clear();
    PicAa = QVariant();
    setWindowTitle(str(Key::form2bitbtn2clickform3caption));
    // A withheld number is no number: the contact gets none, and no call is given to it.
    Label39->setText(designCallNumber);
    if (ContactEditorData::isCallNumber(callNumber)) {
        // The number goes into the column ContactEditorData::callNumberColumn picks for it.
        fieldEdit(ContactEditorData::callNumberColumn(callNumber))->setText(callNumber);
        Label39->setText(callNumber);
    }
    // An empty name and an invalid date leave no name day.
    m_nameDay.load(QString(), QDate());
    MyRollOut1Collapse();
    for (QCheckBox *box : {CheckBox1, CheckBox2, CheckBox3})
        box->setChecked(false);
    fillCategories({});
    clearLists();
    showPicture(QVariant());
}

void TForm3::loadStored(qint64 key) {
    setMode(1);
    m_key = key;
    EPAFES->close();
    EPAFES->setSql(QStringLiteral("SELECT * FROM EPAFES WHERE AA = :AA"));
    EPAFES->setParam(QStringLiteral("AA"), key);
    EPAFES->open();
    // Throws DbError, so the load stops before any control is filled.
    if (EPAFES->isEmpty())
        throw DbError(QStringLiteral("The contact is no longer in the database."));
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        // An invalid or null date shows as an empty edit; every other column shows the dataset's
        // text.
        if (dateColumns.contains(it.key())) {
            const QDate date = EPAFES->value(it.key()).toDate();
            it.value()->setText(date.isValid() ? Dates::formatShortDate(date) : QString());
        } else {
            it.value()->setText(EPAFES->text(it.key()));
        }
    }
    PicAa = EPAFES->value(QStringLiteral("PIC_AA"));
    setWindowTitle(str(Key::form2dbgrid2dblclickform3caption) + QStringLiteral(": ") +
                   EPAFES->text(QStringLiteral("ONOMA")));

    m_nameDay.load(EPAFES->text(QStringLiteral("NAMEDAY")), EPAFES->value(QStringLiteral("NAMEDAYDATE")).toDate());
    MyRollOut1Collapse();

    // The reminder ticks come from ContactEditorData for this key, not from EPAFES.
    const ContactEditorData::RemindStates remind = ContactEditorData::remindStates(connectionName(), key);
    CheckBox1->setChecked(remind.birthday);
    CheckBox2->setChecked(remind.anniversary);
    CheckBox3->setChecked(remind.nameDay);

    fillCategories(ContactStore(connectionName()).contactCategories(key));
    clearLists();
    // clearLists empties every list first; only the appointments are refilled here.
    RefreshContactAppointments();
    showPicture(PicAa);
}

void TForm3::fillCategories(const QStringList &ticked) {
    // Filling is no tick of the user's; the ticks not stored yet show as they will be stored.
    const QSignalBlocker blocker(CheckListBox1);
    CheckListBox1->clear();
    for (const QString &name : ContactStore(connectionName()).categories()) {
        auto *item = new QListWidgetItem(name, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Exactly the linked name: "work" is another category than "Work".
        const bool stored = ticked.contains(name, Qt::CaseSensitive);
        item->setCheckState(PendingCategoryChanges.isTicked(name, stored) ? Qt::Checked : Qt::Unchecked);
    }
}

void TForm3::clearLists() {
    ListView1->clear();
    ListView2->clear();
    ListView3->clear();
    ListView5->clear();
    Image1->clear();
}

void TForm3::showPicture(const QVariant &picAa) {
    // Leaves 2 pixels on each side inside Image3's frame.
    const QSize box = Image3->size() - QSize(4, 4);
    Image3->setPixmap(QPixmap::fromImage(ContactPictures::forContact(connectionName(), picAa, box)));
}

// ---- saving ----

QVariantMap TForm3::columnValues() const {
    // Empty text becomes a null variant typed as QString, and a date edit that is empty or all
    // spaces becomes a null QDate, so both columns get a typed null. Only date text is trimmed for
    // that test; a field of spaces elsewhere is stored as typed. A date text readShortDate cannot
    // make valid throws DbError naming the text.
    QVariantMap values;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        const QString text = it.value()->text();
        if (dateColumns.contains(it.key())) {
            if (text.trimmed().isEmpty()) {
                values.insert(it.key(), QVariant(QMetaType::fromType<QDate>()));
                continue;
            }
            const QDate date = Dates::readShortDate(text);
            if (!date.isValid())
                throw DbError(QStringLiteral("\"%1\" is not a valid date.").arg(text));
            values.insert(it.key(), date);
        } else {
            values.insert(it.key(), text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
        }
    }
    // With no picture, PIC_AA is a null variant typed as int.
    values.insert(QStringLiteral("PIC_AA"), PicAa.isNull() ? QVariant(QMetaType::fromType<int>()) : PicAa);
    return values;
}

void TForm3::runPendingCategoryChanges(qint64 key) {
    PendingCategoryChanges.run(ContactStore(connectionName()), key);
}

void TForm3::runPendingAttachmentChanges(qint64 key) {
    PendingAttachmentChanges.run(ContactStore(connectionName()), key);
}

void TForm3::OKButtonClick() {
    // Only an exactly empty name is refused, and it is refused before anything is gathered.
    if (nameEdit->text().isEmpty()) {
        Prompts::message(str(Key::form3okbuttonclickshowmessage));
        return;
    }
    ContactEditorData::SaveRequest request;
    // Mode 1 sends the stored contact's key; mode 0 sends 0.
    request.key = mode() == 1 ? m_key : 0;
    try {
        request.columns = columnValues();
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    // The call number goes only with a new contact, and only when Label39 holds one.
    if (mode() == 0 && Label39->text() != designCallNumber)
        request.callNumber = Label39->text();
    // Each step receives a contact key; which key it gets, and when, is up to
    // ContactEditorData::save.
    request.steps = {[this](qint64 key) { runPendingCategoryChanges(key); },
                     [this](qint64 key) { runPendingAttachmentChanges(key); },
                     [this](qint64 key) { saveCelebrations(key); }};
    try {
        // The files' contents go in first, in pieces: the save's transaction takes them from there.
        PendingAttachmentChanges.stageFiles(ContactStore(connectionName()));
        m_key = ContactEditorData::save(connectionName(), request);
    } catch (const DbError &e) {
        // Nothing was stored: the window stays with everything typed, and OK may be pressed again.
        Prompts::error(e.message());
        return;
    }
    // Stored and committed: from here on this window edits that contact, so no second OK can add it again.
    setMode(1);
    // Only a save that had attachment changes waiting announces them, for the key save returned.
    if (!PendingAttachmentChanges.isEmpty())
        emit ContactChanges::instance().filesChanged(m_key);
    EPAFES->close();
    try {
        // A failed refresh is only reported; the contact is already stored, so the window still
        // closes with accept.
        refreshMainWindow();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    accept();
}

void TForm3::refreshMainWindow() {
    if (MainWindowInterface *main = mainWindow())
        main->contactsChanged();
}

void TForm3::CancelButtonClick() {
    // The rollout is collapsed before closing. EPAFES is closed only if FormCreate made it, since
    // the start-up instance has none.
    MyRollOut1Collapse();
    if (EPAFES)
        EPAFES->close();
    QDialog::reject();
}

// Escape and the close button also go through CancelButtonClick, so every way out of the window
// cleans up alike.
void TForm3::reject() {
    CancelButtonClick();
}
