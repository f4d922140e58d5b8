/*
 * Builds and fills the contact details box: the current EPAFES row shown as elided values keyed by
 * column name, three address pages, six detail pages, and a collapsible column with the picture
 * and four link buttons. The constructor creates every widget with empty text and stores one
 * lambda per caption in m_translations, so applyTranslation can set all texts again.
 * EPAFESAfterScroll copies each column named in m_values into its DetailValue, then refreshes
 * categories, the page in view, the link buttons and the picture; clearContact resets all of them.
 * Category names are reread only when m_categoriesStale is set.
 */
#include "contacts/contactdetails.h"

#include "app/localization.h"
#include "calendar/randevustore.h"
#include "contacts/contactlinks.h"
#include "contacts/contactpicture.h"
#include "contacts/contactstore.h"
#include "data/maindata.h"
#include "data/sqltext.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using L10n::Key;

namespace {

// The frame of Image3: photos and the default picture are scaled to fit it.
const QSize pictureSize(140, 150);

// A flat round button face: the service's colour and its first letter.
QIcon linkIcon(const QColor &colour, const QString &letter)
{
    // Drawn at 48 by 48, twice the 24-pixel icon size the link buttons use; the circle leaves 2
    // pixels at each edge.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 44, 44));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(26);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 48, 48), Qt::AlignCenter, letter);
    return QIcon(pm);
}

QString displayed(const QVariant &v)
{
    // Null shows nothing instead of the type's default text.
    if (v.isNull())
        return QString();
    // Dates and date-times both show as short dates, the time dropped.
    if (v.metaType().id() == QMetaType::QDate)
        return Dates::formatShortDate(v.toDate());
    if (v.metaType().id() == QMetaType::QDateTime)
        return Dates::formatShortDate(v.toDateTime().date());
    return v.toString();
}

} // namespace

// ---- one value ----

DetailValue::DetailValue(QWidget *parent) : QWidget(parent)
{
    // Ignored horizontally so a long value never widens the grid; paintEvent elides it instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void DetailValue::setText(const QString &text)
{
    // The same text returns early, so the tooltip is not recomputed.
    if (text == m_text)
        return;
    m_text = text;
    // The tooltip holds the whole text only when it is wider than the widget at the time it is
    // set; a later resize does not change it.
    setToolTip(fontMetrics().horizontalAdvance(text) > width() ? text : QString());
    update();
}

QSize DetailValue::sizeHint() const
{
    // One font line plus 2 pixels high; 120 wide preferred, 30 at least.
    return QSize(120, fontMetrics().height() + 2);
}

QSize DetailValue::minimumSizeHint() const
{
    return QSize(30, fontMetrics().height() + 2);
}

void DetailValue::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// ---- roll-out panel ----

RollOutPanel::RollOutPanel(QWidget *contents, QWidget *parent)
    : QWidget(parent), m_contents(contents), m_button(new QToolButton(this))
{
    m_button->setObjectName(QStringLiteral("MyRollOut1Button"));
    m_button->setAutoRaise(true);
    // "<" while open and ">" while collapsed, as setCollapsed keeps it.
    m_button->setText(QStringLiteral("<"));
    m_button->setFixedWidth(16);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_button);
    // contents is reparented, so the panel owns and deletes it.
    contents->setParent(this);
    layout->addWidget(contents);
    connect(m_button, &QToolButton::clicked, this, &RollOutPanel::MyRollOut1ButtonClick);
}

void RollOutPanel::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_contents->setVisible(!collapsed);
    m_button->setText(collapsed ? QStringLiteral(">") : QStringLiteral("<"));
}

void RollOutPanel::setCollapsedText(const QString &value)
{
    // "1" or any case of "true" collapses; anything else, empty included, opens the panel.
    setCollapsed(value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
}

// ---- the panel ----

ContactDetails::ContactDetails(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("GroupBox5"));
    ONOMA = new DetailValue(this);
    ONOMA->setObjectName(QStringLiteral("ONOMA"));
    QFont bold = ONOMA->font();
    bold.setBold(true);
    // 1.2 times the font's point size, so the name stands above the values.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    ONOMA->setFont(bold);
    // ONOMA is in m_values too, so EPAFESAfterScroll fills it with the rest.
    m_values.insert(QStringLiteral("ONOMA"), ONOMA);

    // The builders must run before the layout below, which places the widgets they create.
    buildAddressPages();
    buildDetailPages();
    buildRollOut();

    auto *pages = new QHBoxLayout;
    pages->setSpacing(6);
    // The six pages' tabs need more room than the three of the addresses.
    pages->addWidget(PageControl4, 2);
    pages->addWidget(PageControl2, 3);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(ONOMA);
    left->addLayout(pages, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->addLayout(left, 1);
    layout->addWidget(MyRollOut1);

    // TabSheet6Show: the list of the contact shown.
    connect(PageControl2, &QTabWidget::currentChanged, this, &ContactDetails::refreshShownAppointments);
    // A change of categories elsewhere only marks the names stale; they are reread at the next
    // contact shown.
    connect(&ContactChanges::instance(), &ContactChanges::categoriesChanged, this,
            [this] { m_categoriesStale = true; });
    // Every caption is set once now, then the box is put into its empty state; clearContact uses
    // CheckListBox1, ListView4 and the link buttons, so it must follow the builders.
    applyTranslation();
    clearContact();
}

void ContactDetails::setData(MainData *data)
{
    // Drops every connection from the old MainData to this box, so a replaced object's
    // afterConnect no longer reaches it.
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = data;
    // The new connection may hold other categories, so the names are reread at the next contact
    // shown.
    m_categoriesStale = true;
    if (data)
        connect(data, &MainData::afterConnect, this, &ContactDetails::refreshShownAppointments);
}

void ContactDetails::refreshShownAppointments()
{
    // Reads the appointments only while TabSheet6 is on top and a contact is current; errors go to
    // an error box, since this runs from signals.
    if (PageControl2->currentWidget() != TabSheet6 || !hasContact())
        return;
    try {
        RefreshContactAppointments();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

QLabel *ContactDetails::caption(QWidget *parent, L10n::Key text)
{
    auto *l = new QLabel(parent);
    l->setStyleSheet(QStringLiteral("color: #505050;"));
    // The label starts empty; the stored lambda captures its pointer and sets the text at every
    // applyTranslation.
    m_translations.append([l, text] { l->setText(L10n::str(text)); });
    return l;
}

DetailValue *ContactDetails::addValue(const QString &field, QWidget *parent)
{
    auto *l = new DetailValue(parent);
    l->setObjectName(field);
    // Registers the value under its column name; inserting a name twice replaces the earlier
    // entry, which then is never filled.
    m_values.insert(field, l);
    return l;
}

void ContactDetails::buildAddressPages()
{
    PageControl4 = new QTabWidget(this);
    PageControl4->setObjectName(QStringLiteral("PageControl4"));
    auto page = [this](const QString &name, Key title) {
        auto *w = new QWidget(PageControl4);
        w->setObjectName(name);
        PageControl4->addTab(w, QString());
        // The tab's index is captured for its translation, so tabs must not be reordered or
        // removed afterwards.
        const int index = PageControl4->count() - 1;
        m_translations.append([this, index, title] { PageControl4->setTabText(index, L10n::str(title)); });
        auto *grid = new QGridLayout(w);
        grid->setContentsMargins(6, 4, 6, 4);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(1);
        // Columns 2 and 4 hold values and share the spare width; column 0 holds the caption, 1 and
        // 3 the numbers.
        grid->setColumnStretch(2, 1);
        grid->setColumnStretch(4, 1);
        return std::pair{w, grid};
    };
    // One line: caption, then one value across the line or two numbered values ("1" ..., "2" ...).
    auto line = [this](QWidget *w, QGridLayout *grid, Key title, const QStringList &fields) {
        // Each line takes the row after the last one used, so lines appear in call order.
        const int row = grid->rowCount();
        grid->addWidget(caption(w, title), row, 0);
        if (fields.size() == 1) {
            // A single value spans columns 1 to 4; a pair puts "1" and "2" in columns 1 and 3 and
            // the values in 2 and 4, e.g. TIL1_HOME in column 2 and TIL2_HOME in column 4.
            grid->addWidget(addValue(fields[0], w), row, 1, 1, 4);
            return;
        }
        // Only the first two fields are read: fields must hold one or two names.
        for (int i = 0; i < 2; ++i) {
            grid->addWidget(new QLabel(QString::number(i + 1), w), row, 1 + 2 * i, Qt::AlignRight);
            grid->addWidget(addValue(fields[i], w), row, 2 + 2 * i);
        }
    };
    auto divider = [this](QWidget *w, QGridLayout *grid) {
        auto *d = new QLabel(w);
        QFont f = d->font();
        f.setBold(true);
        d->setFont(f);
        d->setStyleSheet(QStringLiteral("border-bottom: 1px solid #b0b0b0; margin-top: 3px;"));
        m_translations.append([d] { d->setText(L10n::str(Key::pagecontrol4tabsheet14dividerbevel2)); });
        grid->addWidget(d, grid->rowCount(), 0, 1, 5);
    };
    auto address = [&](QWidget *w, QGridLayout *grid, const QString &kind) {
        // Column names come from the kind, e.g. "WORK" gives ADDR_WORK, TOWN_WORK, ZIP_WORK,
        // COUNTY_WORK and COUNTRY_WORK.
        line(w, grid, Key::pagecontrol4tabsheet14label5caption, {QStringLiteral("ADDR_") + kind});
        line(w, grid, Key::pagecontrol4tabsheet14label6caption, {QStringLiteral("TOWN_") + kind});
        line(w, grid, Key::pagecontrol4tabsheet14label7caption, {QStringLiteral("ZIP_") + kind});
        line(w, grid, Key::pagecontrol4tabsheet14label8caption, {QStringLiteral("COUNTY_") + kind});
        line(w, grid, Key::pagecontrol4tabsheet14label9caption, {QStringLiteral("COUNTRY_") + kind});
    };
    auto numbers = [&](QWidget *w, QGridLayout *grid, const QString &kind, Key phone, Key mobile, Key fax) {
        divider(w, grid);
        line(w, grid, phone, {QStringLiteral("TIL1_") + kind, QStringLiteral("TIL2_") + kind});
        line(w, grid, mobile, {QStringLiteral("KINITO1_") + kind, QStringLiteral("KINITO2_") + kind});
        line(w, grid, fax, {QStringLiteral("FAX_") + kind});
        line(w, grid, Key::pagecontrol4tabsheet14label13caption, {QStringLiteral("EMAIL_") + kind});
        line(w, grid, Key::pagecontrol4tabsheet14label14caption, {QStringLiteral("WEB_") + kind});
    };

    auto [home, homeGrid] = page(QStringLiteral("TabSheet14"), Key::pagecontrol4tabsheet14caption);
    TabSheet14 = home;
    address(home, homeGrid, QStringLiteral("HOME"));
    numbers(home, homeGrid, QStringLiteral("HOME"), Key::pagecontrol4tabsheet14label10caption,
            Key::pagecontrol4tabsheet14label11caption, Key::pagecontrol4tabsheet14label12caption);
    // A stretch row after the last line keeps the lines at the top of the page.
    homeGrid->setRowStretch(homeGrid->rowCount(), 1);

    auto [work, workGrid] = page(QStringLiteral("TabSheet15"), Key::pagecontrol4tabsheet15caption);
    TabSheet15 = work;
    // TabSheet15 gets no address lines: the WORK address goes on TabSheet11, after the tax lines.
    numbers(work, workGrid, QStringLiteral("WORK"), Key::pagecontrol4tabsheet15label30caption,
            Key::pagecontrol4tabsheet15label31caption, Key::pagecontrol4tabsheet15label32caption);
    workGrid->setRowStretch(workGrid->rowCount(), 1);

    auto [tax, taxGrid] = page(QStringLiteral("TabSheet11"), Key::pagecontrol4tabsheet11caption);
    TabSheet11 = tax;
    line(tax, taxGrid, Key::pagecontrol4tabsheet14label19caption, {QStringLiteral("PROFESSION")});
    line(tax, taxGrid, Key::pagecontrol4tabsheet14label24caption, {QStringLiteral("COMPANY")});
    line(tax, taxGrid, Key::pagecontrol4tabsheet14label25caption, {QStringLiteral("AFM")});
    line(tax, taxGrid, Key::pagecontrol4tabsheet14label28caption, {QStringLiteral("DOY")});
    address(tax, taxGrid, QStringLiteral("WORK"));
    taxGrid->setRowStretch(taxGrid->rowCount(), 1);
}

void ContactDetails::buildDetailPages()
{
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    const QList<QPair<QWidget **, Key>> pages{{&TabSheet5, Key::pagecontrol2tabsheet5caption},
                                              {&TabSheet6, Key::pagecontrol2tabsheet6caption},
                                              {&TabSheet7, Key::pagecontrol2tabsheet7caption},
                                              {&TabSheet8, Key::pagecontrol2tabsheet8caption},
                                              {&TabSheet9, Key::pagecontrol2tabsheet9caption},
                                              {&TabSheet10, Key::pagecontrol2tabsheet10caption}};
    // Names run TabSheet5 to TabSheet10 in list order, matching the members they are stored in.
    int number = 5;
    for (const auto &[member, title] : pages) {
        auto *w = new QWidget(PageControl2);
        w->setObjectName(QStringLiteral("TabSheet%1").arg(number++));
        *member = w;
        PageControl2->addTab(w, QString());
        const int index = PageControl2->count() - 1;
        m_translations.append([this, index, title] { PageControl2->setTabText(index, L10n::str(title)); });
    }

    ListView4 = new QTreeWidget(TabSheet6);
    ListView4->setObjectName(QStringLiteral("ListView4"));
    ListView4->setRootIsDecorated(false);
    ListView4->setColumnCount(3);
    ListView4->setHeaderLabels({QStringLiteral("START"), QStringLiteral("SUBJECT"), QStringLiteral("APP_AA")});
    ListView4->setColumnWidth(0, 100);
    ListView4->setColumnWidth(1, 250);
    // APP_AA stays in a hidden column so ListView4DblClick can read the key back from the row.
    ListView4->setColumnHidden(2, true);
    ListView4->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ListView4, &QTreeWidget::itemDoubleClicked, this, [this] { ListView4DblClick(); });
    auto *appointments = new QVBoxLayout(TabSheet6);
    appointments->setContentsMargins(2, 2, 2, 2);
    appointments->addWidget(ListView4);

    // Filled by showCategories, which builds the checkable items.
    CheckListBox1 = new QListWidget(TabSheet8);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    auto *categories = new QVBoxLayout(TabSheet8);
    categories->setContentsMargins(2, 2, 2, 2);
    categories->addWidget(CheckListBox1);

    auto *celebrations = new QGridLayout(TabSheet10);
    celebrations->setContentsMargins(6, 6, 6, 6);
    celebrations->setColumnStretch(1, 1);
    const QList<QPair<Key, QString>> dates{{Key::form3label17caption, QStringLiteral("BIRTHDAY")},
                                           {Key::form3label18caption, QStringLiteral("ANNIVERSARY")},
                                           {Key::form3label19caption, QStringLiteral("NAMEDAYDATE")}};
    for (const auto &[title, field] : dates) {
        const int row = celebrations->rowCount();
        celebrations->addWidget(caption(TabSheet10, title), row, 0);
        celebrations->addWidget(addValue(field, TabSheet10), row, 1);
    }
    celebrations->setRowStretch(celebrations->rowCount(), 1);
}

void ContactDetails::buildRollOut()
{
    // Created without a parent; RollOutPanel takes it over below.
    auto *contents = new QWidget;
    Image3 = new QLabel(contents);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setFixedSize(pictureSize);
    Image3->setAlignment(Qt::AlignCenter);
    const QList<std::tuple<QToolButton **, QString, QString, QColor, QString>> links{
        {&SpeedButton10, QStringLiteral("SpeedButton10"), QStringLiteral("Skype me!"), QColor(0x00, 0xaf, 0xf0), "S"},
        {&SpeedButton11, QStringLiteral("SpeedButton11"), QStringLiteral("Facebook page"), QColor(0x3b, 0x59, 0x98), "f"},
        {&SpeedButton12, QStringLiteral("SpeedButton12"), QStringLiteral("Twitter"), QColor(0x1d, 0xa1, 0xf2), "t"},
        {&SpeedButton13, QStringLiteral("SpeedButton13"), QStringLiteral("Youtube"), QColor(0xe6, 0x21, 0x17),
         QStringLiteral("\u25B6")}};
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // Each button is stored through its member pointer, so the connects below find all four.
    for (const auto &[member, name, hint, colour, letter] : links) {
        auto *b = new QToolButton(contents);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setIcon(linkIcon(colour, letter));
        b->setIconSize(QSize(24, 24));
        *member = b;
        buttons->addWidget(b);
    }
    connect(SpeedButton10, &QToolButton::clicked, this, &ContactDetails::SpeedButton10Click);
    connect(SpeedButton11, &QToolButton::clicked, this, &ContactDetails::SpeedButton11Click);
    connect(SpeedButton12, &QToolButton::clicked, this, &ContactDetails::SpeedButton12Click);
    connect(SpeedButton13, &QToolButton::clicked, this, &ContactDetails::SpeedButton13Click);
    auto *column = new QVBoxLayout(contents);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(Image3);
    column->addLayout(buttons);
    column->addStretch();
    MyRollOut1 = new RollOutPanel(contents, this);
    MyRollOut1->setObjectName(QStringLiteral("MyRollOut1"));
}

void ContactDetails::applyTranslation()
{
    setTitle(L10n::str(Key::pagecontrol1groupbox5caption));
    // Reruns every stored caption lambda, tab titles included.
    for (const auto &translate : std::as_const(m_translations))
        translate();
    // Marked stale so the category list is rebuilt at the next contact shown.
    m_categoriesStale = true;
}

void ContactDetails::setPageFill(QWidget *page, std::function<void()> fill)
{
    // One fill per page; a second call for the same page replaces the first.
    m_pageFills.insert(page, std::move(fill));
}

bool ContactDetails::hasContact() const
{
    return m_data && m_data->EPAFES.isActive() && !m_data->EPAFES.isEmpty();
}

QString ContactDetails::currentText(const QString &field) const
{
    return hasContact() ? m_data->EPAFES.text(field) : QString();
}

void ContactDetails::EPAFESAfterScroll()
{
    if (!hasContact()) {
        clearContact();
        return;
    }
    const Dataset &contact = m_data->EPAFES;
    // Every registered column is read by name; displayed turns a null value into empty text.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        it.value()->setText(displayed(contact.value(it.key())));
    const qint64 key = contact.asInt(QStringLiteral("AA"));

    showCategories(key);
    // Only the page in view is filled: TabSheet6 through RefreshContactAppointments, another page
    // through its setPageFill entry, if any.
    QWidget *page = PageControl2->currentWidget();
    if (page == TabSheet6)
        RefreshContactAppointments();
    else if (const auto fill = m_pageFills.constFind(page); fill != m_pageFills.cend())
        fill.value()();
    // Each link button is enabled only while its column holds text.
    SpeedButton10->setEnabled(!contact.text(QStringLiteral("SKYPENAME")).isEmpty());
    SpeedButton11->setEnabled(!contact.text(QStringLiteral("FACEBOOKURL")).isEmpty());
    SpeedButton12->setEnabled(!contact.text(QStringLiteral("TWITTER")).isEmpty());
    SpeedButton13->setEnabled(!contact.text(QStringLiteral("YOUTUBEURL")).isEmpty());
    showPicture(contact.value(QStringLiteral("PIC_AA")));
}

void ContactDetails::clearContact()
{
    for (DetailValue *l : std::as_const(m_values))
        l->clear();
    // Items are unchecked, not removed, so the names stay for the next contact.
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    ListView4->clear();
    for (QToolButton *b : {SpeedButton10, SpeedButton11, SpeedButton12, SpeedButton13})
        b->setEnabled(false);
    showPicture(QVariant());
}

void ContactDetails::showCategories(qint64 contact)
{
    // Names are read only when stale and the items rebuilt with check boxes; the contact's check
    // marks are read anew every time.
    if (m_categoriesStale) {
        m_categoryNames = ContactStore(m_data->connectionName()).categories();
        m_categoriesStale = false;
        CheckListBox1->clear();
        for (const QString &name : std::as_const(m_categoryNames)) {
            auto *item = new QListWidgetItem(name, CheckListBox1);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
    }
    const QStringList linked = ContactStore(m_data->connectionName()).contactCategories(contact);
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem *item = CheckListBox1->item(i);
        // Matched by exact, case-sensitive name, e.g. a linked "Work" does not check an item
        // "work"; linked names with no item are ignored.
        item->setCheckState(linked.contains(item->text(), Qt::CaseSensitive) ? Qt::Checked : Qt::Unchecked);
    }
}

void ContactDetails::showPicture(const QVariant &picAa)
{
    // Null and 0 both mean no photo, so neither reaches ContactPictures.
    const qint64 key = picAa.isNull() ? 0 : picAa.toLongLong();
    QImage image;
    if (key != 0 && m_data)
        image = ContactPictures::photo(m_data->connectionName(), key, pictureSize);
    if (image.isNull()) {
        // A missing or unreadable photo shows the default picture without a message.
        if (m_defaultPicture.isNull())
            m_defaultPicture = ContactPictures::noPicture(pictureSize);
        image = m_defaultPicture;
    }
    // Scaled to fit the frame, proportions kept (a small photo grows to it too).
    if (image.size() != image.size().scaled(pictureSize, Qt::KeepAspectRatio))
        image = image.scaled(pictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image3->setPixmap(QPixmap::fromImage(image));
}

void ContactDetails::RefreshContactAppointments()
{
    ListView4->clear();
    if (!hasContact())
        return;
    // A statement of its own: the shared RANDEV belongs to the appointments page, which prints it.
    QSqlQuery q(Db::database(m_data->connectionName()));
    q.setForwardOnly(true);
    // TYPE keeps only appointments; the contact's AA is bound to CONTCODE.
    SqlText::prepare(q,
                     QStringLiteral("SELECT STARTDATE, SUBJECT, APP_AA FROM RANDEVU WHERE CONTCODE = ? AND TYPE = ?"),
                     {m_data->EPAFES.asInt(QStringLiteral("AA")), Randevu::TypeAppointment});
    // Callers decide how the DbError is shown; refreshShownAppointments shows an error box.
    if (!q.exec())
        throw DbError(q.lastError());
    QList<QTreeWidgetItem *> rows;
    while (q.next()) {
        auto *row = new QTreeWidgetItem(QStringList{Dates::formatShortDateTime(q.value(0).toDateTime()),
                                                    q.value(1).toString(), q.value(2).toString()});
        // The start column is narrow: the whole date and time on pointing at it.
        row->setToolTip(0, row->text(0));
        rows << row;
    }
    // All rows are added at once, after the whole result is read.
    ListView4->addTopLevelItems(rows);
}

void ContactDetails::ListView4DblClick()
{
    const QTreeWidgetItem *item = ListView4->currentItem();
    if (!item || !m_data)
        return;
    // The key comes from the hidden APP_AA column; text that is not a number gives 0.
    const qint64 key = item->text(2).toLongLong();
    try {
        const std::optional<Randevu::Row> row = Randevu::RandevuStore(m_data->connectionName()).row(key);
        // Opened by its key only: an appointment deleted meanwhile opens nothing, and the list is read again.
        if (!row || row->type != Randevu::TypeAppointment) {
            RefreshContactAppointments();
            return;
        }
        emit appointmentChosen(row->appAa, row->creTime);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void ContactDetails::SpeedButton10Click()
{
    // The address is built from SKYPENAME; an invalid one opens nothing and shows no message.
    const QUrl url = ContactLinks::skype(currentText(QStringLiteral("SKYPENAME")));
    if (url.isValid())
        Shell::open(url);
}

void ContactDetails::SpeedButton11Click()
{
    openWebLink(QStringLiteral("FACEBOOKURL"));
}

void ContactDetails::SpeedButton12Click()
{
    openWebLink(QStringLiteral("TWITTER"));
}

void ContactDetails::SpeedButton13Click()
{
    openWebLink(QStringLiteral("YOUTUBEURL"));
}

void ContactDetails::openWebLink(const QString &field)
{
    const QString stored = currentText(field);
    // An empty column does nothing.
    if (stored.isEmpty())
        return;
    const QUrl url = ContactLinks::webPage(stored);
    if (!url.isValid()) {
        // Text that webPage cannot turn into a valid URL gets a message with the stored text
        // appended.
        Prompts::message(L10n::str(Key::form2linkbuttonnowebaddressshowmessage) + stored);
        return;
    }
    Shell::open(url);
}
