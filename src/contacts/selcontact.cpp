/*
 * Builds the contact chooser dialog: a search panel and a read-only grid over a ContactList, plus
 * a hidden box that offers the current contact's home and work e-mail. When the list's current row
 * changes, the grid follows it and that contact's full row is loaded into EPAFES, whose
 * afterScroll fills the two address labels and picks a radio button. FormCreate must run before
 * contacts are shown, because it opens the dialog's own database connection and gives the list a
 * contact index; until then showCurrentContact does nothing. OK and Cancel end the dialog with
 * results 1 and 2.
 */
#include "contacts/selcontact.h"

#include "app/dialogbuttons.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "contacts/contactgridlink.h"
#include "contacts/contactindex.h"
#include "contacts/contactlist.h"
#include "contacts/contactsearchpanel.h"
#include "data/maindata.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

using L10n::Key;

// Global pointer to the chooser; nothing in this file sets it.
TForm9 *Form9 = nullptr;

namespace {

QString nextConnectionName()
{
    // One counter for the process, so each dialog gets a connection name of its own: the first is
    // "Form9.Connection1#1", the next "#2".
    static int n = 0;
    return QStringLiteral("Form9.Connection1#%1").arg(++n);
}

void unchoose(QRadioButton *r)
{
    // Blocked so that clearing a choice emits no toggled signal.
    const QSignalBlocker block(r);
    // A checked auto-exclusive button can't be unchecked by setChecked(false), so exclusivity is
    // dropped for the call and then restored.
    r->setAutoExclusive(false);
    r->setChecked(false);
    r->setAutoExclusive(true);
}

} // namespace

TForm9::TForm9(QWidget *parent)
    : QDialog(parent), EPAFES(QStringLiteral("EPAFES"), QString()), m_connectionName(nextConnectionName())
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Select the contact"));
    setModal(true);
    resize(720, 560);
    // EPAFES works on the dialog's own connection name, and its statement selects a single contact
    // row by AA.
    EPAFES.setParent(this);
    EPAFES.setConnectionName(m_connectionName);
    EPAFES.setSql(QStringLiteral("SELECT * FROM EPAFES WHERE AA = :AA"));

    // The list is made on the connection name before that connection exists; it gets its contact
    // index and is opened in FormCreate.
    m_list = new ContactList(nullptr, m_connectionName, this);
    m_list->setColumns({QStringLiteral("ONOMA"), QStringLiteral("PROFESSION"), QStringLiteral("TIL1_WORK")});
    m_list->setTitle(0, QStringLiteral("NAME"));
    m_list->setTitle(1, QStringLiteral("PROFESSION"));
    m_list->setTitle(2, QStringLiteral("WORK PHONE"));
    m_list->setAlignment(2, Qt::AlignHCenter);

    searchPanel = new ContactSearchPanel(m_list, this);
    dbGrid2 = new QTableView(this);
    dbGrid2->setObjectName(QStringLiteral("dbGrid2"));
    dbGrid2->setModel(m_list);
    m_gridLink = new ContactGridLink(dbGrid2, m_list);
    dbGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGrid2->setWordWrap(false);
    dbGrid2->horizontalHeader()->setSectionsMovable(true);
    dbGrid2->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    dbGrid2->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Only the work phone column has a fixed width (130 pixels); name and profession share the
    // rest.
    dbGrid2->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    dbGrid2->horizontalHeader()->resizeSection(2, 130);
    dbGrid2->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Each row is one font line plus 6 pixels high.
    dbGrid2->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    dbGrid2->verticalHeader()->setFixedWidth(14);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    RadioButton2 = new QRadioButton(GroupBox2);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(GroupBox2);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    DBText1 = new QLabel(GroupBox2);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setTextFormat(Qt::PlainText);
    DBText2 = new QLabel(GroupBox2);
    DBText2->setObjectName(QStringLiteral("DBText2"));
    DBText2->setTextFormat(Qt::PlainText);
    auto *mail = new QGridLayout(GroupBox2);
    mail->addWidget(RadioButton2, 0, 0);
    mail->addWidget(DBText1, 0, 1);
    mail->addWidget(RadioButton3, 1, 0);
    mail->addWidget(DBText2, 1, 1);
    mail->setColumnStretch(1, 1);
    // Hidden by default; a caller shows it only when it also wants an e-mail address.
    GroupBox2->setVisible(false);

    BitBtn1 = new QPushButton(QStringLiteral("&OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    // Callers test 1 and 2 after exec(); reject() also ends with 2.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(searchPanel);
    layout->addWidget(dbGrid2, 1);
    layout->addWidget(GroupBox2);
    layout->addLayout(closingButtonRow(BitBtn1, BitBtn2));

    connect(&EPAFES, &Dataset::afterScroll, this, &TForm9::EPAFESAfterScroll);
    // Every change of the list's current row moves the grid's selection and reloads EPAFES, whose
    // scroll then refreshes the e-mail box through EPAFESAfterScroll.
    connect(m_list, &ContactList::currentChanged, this, [this] {
        m_gridLink->selectCurrentRow();
        showCurrentContact();
    });
    applyTranslation();
}

TForm9::~TForm9()
{
    // EPAFES is declared before m_connection, so it would be destroyed after the connection is
    // closed; closing it here releases it first.
    EPAFES.close();
}

void TForm9::FormCreate()
{
    // Db::open, behind this constructor, closes any connection already under this name before
    // attaching; a failure throws DbError out of FormCreate.
    m_connection = DbConnection(m_connectionName, Db::databasePath());
    // The contact index is the main window's when there is one: the same rows, kept in step once.
    MainWindowInterface *main = mainWindow();
    if (main && (main->data().contactIndex().isLoaded() || main->data().contactIndex().isLoading())) {
        m_list->setContactIndex(&main->data().contactIndex());
    } else {
        // Otherwise the dialog keeps an index of its own on its own connection, freed with the
        // dialog.
        m_ownIndex = std::make_unique<ContactIndex>(m_connectionName);
        m_list->setContactIndex(m_ownIndex.get());
    }
    if (main)
        searchPanel->setCategories(main->contactCategories());
    // Starts with every contact; later openContacts() calls reuse the list's last query.
    m_list->open(ContactQuery::allContacts());
}

void TForm9::applyTranslation()
{
    searchPanel->applyTranslation();
    GroupBox2->setTitle(L10n::str(Key::form9groupbox2caption));
    RadioButton2->setText(L10n::str(Key::form9radiobutton2caption));
    RadioButton3->setText(L10n::str(Key::form9radiobutton3caption));
}

void TForm9::openContacts()
{
    // Run again also when open: the list was read when the chooser was created or last used, and the contacts
    // stored since (by an editor, an import) must be offered. The last search and chosen contact stay.
    try {
        if (m_list->isOpen())
            m_list->requery();
        else
            m_list->open(m_list->query());
    } catch (const DbError &e) {
        // Errors are shown, not thrown, so the caller still reaches exec().
        Prompts::error(e.message());
    }
}

void TForm9::closeContacts()
{
    m_list->close();
}

bool TForm9::isContactsOpen() const
{
    return m_list->isOpen();
}

QString TForm9::chosenEmail() const
{
    // Only an enabled button can be chosen, and a button is enabled only beside a non-empty label.
    if (RadioButton2->isChecked())
        return DBText1->text();
    if (RadioButton3->isChecked())
        return DBText2->text();
    return QString();
}

void TForm9::reject()
{
    // QDialog::reject would end with 0; here Escape and the window's close button end with 2, like
    // Cancel.
    done(2);
}

void TForm9::showCurrentContact()
{
    // Before FormCreate the connection is not open, so row changes made while the list is built
    // load nothing.
    if (!m_connection.isOpen())
        return;
    try {
        m_list->loadCurrentInto(EPAFES);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void TForm9::EPAFESAfterScroll()
{
    // A closed EPAFES, or one with no row, clears both addresses.
    const bool open = EPAFES.isActive() && !EPAFES.isEmpty();
    const QString home = open ? EPAFES.text(QStringLiteral("EMAIL_HOME")) : QString();
    const QString work = open ? EPAFES.text(QStringLiteral("EMAIL_WORK")) : QString();
    DBText1->setText(home);
    DBText2->setText(work);
    // The old choice is cleared before the new row's buttons are enabled and one is picked.
    unchoose(RadioButton2);
    unchoose(RadioButton3);
    RadioButton2->setEnabled(!home.isEmpty());
    RadioButton3->setEnabled(!work.isEmpty());
    // Home is preferred. With home empty and a work address set, only RadioButton3 is enabled and
    // checked, so chosenEmail() returns the work address; with both empty nothing is checked and
    // it returns an empty string.
    if (RadioButton2->isEnabled())
        RadioButton2->setChecked(true);
    else if (RadioButton3->isEnabled())
        RadioButton3->setChecked(true);
}
