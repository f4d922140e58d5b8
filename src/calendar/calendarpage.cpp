/*
 * Builds and drives the appointments page: a left panel with a calendar, four range buttons and a
 * quick date box, and a right panel with a title, four kind radio buttons, a search box and the
 * list view. The chosen range, the day, the kind and the search text are kept in members.
 * RefreshAppointmentList turns them into a condition: the search condition while a search is
 * shown, else the range-and-day-and-kind one. readList opens the list with that condition, and
 * readOnAsScrolled then reads further pages as the view is scrolled, resized or has room for rows.
 * A failed page read stops further growth until the next readList.
 */
#include "calendar/calendarpage.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "calendar/appointmentlist.h"
#include "data/database.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using L10n::Key;
using Randevu::ListKind;
using Randevu::ListRange;

namespace {

// The search box's placeholder begins with this text; a text that begins with it is never searched for.
const QString kPlaceholderHead = QStringLiteral("Search in ");

// The chosen range button is wider than the others, and its width also fixes the calendar's and
// the quick date group's width.
constexpr int kChosenWidth = 229;
constexpr int kOtherWidth = 219;
const QColor kChosenColor(0xF4, 0xF3, 0xEA);
const QColor kOtherColor(0x00, 0x60, 0xFF);

// A range button without a caption; applyTranslation gives it its text.
GradButton *dateButton(QWidget *parent, const QString &name) {
    auto *b = new GradButton(QString(), parent);
    b->setObjectName(name);
    b->setMinimumHeight(30);
    return b;
}

} // namespace

// The day starts as today. The panels are built before buildCommands, which hooks into their
// buttons and view, and applyTranslation comes last to fill in every caption.
CalendarPage::CalendarPage(QWidget *parent)
    : QWidget(parent), m_list(new AppointmentList(Db::mainConnectionName, this)), m_day(Clock::today()) {
    setObjectName(QStringLiteral("TabSheet3"));
    auto *left = new QWidget(this);
    auto *right = new QWidget(this);
    buildLeft(left);
    buildRight(right);
    buildCommands();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(left);
    // The right panel takes all the spare width.
    layout->addWidget(right, 1);
    applyTranslation();
}

CalendarPage::~CalendarPage() = default;

// Holds the wait cursor for the object's lifetime. The destructor restores it, also when a
// database error is thrown inside the scope.
CalendarPage::WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CalendarPage::WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

// Builds the calendar, the four range buttons with Today in the chosen look, and the quick date
// group.
void CalendarPage::buildLeft(QWidget *panel) {
    Calendar1 = new QCalendarWidget(panel);
    Calendar1->setObjectName(QStringLiteral("Calendar1"));
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar1->setFixedWidth(kChosenWidth);
    GradButton13 = dateButton(panel, QStringLiteral("GradButton13"));
    GradButton14 = dateButton(panel, QStringLiteral("GradButton14"));
    GradButton15 = dateButton(panel, QStringLiteral("GradButton15"));
    GradButton16 = dateButton(panel, QStringLiteral("GradButton16"));
    setChosenLook(GradButton13);

    GroupBox7 = new QGroupBox(panel);
    GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
    Edit2 = new QLineEdit(GroupBox7);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    GradButton17 = new GradButton(QStringLiteral("OK"), GroupBox7);
    GradButton17->setObjectName(QStringLiteral("GradButton17"));
    GradButton17->setBaseColor(QColor(0xf2, 0xf2, 0xf2));
    GradButton17->setFixedWidth(48);
    auto *quick = new QHBoxLayout(GroupBox7);
    quick->addWidget(Edit2, 1);
    quick->addWidget(GradButton17);
    GroupBox7->setFixedWidth(kChosenWidth);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Calendar1);
    layout->addSpacing(6);
    for (GradButton *b : {GradButton13, GradButton14, GradButton15, GradButton16})
        layout->addWidget(b, 0, Qt::AlignLeft);
    layout->addSpacing(6);
    layout->addWidget(GroupBox7);
    layout->addStretch(1);
    // Four pixels wider than the chosen button.
    panel->setFixedWidth(kChosenWidth + 4);

    // Any change of the calendar's selection switches the list to that single day.
    connect(Calendar1, &QCalendarWidget::selectionChanged, this, &CalendarPage::Calendar1Change);
    // A click on the day already selected picks it too (after Today, say), without a second reading.
    connect(Calendar1, &QCalendarWidget::clicked, this, [this](QDate day) {
        // When a click picks a new day, selectionChanged has already set Day and that day, so the
        // test fails and nothing is read twice. When a click hits the day already selected while
        // the range is Week, no selectionChanged comes, so this call switches to Day.
        if (m_range != ListRange::Day || m_day != day)
            Calendar1Change();
    });
    connect(GradButton13, &QPushButton::clicked, this, &CalendarPage::GradButton13Click);
    connect(GradButton14, &QPushButton::clicked, this, &CalendarPage::GradButton14Click);
    connect(GradButton15, &QPushButton::clicked, this, &CalendarPage::GradButton15Click);
    connect(GradButton16, &QPushButton::clicked, this, &CalendarPage::GradButton16Click);
    // Both the OK button and Return in the box read the typed date.
    connect(GradButton17, &QPushButton::clicked, this, &CalendarPage::GradButton17Click);
    connect(Edit2, &QLineEdit::returnPressed, this, &CalendarPage::GradButton17Click);
}

// Builds the title, the kind radio buttons, the search box, the list view and the command buttons.
void CalendarPage::buildRight(QWidget *panel) {
    Label27 = new QLabel(panel);
    Label27->setObjectName(QStringLiteral("Label27"));
    QFont title = Label27->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.4);
    Label27->setFont(title);

    auto radio = [panel](const QString &name) {
        auto *r = new QRadioButton(panel);
        r->setObjectName(name);
        return r;
    };
    RadioButton2 = radio(QStringLiteral("RadioButton2"));
    RadioButton3 = radio(QStringLiteral("RadioButton3"));
    RadioButton12 = radio(QStringLiteral("RadioButton12"));
    RadioButton13 = radio(QStringLiteral("RadioButton13"));
    // Appointments is the kind at start. Label50 stays hidden and only holds the checked kind's
    // caption for the search placeholder.
    RadioButton2->setChecked(true);
    Label50 = new QLabel(panel);
    Label50->setObjectName(QStringLiteral("Label50"));
    Label50->hide();

    EditButton2 = new QLineEdit(panel);
    EditButton2->setObjectName(QStringLiteral("EditButton2"));
    EditButton2->setMinimumWidth(260);
    EditButton2Button = EditButton2->addAction(Pictures::icon(QStringLiteral("search")), QLineEdit::TrailingPosition);
    EditButton2Button->setObjectName(QStringLiteral("EditButton2Button"));
    EditButton2Button->setToolTip(QStringLiteral("Search"));
    // The filter watches focus changes, which put the placeholder on and off.
    EditButton2->installEventFilter(this);

    GradButton18 = new GradButton(QString(), panel);
    GradButton18->setObjectName(QStringLiteral("GradButton18"));
    GradButton19 = new GradButton(QString(), panel);
    GradButton19->setObjectName(QStringLiteral("GradButton19"));
    GradButton19->setDropDownMark(true);
    for (GradButton *b : {GradButton18, GradButton19}) {
        b->setBaseColor(QColor(0xf2, 0xf2, 0xf2));
        b->setMinimumHeight(28);
    }

    VirtualStringTree2 = new QTreeView(panel);
    VirtualStringTree2->setObjectName(QStringLiteral("VirtualStringTree2"));
    VirtualStringTree2->setModel(m_list);
    VirtualStringTree2->setRootIsDecorated(false);
    VirtualStringTree2->setItemsExpandable(false);
    VirtualStringTree2->setUniformRowHeights(true);
    VirtualStringTree2->setAllColumnsShowFocus(true);
    VirtualStringTree2->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VirtualStringTree2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VirtualStringTree2->setContextMenuPolicy(Qt::CustomContextMenu);
    VirtualStringTree2->setTextElideMode(Qt::ElideRight);
    QHeaderView *header = VirtualStringTree2->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Type and subject widths are set once here; resetColumns sets the date and name widths again
    // at every reading.
    header->resizeSection(AppointmentList::TypeColumn, 97);
    header->resizeSection(AppointmentList::SubjectColumn, 250);
    resetColumns();
    showKindColumns();

    auto *kinds = new QHBoxLayout;
    for (QRadioButton *r : {RadioButton2, RadioButton3, RadioButton12, RadioButton13})
        kinds->addWidget(r);
    kinds->addStretch(1);
    kinds->addWidget(EditButton2);
    auto *commands = new QHBoxLayout;
    commands->addWidget(GradButton18);
    commands->addWidget(GradButton19);
    commands->addStretch(1);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label27);
    layout->addLayout(kinds);
    layout->addWidget(VirtualStringTree2, 1);
    layout->addLayout(commands);

    // toggled fires for the button turned off as well, so only the one turned on acts, and a
    // switch of kind reads the list once.
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Change();
    });
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton3Change();
    });
    connect(RadioButton12, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton12Change();
    });
    connect(RadioButton13, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton13Change();
    });
    connect(EditButton2Button, &QAction::triggered, this, &CalendarPage::EditButton2ButtonClick);
    connect(EditButton2, &QLineEdit::returnPressed, this, &CalendarPage::EditButton2ButtonClick);
    connect(header, &QHeaderView::sectionClicked, this, &CalendarPage::VirtualStringTree2HeaderClick);
    // The list grows by a page as the view comes near its end (or has room for more rows).
    m_list->setFetchedByView(false);
    QScrollBar *bar = VirtualStringTree2->verticalScrollBar();
    // Scrolling, a change of the scroll range and (through the viewport filter) a resize can each
    // bring more pages.
    connect(bar, &QScrollBar::valueChanged, this, &CalendarPage::readOnAsScrolled);
    connect(bar, &QScrollBar::rangeChanged, this, &CalendarPage::readOnAsScrolled);
    VirtualStringTree2->viewport()->installEventFilter(this);
}

// Sets every caption in the current language. It can run again on a language change: a placeholder
// showing in the box gets the new kind caption, while typed text stays.
void CalendarPage::applyTranslation() {
    GradButton13->setText(L10n::str(Key::form2gradbutton13caption));
    GradButton14->setText(L10n::str(Key::form2gradbutton14caption));
    GradButton15->setText(L10n::str(Key::form2gradbutton15caption));
    GradButton16->setText(L10n::str(Key::form2gradbutton16caption));
    GroupBox7->setTitle(L10n::str(Key::groupbox7caption));
    RadioButton2->setText(L10n::str(Key::pagecontrol1tabsheet3radiobutton2));
    RadioButton3->setText(L10n::str(Key::pagecontrol1tabsheet3radiobutton3));
    RadioButton12->setText(L10n::str(Key::pagecontrol1tabsheet3radiobutton12));
    RadioButton13->setText(L10n::str(Key::pagecontrol1tabsheet3radiobutton13));
    // Label50 must hold the new caption before placeholder() is read below.
    for (QRadioButton *r : {RadioButton2, RadioButton3, RadioButton12, RadioButton13}) {
        if (r->isChecked())
            Label50->setText(r->text());
    }
    // A placeholder on show follows the kind's new caption; a typed text stays.
    if (!EditButton2->hasFocus() && (EditButton2->text().isEmpty() || EditButton2->text().startsWith(kPlaceholderHead)))
        setSearchBoxText(placeholder(), true);
    Label27->setText(rangeTitle());
    m_list->retranslate();
    translateCommands();

    // The calendar's month and day names in the language of the texts.
    const MainWindowInterface *main = mainWindow();
    // Without a main window the calendar and the date box use English.
    const QLocale locale(main ? main->langCode() : QStringLiteral("en"));
    Calendar1->setLocale(locale);
    Edit2->setLocale(locale);
}

// ---- filters ----

QString CalendarPage::rangeTitle() const {
    // The title of the list: a fixed caption per range, or, for a single day, a caption followed
    // by that day formatted with the pattern shown and fixed separators.
    switch (m_range) {
    case ListRange::Today:
        return L10n::str(Key::form2gradbutton13clicklabel27caption);
    case ListRange::Week:
        return L10n::str(Key::form2gradbutton14clicklabel27caption);
    case ListRange::Month:
        return L10n::str(Key::form2gradbutton15clicklabel27caption);
    case ListRange::All:
        return L10n::str(Key::form2gradbutton16clicklabel27caption);
    case ListRange::Day:
        break;
    }
    return L10n::str(Key::form2calendar1changelabel27caption) +
           Dates::formatPattern(m_day.startOfDay(), QStringLiteral("d/m/yyyy"), Dates::Separators::Fixed);
}

// The chosen button gets the wide, light look with black text, and the rest get the narrower blue
// look with white text. A nullptr (a single day picked) leaves all four in the other look.
void CalendarPage::setChosenLook(GradButton *chosen) {
    for (GradButton *b : {GradButton13, GradButton14, GradButton15, GradButton16}) {
        const bool isChosen = b == chosen;
        b->setFixedWidth(isChosen ? kChosenWidth : kOtherWidth);
        b->setBaseColor(isChosen ? kChosenColor : kOtherColor);
        b->setCaptionColor(isChosen ? QColor(Qt::black) : QColor(Qt::white));
    }
}

// Sets the range, its day and the title, ends any search shown and reads the list. Only Today
// takes the clock's date; every other range takes the calendar's selected date.
void CalendarPage::chooseRange(ListRange range, GradButton *button) {
    m_range = range;
    m_day = range == ListRange::Today ? Clock::today() : Calendar1->selectedDate();
    if (button)
        setChosenLook(button);
    Label27->setText(rangeTitle());
    // A filter ends a search shown: the list is the filter's again.
    if (searchShown()) {
        EditButton2Tag = 0;
        EditButton2Button->setIcon(Pictures::icon(QStringLiteral("search")));
        EditButton2Button->setToolTip(QStringLiteral("Search"));
        setSearchBoxText(placeholder(), true);
    }
    RefreshAppointmentList();
}

void CalendarPage::GradButton13Click() {
    // Today also shows today in the calendar, without the calendar's own change.
    {
        // Blocked so that the calendar's own change does not first choose the Day range.
        const QSignalBlocker blocker(Calendar1);
        Calendar1->setSelectedDate(Clock::today());
    }
    chooseRange(ListRange::Today, GradButton13);
}

void CalendarPage::GradButton14Click() {
    chooseRange(ListRange::Week, GradButton14);
}

void CalendarPage::GradButton15Click() {
    chooseRange(ListRange::Month, GradButton15);
}

void CalendarPage::GradButton16Click() {
    chooseRange(ListRange::All, GradButton16);
}

void CalendarPage::Calendar1Change() {
    chooseRange(ListRange::Day, nullptr);
}

void CalendarPage::GradButton17Click() {
    // An unreadable date shows an error and changes nothing.
    const QDate day = Dates::readShortDate(Edit2->text());
    if (!day.isValid()) {
        // The filter, the title and the list stay as they are.
        Prompts::error(Dates::notADateMessage(Edit2->text()));
        return;
    }
    {
        // The change signal is blocked and Calendar1Change is called directly, so the day is read
        // exactly once whatever the calendar held before.
        const QSignalBlocker blocker(Calendar1);
        Calendar1->setSelectedDate(day);
    }
    Calendar1Change();
}

// ---- kinds ----

void CalendarPage::RadioButton2Change() {
    kindChosen(ListKind::Appointments, RadioButton2);
}

void CalendarPage::RadioButton3Change() {
    kindChosen(ListKind::Tasks, RadioButton3);
}

void CalendarPage::RadioButton12Change() {
    kindChosen(ListKind::Celebrations, RadioButton12);
}

void CalendarPage::RadioButton13Change() {
    kindChosen(ListKind::All, RadioButton13);
}

// Switches the kind. While a search is shown, clearSearch ends it and rereads with the All range;
// otherwise the current filter is read again with the new kind. The placeholder is put back in
// both cases, after clearSearch has emptied the box.
void CalendarPage::kindChosen(ListKind kind, QRadioButton *button) {
    Label50->setText(button->text());
    m_kind = kind;
    if (searchShown())
        clearSearch();
    else
        RefreshAppointmentList();
    setSearchBoxText(placeholder(), true);
    showKindColumns();
}

// Brings the kind in line with whichever radio button is checked, running kindChosen only when
// that kind differs from the current one.
void CalendarPage::syncFromRestoredProperties() {
    const std::pair<QRadioButton *, ListKind> kinds[] = {{RadioButton2, ListKind::Appointments},
                                                         {RadioButton3, ListKind::Tasks},
                                                         {RadioButton12, ListKind::Celebrations},
                                                         {RadioButton13, ListKind::All}};
    for (const auto &[button, kind] : kinds) {
        if (button->isChecked() && kind != m_kind)
            kindChosen(kind, button);
    }
}

// Shows only the columns for the current kind and hides the rest: for Tasks, start, end and
// subject.
void CalendarPage::showKindColumns() {
    using C = AppointmentList::Column;
    QList<int> shown;
    switch (m_kind) {
    case ListKind::Appointments:
        shown = {C::StartColumn, C::EndColumn, C::NameColumn, C::SubjectColumn};
        break;
    case ListKind::Tasks:
        shown = {C::StartColumn, C::EndColumn, C::SubjectColumn};
        break;
    case ListKind::Celebrations:
        shown = {C::TypeColumn, C::StartColumn, C::EndColumn, C::NameColumn};
        break;
    case ListKind::All:
        shown = {C::TypeColumn, C::StartColumn, C::EndColumn, C::SubjectColumn};
        break;
    }
    for (int column = 0; column < AppointmentList::ColumnCount; ++column)
        VirtualStringTree2->setColumnHidden(column, !shown.contains(column));
}

// ---- search ----

QString CalendarPage::placeholder() const {
    // The search box's placeholder text is the fixed head followed by the checked kind's caption.
    return kPlaceholderHead + Label50->text();
}

// The placeholder is real text in the box, told apart from typed text only by its grey colour.
void CalendarPage::setSearchBoxText(const QString &text, bool isPlaceholder) {
    EditButton2->setText(text);
    QPalette palette = EditButton2->palette();
    palette.setColor(QPalette::Text, isPlaceholder ? QColor(Qt::gray) : QColor(Qt::black));
    EditButton2->setPalette(palette);
}

// The search button toggles. While a search is shown it clears the search. Otherwise an empty box
// or the placeholder is ignored.
void CalendarPage::EditButton2ButtonClick() {
    if (searchShown()) {
        clearSearch();
        return;
    }
    const QString text = EditButton2->text();
    if (text.isEmpty() || text.startsWith(kPlaceholderHead))
        return;
    // Kept so that RefreshAppointmentList can run the same search again later.
    m_search = text;
    if (!readList(Randevu::searchCondition(text, m_kind)))
        return;
    // The button turns into a clear button only when the search has been read without error.
    EditButton2Tag = 1;
    EditButton2Button->setIcon(Pictures::icon(QStringLiteral("clear")));
    EditButton2Button->setToolTip(QStringLiteral("Clear search"));
}

// Ends a search: the range goes back to All, the All button takes the chosen look, the list is
// read again and the box is left empty.
void CalendarPage::clearSearch() {
    EditButton2Tag = 0;
    m_range = ListRange::All;
    setChosenLook(GradButton16);
    Label27->setText(rangeTitle());
    RefreshAppointmentList();
    EditButton2Button->setIcon(Pictures::icon(QStringLiteral("search")));
    EditButton2Button->setToolTip(QStringLiteral("Search"));
    setSearchBoxText(QString(), false);
}

void CalendarPage::EditButton2Enter() {
    // Compared without the trailing blank, so any text beginning with "Search in" is taken as the
    // placeholder and removed on focus; other text just turns black.
    if (EditButton2->text().startsWith(kPlaceholderHead.trimmed()))
        setSearchBoxText(QString(), false);
    else
        setSearchBoxText(EditButton2->text(), false);
}

// An empty box gets the placeholder back when it loses focus.
void CalendarPage::EditButton2Exit() {
    if (EditButton2->text().isEmpty())
        setSearchBoxText(placeholder(), true);
}

// Reacts to viewport resizes and to the search box's focus changes. Every event is still passed
// on.
bool CalendarPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == VirtualStringTree2->viewport() && event->type() == QEvent::Resize)
        readOnAsScrolled();
    if (watched == EditButton2) {
        if (event->type() == QEvent::FocusIn)
            EditButton2Enter();
        else if (event->type() == QEvent::FocusOut)
            EditButton2Exit();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the list ----

void CalendarPage::RefreshAppointmentList() {
    readList(searchShown() ? Randevu::searchCondition(m_search, m_kind)
                           : Randevu::listCondition(m_range, m_day, m_kind));
}

// True while the rows read would fit in the viewport with one row to spare, judged by row 0's
// height. With 20-pixel rows and a 300-pixel viewport, 15 rows (300 < 320) still leave room, but
// 16 rows (320) do not. An empty list gives false.
bool CalendarPage::hasRoomForRows() const {
    const int rows = m_list->rowCount();
    const int rowHeight = rows > 0 ? VirtualStringTree2->sizeHintForRow(0) : 0;
    return rowHeight > 0 && rows * rowHeight < VirtualStringTree2->viewport()->height() + rowHeight;
}

void CalendarPage::readOnAsScrolled() {
    // Nothing is read after a failed page read, before the list is open, or once its end is
    // reached.
    if (m_scrollReadFailed || !m_list->isOpen() || m_list->atEnd())
        return;
    // Scrolled to within a screen of the last row read: one page (the scroll bar takes the new rows only
    // when the view lays them out, and asks again then); room below the last row: as many as fill it.
    const QScrollBar *bar = VirtualStringTree2->verticalScrollBar();
    // With a maximum of 1000 and a page step of 200, a value of 800 or more asks for one page.
    bool wanted = bar->maximum() > 0 && bar->value() >= bar->maximum() - bar->pageStep();
    while (!m_list->atEnd() && (wanted || hasRoomForRows())) {
        // The scroll request is used up after one page; later pages come only while there is room.
        wanted = false;
        try {
            const WaitCursor wait;
            m_list->readNextPage();
        } catch (const DbError &e) {
            // Shown once; the list stops growing until it is read again.
            m_scrollReadFailed = true;
            Prompts::error(e.message());
            return;
        }
    }
}

// Opens the list with condition, then resets the header and reads the first pages. Returns false,
// after showing the error, when the open fails.
bool CalendarPage::readList(const Randevu::Statement &condition) {
    // A new reading lets scrolling read pages again.
    m_scrollReadFailed = false;
    const WaitCursor wait;
    try {
        m_list->open(condition);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return false;
    }
    resetColumns();
    readOnAsScrolled();
    return true;
}

void CalendarPage::resetColumns() {
    QHeaderView *header = VirtualStringTree2->header();
    // Every reading shows the start column as sorted descending.
    header->setSortIndicator(AppointmentList::StartColumn, Qt::DescendingOrder);
    // 100 pixels, or as much as a date and time of this system's formats takes in this font.
    const QString widest = Dates::formatShortDateTime(QDateTime(QDate(2000, 12, 28), QTime(22, 48)));
    const int dates = std::max(100, VirtualStringTree2->fontMetrics().horizontalAdvance(widest) + 16);
    header->resizeSection(AppointmentList::StartColumn, dates);
    header->resizeSection(AppointmentList::EndColumn, dates);
    header->resizeSection(AppointmentList::NameColumn, 250);
}

// Sorts the list by the clicked column. The order is always the opposite of the list's current
// order: from descending by start, a click on Subject gives ascending by subject.
void CalendarPage::VirtualStringTree2HeaderClick(int column) {
    // Every click turns the direction over, on a new column too.
    const Qt::SortOrder order = m_list->sortOrder() == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    try {
        const WaitCursor wait;
        m_list->sortBy(column, order);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // The indicator follows the list's actual sort, so a failed sort leaves the indicator on the
    // sort that stands.
    VirtualStringTree2->header()->setSortIndicator(m_list->sortColumn(), m_list->sortOrder());
}
