/*
 * Sets up the contacts tab: a grid over the ContactList with the shared search panel above it,
 * command buttons, and the current contact's details below. Until openContacts supplies the
 * MainData, m_data is null, and the current-contact reads and category reads do nothing. Each
 * change of current row loads that contact into data.EPAFES and refreshes the details. A title
 * click re-opens the same query sorted by that column. The title row's context menu shows or hides
 * columns. m_contextMenu records which menu was last requested, so that clicks on the title row do
 * not sort while the column menu is in use.
 */
#include "contacts/contactspage.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "contacts/contactfilepages.h"
#include "contacts/contactgridlink.h"
#include "contacts/contactindex.h"
#include "contacts/contactlist.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactstore.h"
#include "contacts/rollpanel.h"
#include "data/maindata.h"
#include "platform/prompts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <optional>

using L10n::Key;

namespace {

// One caption key per grid column, indexed by the column's logical number.
constexpr std::array<Key, ContactsPage::GridColumns> titleKeys = {
    Key::pagecontrol1tabsheet1dbgrid2column0caption,  Key::pagecontrol1tabsheet1dbgrid2column1caption,
    Key::pagecontrol1tabsheet1dbgrid2column2caption,  Key::pagecontrol1tabsheet1dbgrid2column3caption,
    Key::pagecontrol1tabsheet1dbgrid2column4caption,  Key::pagecontrol1tabsheet1dbgrid2column5caption,
    Key::pagecontrol1tabsheet1dbgrid2column6caption,  Key::pagecontrol1tabsheet1dbgrid2column7caption,
    Key::pagecontrol1tabsheet1dbgrid2column8caption,  Key::pagecontrol1tabsheet1dbgrid2column9caption,
    Key::pagecontrol1tabsheet1dbgrid2column10caption, Key::pagecontrol1tabsheet1dbgrid2column11caption,
    Key::pagecontrol1tabsheet1dbgrid2column12caption, Key::pagecontrol1tabsheet1dbgrid2column13caption,
    Key::pagecontrol1tabsheet1dbgrid2column14caption, Key::pagecontrol1tabsheet1dbgrid2column15caption,
    Key::pagecontrol1tabsheet1dbgrid2column16caption};

// One entry per grid column, in the same order as the titles: entry i of the column menu hides or
// shows column i.
constexpr std::array<Key, ContactsPage::GridColumns> menuKeys = {
    Key::form2popupmenu13menuitem73caption, Key::form2popupmenu13menuitem74caption,
    Key::form2popupmenu13menuitem75caption, Key::form2popupmenu13menuitem76caption,
    Key::form2popupmenu13menuitem77caption, Key::form2popupmenu13menuitem78caption,
    Key::form2popupmenu13menuitem79caption, Key::form2popupmenu13menuitem80caption,
    Key::form2popupmenu13menuitem81caption, Key::form2popupmenu13menuitem82caption,
    Key::form2popupmenu13menuitem83caption, Key::form2popupmenu13menuitem84caption,
    Key::form2popupmenu13menuitem85caption, Key::form2popupmenu13menuitem86caption,
    Key::form2popupmenu13menuitem87caption, Key::form2popupmenu13menuitem88caption,
    Key::form2popupmenu13menuitem89caption};

} // namespace

ContactsPage::ContactsPage(QWidget *parent)
    : QWidget(parent), dbGrid2(new QTableView(this)), GroupBox5(new ContactDetails(this)),
      PageControl2(GroupBox5->PageControl2), Label49(new QLabel(this)), PopupMenu10(new QMenu(this)), PopupMenu13(new QMenu(this)),
      m_list(new ContactList(nullptr, Db::mainConnectionName, this)), m_search(new ContactSearchPanel(m_list, this))
{
    setObjectName(QStringLiteral("TabSheet_Contacts"));
    // The page exposes the panel's roll panel under the same name as on the other window.
    SpkRollPanel3 = m_search->SpkRollPanel3;
    dbGrid2->setObjectName(QStringLiteral("dbGrid2"));
    Label49->setObjectName(QStringLiteral("Label49"));
    PopupMenu10->setObjectName(QStringLiteral("PopupMenu10"));
    PopupMenu13->setObjectName(QStringLiteral("PopupMenu13"));
    m_search->extraRow()->layout()->addWidget(Label49);

    dbGrid2->setModel(m_list);
    m_gridLink = new ContactGridLink(dbGrid2, m_list);
    dbGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGrid2->setWordWrap(false);
    dbGrid2->setCornerButtonEnabled(false);
    // The "Tag" property mirrors m_sortTag and is rewritten on every title click.
    dbGrid2->setProperty("Tag", m_sortTag);
    QHeaderView *titles = dbGrid2->horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *indicator = dbGrid2->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 6 pixels, fixed so that all rows are equal.
    indicator->setDefaultSectionSize(fontMetrics().height() + 6);
    indicator->setFixedWidth(14);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    dbGrid2->setContextMenuPolicy(Qt::CustomContextMenu);

    for (int i = 0; i < GridColumns; ++i) {
        MenuItem[i] = PopupMenu13->addAction(QString());
        // Item names run from MenuItem73 upward, one per column.
        MenuItem[i]->setObjectName(QStringLiteral("MenuItem%1").arg(73 + i));
        MenuItem[i]->setCheckable(true);
        connect(MenuItem[i], &QAction::triggered, this, [this, i] { columnMenuClick(i); });
    }
    m_contextMenu = PopupMenu10;

    connect(titles, &QHeaderView::sectionClicked, this, &ContactsPage::dbGrid2TitleClick);
    // The title row has the column menu, the rows the contact commands.
    connect(titles, &QWidget::customContextMenuRequested, this, [this, titles](const QPoint &p) {
        m_contextMenu = PopupMenu13;
        PopupMenu13->popup(titles->mapToGlobal(p));
    });
    connect(dbGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        m_contextMenu = PopupMenu10;
        // An empty command menu is not shown.
        if (!PopupMenu10->isEmpty())
            PopupMenu10->popup(dbGrid2->viewport()->mapToGlobal(p));
    });
    connect(PopupMenu13, &QMenu::aboutToShow, this, &ContactsPage::PopupMenu13Popup);
    connect(PopupMenu13, &QMenu::aboutToHide, this, &ContactsPage::PopupMenu13Close);

    // Double clicks are observed on the viewport, where the cells are painted, rather than on the
    // grid itself.
    dbGrid2->viewport()->installEventFilter(this);
    buildCommands();
    m_filePages = new ContactFilePages(GroupBox5);
    // New and deleted categories of a contact editor.
    connect(&ContactChanges::instance(), &ContactChanges::categoryListChanged, this, &ContactsPage::fillCategoryFilter);

    connect(m_list, &ContactList::opened, this, &ContactsPage::EPAFESAfterOpen);
    // When the list is not open, the count label is refreshed here because no opened signal will
    // do it. After that the grid selection follows the current row, and the details are read.
    connect(m_list, &ContactList::currentChanged, this, [this] {
        if (!m_list->isOpen())
            EPAFESAfterOpen();
        m_gridLink->selectCurrentRow();
        showCurrentContact();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_search);
    layout->addWidget(dbGrid2, 1);
    auto *commands = new QHBoxLayout;
    commands->setSpacing(4);
    for (GradButton *b : {GradButton2, GradButton3, GradButton4, GradButton5, GradButton6})
        commands->addWidget(b);
    commands->addStretch();
    layout->addLayout(commands);
    layout->addWidget(GroupBox5);

    // The initial sort mark is image 1 on column 0, before the first title click.
    setSortMark(0, 1);
    applyTranslation();
}

ContactsPage::~ContactsPage() = default;

// EPAFES is re-pointed to a one-row statement keyed by AA. The list then loads the current contact
// into it through loadCurrentInto. The first list is opened right away from the database, while
// the index loads later.
void ContactsPage::openContacts(MainData &data)
{
    m_data = &data;
    GroupBox5->setData(&data);
    m_filePages->setData(&data);
    data.EPAFES.close();
    data.EPAFES.setSql(QStringLiteral("SELECT * FROM EPAFES WHERE AA = :AA"));
    m_list->setContactIndex(&data.contactIndex());
    // The index is read once the start-up is done; until then the first screen comes from the database.
    data.contactIndex().loadLater();
    m_list->open(ContactQuery::allContacts());
}

// Requires the controls to have been restored first. The restored category is applied only after
// openContacts, and ComboBox2Change also clears the search text.
void ContactsPage::syncFromRestoredProperties()
{
    m_search->syncFromControls();
    // A restored category is what the list shows, as if it had just been chosen.
    if (m_data && !m_search->allCategoriesChosen())
        m_search->ComboBox2Change();
}

// KATLIST is reopened so that the names are read afresh and then closed again. With no data yet,
// only "All" remains. setCategories chooses "All" again without running a search.
void ContactsPage::fillCategoryFilter()
{
    QStringList names;
    if (m_data) {
        Dataset &k = m_data->KATLIST;
        k.close();
        k.open();
        for (k.first(); !k.eof(); k.next())
            names << k.text(QStringLiteral("KATIG"));
        k.close();
    }
    m_search->setCategories(names);
}

void ContactsPage::applyTranslation()
{
    m_search->applyTranslation();
    GroupBox5->applyTranslation();
    if (m_filePages)
        m_filePages->applyTranslation();
    translateCommands();
    for (int i = 0; i < GridColumns; ++i) {
        m_list->setTitle(i, L10n::str(titleKeys[i]));
        MenuItem[i]->setText(L10n::str(menuKeys[i]));
    }
    // Called last so that the count label's caption is also in the new language.
    EPAFESAfterOpen();
}

void ContactsPage::EPAFESAfterOpen()
{
    Label49->setText(L10n::str(Key::pagecontrol1tabsheet1groupbox1label49caption) +
                     QString::number(m_list->recordCount()));
}

// The transaction is opened only when the list has rows, and it is committed only after the
// details have been read. On a DbError the message is shown and the commit is skipped.
void ContactsPage::showCurrentContact()
{
    if (!m_data)
        return;
    try {
        // The reads of one move in one transaction: a commit per statement costs more than the reads. An
        // empty list reads nothing.
        std::optional<TransactionScope> reads;
        if (m_list->recordCount() > 0)
            reads.emplace(m_data->connectionName());
        m_list->loadCurrentInto(m_data->EPAFES);
        // EPAFESAfterScroll: the details of the contact now current, or none for an empty list.
        GroupBox5->EPAFESAfterScroll();
        if (reads)
            reads->commit();
    } catch (const DbError &err) {
        Prompts::error(err.message());
    }
}

void ContactsPage::RefreshContactAppointments()
{
    GroupBox5->RefreshContactAppointments();
}

bool ContactsPage::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed. It is always passed on below, so the grid still handles the
    // double click itself.
    if (watched == dbGrid2->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *e = static_cast<QMouseEvent *>(event);
        // The position is mapped from viewport to grid coordinates, the frame in which the
        // header's geometry is given.
        dbGrid2DblClick(dbGrid2->viewport()->mapTo(dbGrid2, e->position().toPoint()));
    }
    return QWidget::eventFilter(watched, event);
}

void ContactsPage::dbGrid2DblClick(const QPoint &pos)
{
    // The title row is the grid's header: a double click there sorts or resizes, it opens nothing.
    const QHeaderView *titles = dbGrid2->horizontalHeader();
    // A point at or above the header's bottom edge lies on the title row and opens nothing.
    if (pos.y() < titles->geometry().bottom() + 1)
        return;
    if (MainWindowInterface *main = mainWindow())
        main->editCurrentContact();
}

// Exactly one column carries the mark; every other column's decoration is cleared.
void ContactsPage::setSortMark(int column, int image)
{
    for (int i = 0; i < GridColumns; ++i)
        m_list->setTitleDecoration(i, i == column ? QVariant(Pictures::sortMark(image)) : QVariant());
}

// Clicks arriving while the column menu is the active one, and clicks on columns without a field,
// do nothing. m_sortTag alternates between 0 and 1. With tag 0 the list sorts ascending, the tag
// becomes 1 and the mark uses image 1. The next click sorts descending, the tag goes back to 0 and
// the mark uses image 0. sortedBy keeps the current search and category.
void ContactsPage::dbGrid2TitleClick(int column)
{
    if (m_contextMenu != PopupMenu10)
        return;
    const QString field = m_list->fieldAt(column);
    if (field.isEmpty())
        return;
    const bool descending = m_sortTag == 1;
    m_sortTag = 1 - m_sortTag;
    dbGrid2->setProperty("Tag", m_sortTag);
    setSortMark(column, descending ? 0 : 1);
    try {
        m_list->open(m_list->query().sortedBy(field, descending));
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// isColumnHidden takes the logical column, so a moved column keeps its own entry.
void ContactsPage::PopupMenu13Popup()
{
    // Each entry names a field: its mark follows that field's column wherever the column was moved.
    for (int i = 0; i < GridColumns; ++i)
        MenuItem[i]->setChecked(!dbGrid2->isColumnHidden(i));
}

void ContactsPage::PopupMenu13Close()
{
    m_contextMenu = PopupMenu10;
}

void ContactsPage::columnMenuClick(int column)
{
    // triggered arrives after the check mark has flipped, so an unchecked entry hides its column.
    dbGrid2->setColumnHidden(column, !MenuItem[column]->isChecked());
}
