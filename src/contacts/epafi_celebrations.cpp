// The contact editor's "Personal celebrations": the Clear buttons and Remind boxes, the name-day picker over
// namedays.txt, and the save step that writes the birthday, anniversary and name-day rows.
#include "contacts/epafi.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/calc_namedays.h"
#include "calendar/namedaycalc.h"
#include "calendar/randevustore.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/textdecoding.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>

using L10n::Key;
using L10n::str;

namespace {

// The name-day list, read in the legacy code page of the program's language when it is not UTF-8.
bool loadNameDayList(NameDays::ListFile *file, QString *error) {
    // Without a main window the code page for "en" is used. Any ListLoad result other than Loaded
    // counts as a failure, and the caller shows the text that loadList left in *error.
    const MainWindowInterface *main = mainWindow();
    const QByteArray legacy = TextDecoding::legacyCodePage(main ? main->langCode() : QStringLiteral("en"));
    return NameDays::loadList(Paths::commonFile(QStringLiteral("namedays.txt")), legacy, file, error) ==
           NameDays::ListLoad::Loaded;
}

// One row of the name-day list: its name and date, kept for the save, and the list's order.
class NameDayItem final : public QTreeWidgetItem {
public:
    // Column 0 shows the name and column 1 the date in the program locale's "d MMMM" form, with no
    // year. VirtualStringTree1Click recognises these rows by dynamic_cast.
    explicit NameDayItem(Celebrations::NameDayEntry entry) : QTreeWidgetItem(UserType), m_entry(std::move(entry)) {
        setText(0, m_entry.name);
        setText(1, Dates::locale().toString(m_entry.date, QStringLiteral("d MMMM")));
    }
    const Celebrations::NameDayEntry &entry() const { return m_entry; }

    // Sorting compares the stored entries, not the shown text, by the tree's current sort column
    // (0 when the item is in no tree). The static_cast expects the other item to be a NameDayItem;
    // MyRollOut1Expand clears the tree and then adds only these.
    bool operator<(const QTreeWidgetItem &other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return Celebrations::lessThan(m_entry, static_cast<const NameDayItem &>(other).m_entry, column);
    }

private:
    Celebrations::NameDayEntry m_entry;
};

} // namespace

// The roll-out button toggles the name-day list by whether the tree is shown at that moment.
void TForm3::connectCelebrations() {
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm3::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm3::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm3::SpeedButton4Click);
    connect(DBEdit30, &QLineEdit::textChanged, this, &TForm3::DBEdit30Change);
    connect(DBEdit31, &QLineEdit::textChanged, this, &TForm3::DBEdit31Change);
    connect(MyRollOut1Button, &QPushButton::clicked, this, [this] {
        if (nameDayListOpen())
            MyRollOut1Collapse();
        else
            MyRollOut1Expand();
    });

    // Whole rows are selected and focused, and every row has one height, so the view need not
    // measure each row.
    VirtualStringTree1->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree1->setAllColumnsShowFocus(true);
    VirtualStringTree1->setUniformRowHeights(true);
    VirtualStringTree1->setMinimumHeight(220);
    // The date column takes what the panel leaves beside the names: no horizontal scroll bar.
    VirtualStringTree1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The header sorts by our rule, not Qt's (which starts every other column ascending).
    VirtualStringTree1->setSortingEnabled(false);
    // The indicator is shown although Qt's own sorting is off. Clicks go to
    // VirtualStringTree1HeaderClick, which sorts by m_nameDayOrder.
    QHeaderView *header = VirtualStringTree1->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSortIndicatorShown(true);
    connect(header, &QHeaderView::sectionClicked, this, &TForm3::VirtualStringTree1HeaderClick);
    // Both a click and an activation on a row pick that name day.
    connect(VirtualStringTree1, &QTreeWidget::itemClicked, this, &TForm3::VirtualStringTree1Click);
    connect(VirtualStringTree1, &QTreeWidget::itemActivated, this, &TForm3::VirtualStringTree1Click);
}

// ---- dates ----

void TForm3::SpeedButton2Click() {
    // Clearing the birthday also unticks its Remind box, so no reminder is kept for a date that is
    // gone.
    CheckBox1->setChecked(false);
    DBEdit30->clear();
}

void TForm3::SpeedButton3Click() {
    CheckBox2->setChecked(false);
    DBEdit31->clear();
}

// A Remind box cannot stay ticked beside an empty date, even when the field is emptied by hand.
void TForm3::DBEdit30Change() {
    if (DBEdit30->text().isEmpty())
        CheckBox1->setChecked(false);
}

void TForm3::DBEdit31Change() {
    if (DBEdit31->text().isEmpty())
        CheckBox2->setChecked(false);
}

// ---- the name day ----

void TForm3::SpeedButton4Click() {
    // The chosen name day is forgotten and the roll-out button's caption is set to match.
    CheckBox3->setChecked(false);
    m_nameDay.clear();
    showNameDayCaption();
}

void TForm3::showNameDayCaption() {
    // m_nameDay builds the caption from the two localized texts. It is called again after each
    // change to m_nameDay.
    MyRollOut1Button->setText(
        m_nameDay.caption(str(Key::form3myrollout1buttoncaption1), str(Key::form3myrollout1buttoncaption2)));
}

// The list counts as open while the tree is not hidden.
bool TForm3::nameDayListOpen() const {
    return !VirtualStringTree1->isHidden();
}

// The state, the caption and both emptied lists change before the file is read. A failed read
// therefore leaves the list open but empty, with the error shown.
void TForm3::MyRollOut1Expand() {
    m_nameDay.open();
    showNameDayCaption();
    ListBox2->clear();
    VirtualStringTree1->clear();
    VirtualStringTree1->show();

    NameDays::ListFile file;
    QString error;
    if (!loadNameDayList(&file, &error)) {
        Prompts::error(error);
        return;
    }
    // ListBox2 gets every raw line of the file, while the tree gets only the entries that
    // readEntries could parse.
    ListBox2->addItems(file.lines);
    const Celebrations::NameDayEntries read = Celebrations::readEntries(file.lines);
    QList<QTreeWidgetItem *> items;
    items.reserve(read.entries.size());
    for (const Celebrations::NameDayEntry &entry : read.entries)
        items << new NameDayItem(entry);
    VirtualStringTree1->addTopLevelItems(items);
    // Each opening starts from m_nameDayOrder's reset order, and the header indicator and the sort
    // are set to match it.
    m_nameDayOrder.reset();
    VirtualStringTree1->header()->setSortIndicator(m_nameDayOrder.column(), m_nameDayOrder.order());
    VirtualStringTree1->sortItems(m_nameDayOrder.column(), m_nameDayOrder.order());
    // One message for the whole list, however many of its lines cannot be read.
    if (read.unreadable > 0)
        Prompts::error(TMyThread6::DateErrorText);
}

// The tree is hidden first because nameDayListOpen reads its visibility.
void TForm3::MyRollOut1Collapse() {
    VirtualStringTree1->hide();
    m_nameDay.close();
    showNameDayCaption();
}

// m_nameDayOrder works out the new column and direction from the clicked column and its own state.
void TForm3::VirtualStringTree1HeaderClick(int column) {
    m_nameDayOrder.click(column);
    // Set after the header's own flip, which this handler overrides.
    VirtualStringTree1->header()->setSortIndicator(m_nameDayOrder.column(), m_nameDayOrder.order());
    VirtualStringTree1->sortItems(m_nameDayOrder.column(), m_nameDayOrder.order());
}

void TForm3::VirtualStringTree1Click(QTreeWidgetItem *item) {
    // Anything other than a NameDayItem is ignored. Choosing a row closes the list, and
    // MyRollOut1Collapse then shows the choice in the caption.
    const auto *row = dynamic_cast<const NameDayItem *>(item);
    if (!row)
        return;
    m_nameDay.choose(row->entry().name, row->entry().date);
    MyRollOut1Collapse();
}

// ---- the save ----

void TForm3::saveCelebrations(qint64 key) {
    // The rows are written for the contact with the given key, with the name currently in
    // nameEdit.
    const QString connection = connectionName();
    const Randevu::RandevuStore store(connection);
    const Celebrations::Writer writer(connection, key, nameEdit->text());
    const QDate today = Clock::today();
    // There is one entry per dated celebration: its type, its date field, its Remind box and the
    // localized label passed to planDate.
    const struct {
        const QString &type;
        QLineEdit *edit;
        QCheckBox *remind;
        Key label;
    } dates[] = {{Randevu::TypeBirthday, DBEdit30, CheckBox1, Key::form3label17caption},
                 {Randevu::TypeAnniversary, DBEdit31, CheckBox2, Key::form3label18caption}};
    for (const auto &d : dates) {
        const QString text = d.edit->text();
        // An empty date counts zero stored rows without a query. Otherwise this contact's rows of
        // that type are counted and passed to planDate with the text, the tick and today, and
        // writer applies the plan that planDate returns.
        const int present = text.trimmed().isEmpty() ? 0 : store.countCelebrations(key, d.type);
        writer.apply(d.type, Celebrations::planDate(text, d.remind->isChecked(), str(d.label), today, present));
    }
    // The list is passed as a callback, so the file is read only when planNameDay calls it. A
    // failed read is thrown as a DbError and leaves this method.
    const Celebrations::NameDayPlan nameDay = Celebrations::planNameDay(m_nameDay, [] {
        NameDays::ListFile file;
        QString error;
        if (!loadNameDayList(&file, &error))
            throw DbError(error);
        return file.lines;
    });
    writer.apply(nameDay, CheckBox3->isChecked(), str(Key::form3label19caption));
}
