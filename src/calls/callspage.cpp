/*
 * Builds the calls page's widgets, lays them out and connects each control to its handler.
 * openCalls then points the grid at the data's INCOMING paged list, sets its columns, alignment,
 * date text and widths, and opens it with a statement made from the applied filter and the sort.
 * Search, period filter, "Show all" and "Undo filter" all go through apply(), which stores the
 * filter, while reopen() rebuilds the statement from it and the sort. The grid's selection and the
 * list's current row follow each other, with m_syncing stopping the echo. Delete, print and
 * create-contact work on the applied filter or selected row and stop early when nothing is listed.
 */
#include "calls/callspage.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "calls/callsreport.h"
#include "data/maindata.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "report/reportpreview.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

using L10n::Key;

namespace {

// The three tables are matched by index: column 0 is IMEROM, 1 is NMBR and 2 is ONOMA, each with
// its title key and design width.
const QStringList gridFields{QStringLiteral("IMEROM"), QStringLiteral("NMBR"), QStringLiteral("ONOMA")};
constexpr Key titleKeys[] = {Key::pagecontrol1tabsheet2dbgrid1column0caption,
                             Key::pagecontrol1tabsheet2dbgrid1column1caption,
                             Key::pagecontrol1tabsheet2dbgrid1column2caption};
// Design widths in pixels; openCalls may widen column 0 to fit the formatted date and time.
constexpr int gridWidths[] = {101, 120, 200};

// Editable, so a time other than a whole hour can be typed; the text is only checked by
// CallsFilter::readHour when OK is pressed. The loop adds 24 items, e.g. h=7 gives "07:00" through
// the two-wide, zero-padded argument.
QComboBox *hourBox(const QString &name, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    for (int h = 0; h < 24; ++h)
        box->addItem(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    box->setCurrentText(QStringLiteral("12:00"));
    return box;
}

// Sets the object name and hands back the same pointer with its own type, so a widget can be made
// and named in one expression.
template <class W> W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

CallsPage::CallsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet2"));

    GroupBox3 = named(new QGroupBox(this), "GroupBox3");
    Label1 = named(new QLabel(GroupBox3), "Label1");
    Edit3 = named(new QLineEdit(GroupBox3), "Edit3");
    Edit3->setMinimumWidth(160);
    GradButton10 = named(new QPushButton(GroupBox3), "GradButton10");
    auto *search = new QGridLayout(GroupBox3);
    search->addWidget(Label1, 0, 0);
    search->addWidget(Edit3, 1, 0);
    search->addWidget(GradButton10, 2, 0, Qt::AlignLeft);
    // The stretch on the empty fourth row keeps the label, box and button together at the top of
    // the group.
    search->setRowStretch(3, 1);

    GroupBox6 = named(new QGroupBox(this), "GroupBox6");
    Label20 = named(new QLabel(GroupBox6), "Label20");
    Label22 = named(new QLabel(GroupBox6), "Label22");
    Label23 = named(new QLabel(GroupBox6), "Label23");
    // Both bounds start at today, and both hour boxes at 12:00.
    DateEdit1 = named(new QDateEdit(QDate::currentDate(), GroupBox6), "DateEdit1");
    DateEdit2 = named(new QDateEdit(QDate::currentDate(), GroupBox6), "DateEdit2");
    for (QDateEdit *e : {DateEdit1, DateEdit2})
        e->setCalendarPopup(true);
    ComboBox4 = hourBox(QStringLiteral("ComboBox4"), GroupBox6);
    ComboBox5 = hourBox(QStringLiteral("ComboBox5"), GroupBox6);
    RadioButton4 = named(new QRadioButton(GroupBox6), "RadioButton4");
    RadioButton7 = named(new QRadioButton(GroupBox6), "RadioButton7");
    // With RadioButton4 checked, OK combines the search box's text with the period; with
    // RadioButton7 checked the period is used alone.
    RadioButton4->setChecked(true);
    // This caption is set here and is not in applyTranslation's table, so it stays "OK" in every
    // language.
    GradButton11 = named(new QPushButton(QStringLiteral("OK"), GroupBox6), "GradButton11");
    GradButton12 = named(new QPushButton(GroupBox6), "GradButton12");
    auto *filter = new QGridLayout(GroupBox6);
    filter->addWidget(Label23, 0, 2);
    filter->addWidget(Label20, 1, 0);
    filter->addWidget(DateEdit1, 1, 1);
    filter->addWidget(ComboBox4, 1, 2);
    filter->addWidget(Label22, 2, 0);
    filter->addWidget(DateEdit2, 2, 1);
    filter->addWidget(ComboBox5, 2, 2);
    auto *radios = new QVBoxLayout;
    radios->addWidget(RadioButton4);
    radios->addWidget(RadioButton7);
    filter->addLayout(radios, 1, 3, 2, 1);
    auto *filterButtons = new QVBoxLayout;
    filterButtons->addWidget(GradButton11);
    filterButtons->addWidget(GradButton12);
    filter->addLayout(filterButtons, 1, 4, 2, 1);
    // The radios and buttons each span rows 1 and 2; column 5's stretch takes the spare width, so
    // the controls stay on the left.
    filter->setColumnStretch(5, 1);

    dbGrid1 = named(new QTableView(this), "dbGrid1");
    dbGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGrid1->setWordWrap(false);
    dbGrid1->setCornerButtonEnabled(false);
    // The "Tag" property mirrors m_sort.tag() and is set again at each title click.
    dbGrid1->setProperty("Tag", m_sort.tag());
    QHeaderView *titles = dbGrid1->horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setSectionsClickable(true);
    QHeaderView *indicator = dbGrid1->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one text line plus 6 pixels.
    indicator->setDefaultSectionSize(fontMetrics().height() + 6);
    indicator->setFixedWidth(14);

    GradButton7 = named(new QPushButton(this), "GradButton7");
    GradButton8 = named(new QPushButton(this), "GradButton8");
    GradButton9 = named(new QPushButton(this), "GradButton9");
    auto *commands = new QHBoxLayout;
    commands->addWidget(GradButton7);
    commands->addWidget(GradButton8);
    commands->addWidget(GradButton9);
    commands->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(GroupBox3);
    top->addWidget(GroupBox6, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(dbGrid1, 1);
    layout->addLayout(commands);

    // textChanged fires at each keystroke and also on clear(), so every change reopens the list;
    // GradButton10Click relies on this.
    connect(Edit3, &QLineEdit::textChanged, this, &CallsPage::Edit3Change);
    connect(GradButton10, &QPushButton::clicked, this, &CallsPage::GradButton10Click);
    connect(GradButton11, &QPushButton::clicked, this, &CallsPage::GradButton11Click);
    connect(GradButton12, &QPushButton::clicked, this, &CallsPage::GradButton12Click);
    connect(titles, &QHeaderView::sectionClicked, this, &CallsPage::dbGrid1TitleClick);
    connect(GradButton7, &QPushButton::clicked, this, &CallsPage::GradButton7Click);
    connect(GradButton8, &QPushButton::clicked, this, &CallsPage::GradButton8Click);
    connect(GradButton9, &QPushButton::clicked, this, &CallsPage::GradButton9Click);

    // m_list is still null here, so column titles are skipped until openCalls calls this again.
    applyTranslation();
}

void CallsPage::openCalls(MainData &data) {
    m_data = &data;
    m_list = &data.INCOMING;
    m_list->setColumns(gridFields);
    m_list->setAlignment(0, Qt::AlignCenter);
    m_list->setAlignment(1, Qt::AlignCenter);
    m_list->setDisplayText(QStringLiteral("IMEROM"),
                           [](const QVariant &v) { return Dates::formatShortDateTime(v.toDateTime()); });
    dbGrid1->setModel(m_list);
    // The design widths, wider where the system's date format or font needs more room than they give.
    const QDateTime widest(QDate(2026, 12, 28), QTime(23, 58));
    // A sample date-time is formatted the same way the grid formats IMEROM, and 16 pixels are
    // added as margin. If the text measures 110 px, column 0 gets max(101, 126) = 126.
    const int dateWidth = dbGrid1->fontMetrics().horizontalAdvance(Dates::formatShortDateTime(widest)) + 16;
    for (int i = 0; i < int(std::size(gridWidths)); ++i)
        dbGrid1->setColumnWidth(i, i == 0 ? qMax(gridWidths[i], dateWidth) : gridWidths[i]);

    // The grid's selected call and the list's current row are one: a refresh keeps the call selected.
    connect(dbGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // m_syncing is set while selectCurrentRow moves the selection, so that move does
                // not write back into the list. An invalid index leaves the list's row as it is.
                if (!m_syncing && current.isValid())
                    m_list->setCurrentRow(current.row());
            });
    connect(m_list, &PagedList::currentChanged, this, &CallsPage::selectCurrentRow);
    // A page fetch that fails while scrolling is shown as an error message rather than thrown.
    connect(m_list, &PagedList::fetchFailed, this, [](const QString &message) { Prompts::error(message); });
    // Now that m_list is set, this call also sets the three column titles.
    applyTranslation();

    // The first open uses the default filter and sort; a DbError from open() is not caught here
    // and reaches the caller.
    m_list->setStatement(m_filter.listStatement(m_sort));
    m_list->open();
}

void CallsPage::applyTranslation() {
    setWindowTitle(L10n::str(Key::pagecontrol1tabsheet2caption));
    const std::pair<QWidget *, Key> captions[] = {
        {GroupBox3, Key::pagecontrol1tabsheet2groupbox3caption},
        {Label1, Key::pagecontrol1tabsheet2groupbox3label1caption},
        {GradButton10, Key::pagecontrol1tabsheet2groupbox3gradbutton10caption},
        {GroupBox6, Key::pagecontrol1tabsheet2groupbox6caption},
        {Label20, Key::pagecontrol1tabsheet2groupbox6label20caption},
        {Label22, Key::pagecontrol1tabsheet2groupbox6label22caption},
        {Label23, Key::pagecontrol1tabsheet2groupbox6label23caption},
        {RadioButton4, Key::pagecontrol1tabsheet2groupbox6radiobutton4caption},
        {RadioButton7, Key::pagecontrol1tabsheet2groupbox6radiobutton7caption},
        {GradButton12, Key::pagecontrol1tabsheet2groupbox6gradbutton12caption},
        {GradButton7, Key::pagecontrol1tabsheet2gradbutton7caption},
        {GradButton8, Key::pagecontrol1tabsheet2gradbutton8caption},
        {GradButton9, Key::pagecontrol1tabsheet2gradbutton9caption},
    };
    for (const auto &[control, key] : captions) {
        const QString text = L10n::str(key);
        // QGroupBox is checked first because it takes its text as a title. Radio buttons and push
        // buttons both fall through to QAbstractButton.
        if (auto *box = qobject_cast<QGroupBox *>(control))
            box->setTitle(text);
        else if (auto *label = qobject_cast<QLabel *>(control))
            label->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->setText(text);
    }
    if (m_list)
        for (int i = 0; i < int(std::size(titleKeys)); ++i)
            m_list->setTitle(i, L10n::str(titleKeys[i]));
}

// ---- handlers ----

void CallsPage::Edit3Change() {
    // Each change in the box replaces the applied filter with a number-prefix one, so a period
    // filter in force ends here.
    apply(CallsFilter::numberPrefix(Edit3->text()));
}

// Clearing a non-empty box already runs Edit3Change through textChanged, so it is not called a
// second time.
void CallsPage::GradButton10Click() {
    // An empty box does not change, yet "Show all" still ends a period filter.
    if (Edit3->text().isEmpty())
        Edit3Change();
    else
        Edit3->clear();
}

// Both hour boxes are read before anything is applied. The first one that does not parse shows its
// label and text, and the applied filter stays as it was.
void CallsPage::GradButton11Click() {
    const std::pair<QComboBox *, QLabel *> bounds[] = {{ComboBox4, Label20}, {ComboBox5, Label22}};
    QTime hours[2];
    for (int i = 0; i < 2; ++i) {
        const std::optional<QTime> hour = CallsFilter::readHour(bounds[i].first->currentText());
        if (!hour) {
            Prompts::error(L10n::str(Key::pagecontrol1tabsheet2gradbutton11clickhourmessage)
                               .arg(bounds[i].second->text(), bounds[i].first->currentText()));
            return;
        }
        hours[i] = *hour;
    }
    // When RadioButton4 is checked, the box's text is passed as it is, even when empty.
    const std::optional<QString> prefix =
        RadioButton4->isChecked() ? std::optional<QString>(Edit3->text()) : std::nullopt;
    apply(CallsFilter::period(QDateTime(DateEdit1->date(), hours[0]), QDateTime(DateEdit2->date(), hours[1]), prefix));
}

// "Undo filter" reapplies only the prefix search from the box's current text, which drops the
// period.
void CallsPage::GradButton12Click() {
    Edit3Change();
}

// Does nothing before openCalls, or for a column without a field. The sort mark goes on the
// clicked column only, and every other column's decoration is cleared.
void CallsPage::dbGrid1TitleClick(int column) {
    if (!m_list)
        return;
    const QString field = m_list->fieldAt(column);
    if (field.isEmpty())
        return;
    m_sort.titleClick(field);
    dbGrid1->setProperty("Tag", m_sort.tag());
    for (int i = 0; i < m_list->columnCount(); ++i)
        m_list->setTitleDecoration(i, i == column ? QVariant(Pictures::sortMark(m_sort.tag())) : QVariant());
    reopen();
}

void CallsPage::GradButton7Click() {
    if (listIsEmpty())
        return;
    // The list is refreshed whether the user declines, the delete fails or it succeeds.
    if (Prompts::question(L10n::str(Key::form2bitbtn1clickdanet))) {
        // What the applied filter selects, with the values it was applied with: not what the boxes hold now.
        Dataset &query = m_data->Query1;
        try {
            query.close();
            // The delete statement and its parameters come from m_filter, so they match the rows
            // the grid was opened on.
            query.setSql(m_filter.deleteSql());
            const QVariantMap values = m_filter.values();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                query.setParam(it.key(), it.value());
            (void)query.execSql();
        } catch (const DbError &e) {
            Prompts::error(e.message());
        }
    }
    try {
        m_list->refresh();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

void CallsPage::GradButton8Click() {
    if (listIsEmpty()) {
        Prompts::message(L10n::str(Key::form2bitbtn3clickshowmessage));
        return;
    }
    // The rows as listed: the applied filter in the grid's order, read again from the database.
    CallsReport print(m_list->connectionName(), m_list->statement());
    // Only a period filter gives the report a title, built from two translated parts and the
    // filter's bounds. A prefix search prints untitled.
    const QString title = m_filter.kind() == CallsFilter::Kind::Period
                              ? L10n::str(Key::form2bitbtn3clickmemo10memotext1) + m_filter.fromText() +
                                    L10n::str(Key::form2bitbtn3clickmemo10memotext2) + m_filter.toText()
                              : QString();
    MainWindowInterface *main = mainWindow();
    // The report uses the main window's language, or "en" when the page has no main window.
    if (!print.prepare(main ? main->langCode() : QStringLiteral("en"), title)) {
        Prompts::error(print.errorString());
        return;
    }
    ReportPreview::exec(print.report(), window());
}

void CallsPage::GradButton9Click() {
    // The call selected in the grid: the list's rows may have moved since (a call came in).
    const QModelIndexList selected =
        dbGrid1->selectionModel() ? dbGrid1->selectionModel()->selectedRows() : QModelIndexList();
    if (listIsEmpty() || selected.isEmpty()) {
        Prompts::message(L10n::str(Key::pagecontrol1tabsheet2bitbtn2clickshowmessage));
        return;
    }
    // The number is read from the selected row's NMBR field; without a main window nothing
    // happens.
    if (MainWindowInterface *main = mainWindow())
        main->openNewContactEditor(m_list->textAt(selected.first().row(), QStringLiteral("NMBR")));
}

// ---- helpers ----

void CallsPage::apply(const CallsFilter &filter) {
    // Before openCalls, reopen returns at once, but the filter is still kept and used for the
    // first open.
    m_filter = filter;
    reopen();
}

void CallsPage::reopen() {
    if (!m_list)
        return;
    // The statement is rebuilt on each open from the applied filter and the current sort.
    m_list->setStatement(m_filter.listStatement(m_sort));
    try {
        m_list->open();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// Moves the grid's selection to the list's current row, for example after a refresh.
void CallsPage::selectCurrentRow() {
    QItemSelectionModel *selection = dbGrid1->selectionModel();
    if (!selection || !m_list)
        return;
    m_syncing = true;
    const int row = m_list->currentRow();
    // A negative row means the list has no current row, so the selection is cleared.
    if (row < 0)
        selection->clear();
    else
        selection->setCurrentIndex(m_list->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

bool CallsPage::listIsEmpty() const {
    // True when the list was never opened, is not active, or has no rows.
    return !m_list || !m_list->isActive() || m_list->isEmpty();
}
