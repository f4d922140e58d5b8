/*
 * Builds the search group's widgets and keeps a SearchOptions in step with the check boxes and
 * radio buttons. Each user action becomes a ContactQuery opened on the shared ContactList. Text
 * edits run a search, or the category filter when the text is empty. Box and mode changes re-run
 * the current text after trimming it. Changes the program makes to a control are wrapped in
 * QSignalBlocker, so they do not re-enter these handlers. A DbError from opening the list goes to
 * showError rather than propagating.
 */
#include "contacts/contactsearchpanel.h"

#include "app/localization.h"
#include "contacts/contactlist.h"
#include "data/database.h"
#include "contacts/rollpanel.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using L10n::Key;

namespace {

// Leading and trailing characters up to the blank, as the search options trim the text.
QString trimBlanks(const QString &text)
{
    // Every character with a code at or below 0x20 (the blank and control characters) counts as a
    // blank. For example, "  ab\t " becomes "ab".
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

// Indexed by SearchFields::Box, so entry i holds the caption key of CheckBox i+1.
constexpr std::array<Key, SearchFields::BoxCount> boxKeys = {
    Key::pagecontrol1tabsheet1groupbox1checkbox1caption, Key::pagecontrol1tabsheet1groupbox1checkbox2caption,
    Key::pagecontrol1tabsheet1groupbox1checkbox3caption, Key::pagecontrol1tabsheet1groupbox1checkbox4caption,
    Key::pagecontrol1tabsheet1groupbox1checkbox5caption};

// Looked up on every call, so the captions follow the current language.
std::array<QString, SearchFields::BoxCount> boxCaptions()
{
    std::array<QString, SearchFields::BoxCount> out;
    for (int i = 0; i < SearchFields::BoxCount; ++i)
        out[i] = L10n::str(boxKeys[i]);
    return out;
}

QRadioButton *radio(const QString &name, QWidget *parent)
{
    auto *r = new QRadioButton(parent);
    r->setObjectName(name);
    return r;
}

} // namespace

ContactSearchPanel::ContactSearchPanel(ContactList *list, QWidget *parent)
    : QWidget(parent), GroupBox1(new QGroupBox(this)), m_list(list)
{
    setObjectName(QStringLiteral("ContactSearchPanel"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(260);
    SpeedButton1 = new QToolButton(GroupBox1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    SpeedButton1->setAutoRaise(true);
    Label3 = new QLabel(GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    ComboBox2 = new QComboBox(GroupBox1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(false);
    ComboBox2->setMinimumWidth(160);
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    SpkRollPanel3 = new RollPanel(GroupBox1);
    SpkRollPanel3->setObjectName(QStringLiteral("SpkRollPanel3"));
    // The options widget is created without a parent and handed to the roll panel by setContents
    // below.
    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("SearchOptions"));
    auto *fields = new QHBoxLayout;
    for (int i = 0; i < SearchFields::BoxCount; ++i) {
        CheckBox[i] = new QCheckBox(options);
        CheckBox[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // All boxes start ticked, matching the default of SearchOptions.
        CheckBox[i]->setChecked(true);
        fields->addWidget(CheckBox[i]);
    }
    // Each radio group lives in a frame of its own, so that the groups do not exclude each other.
    auto *allFrame = new QWidget(options);
    auto *allLayout = new QHBoxLayout(allFrame);
    allLayout->setContentsMargins(0, 0, 0, 0);
    // RadioButton1 sits alone in its frame. While it excludes itself, a user click can only choose
    // it, never unchoose it, so RadioButton1Change sees only the chosen state.
    RadioButton1 = radio(QStringLiteral("RadioButton1"), allFrame);
    RadioButton1->setChecked(true);
    allLayout->addWidget(RadioButton1);
    fields->addWidget(allFrame);
    fields->addStretch();
    auto *whereFrame = new QWidget(options);
    auto *whereLayout = new QHBoxLayout(whereFrame);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    RadioButton9 = radio(QStringLiteral("RadioButton9"), whereFrame);
    RadioButton8 = radio(QStringLiteral("RadioButton8"), whereFrame);
    // "Anywhere" and "all contacts" start chosen, matching SearchOptions::beginning and
    // selectedCategory being false.
    RadioButton9->setChecked(true);
    whereLayout->addWidget(RadioButton9);
    whereLayout->addWidget(RadioButton8);
    whereLayout->addStretch();
    auto *scopeFrame = new QWidget(options);
    auto *scopeLayout = new QHBoxLayout(scopeFrame);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    RadioButton10 = radio(QStringLiteral("RadioButton10"), scopeFrame);
    RadioButton11 = radio(QStringLiteral("RadioButton11"), scopeFrame);
    RadioButton10->setChecked(true);
    scopeLayout->addWidget(RadioButton10);
    scopeLayout->addWidget(RadioButton11);
    scopeLayout->addStretch();
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(4, 0, 4, 2);
    optionsLayout->setSpacing(2);
    optionsLayout->addLayout(fields);
    auto *modes = new QHBoxLayout;
    modes->addWidget(whereFrame);
    modes->addSpacing(24);
    modes->addWidget(scopeFrame);
    modes->addStretch();
    optionsLayout->addLayout(modes);
    SpkRollPanel3->setContents(options);

    // Left empty here; windows add their own widgets to its layout through extraRow().
    m_extra = new QWidget(GroupBox1);
    auto *extra = new QHBoxLayout(m_extra);
    extra->setContentsMargins(0, 0, 0, 0);

    auto *row = new QHBoxLayout;
    row->addWidget(Edit1, 2);
    row->addWidget(SpeedButton1);
    row->addSpacing(16);
    row->addWidget(Label3);
    row->addWidget(ComboBox2, 1);
    row->addSpacing(16);
    row->addWidget(m_extra);
    row->addStretch();
    auto *group = new QVBoxLayout(GroupBox1);
    group->setContentsMargins(6, 4, 6, 4);
    group->setSpacing(2);
    group->addLayout(row);
    group->addWidget(SpkRollPanel3);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GroupBox1);

    // Default error display; a window may replace it, and an empty function makes run() drop the
    // message.
    showError = [](const QString &message) { Prompts::error(message); };

    // User actions only: textEdited, clicked and activated are not emitted for changes the program makes.
    connect(Edit1, &QLineEdit::textEdited, this, &ContactSearchPanel::Edit1Change);
    connect(ComboBox2, &QComboBox::activated, this, &ContactSearchPanel::ComboBox2Change);
    for (SearchFields::Box box : SearchFields::boxes)
        connect(CheckBox[box], &QCheckBox::clicked, this, [this, box] { CheckBoxChange(box); });
    connect(RadioButton1, &QRadioButton::clicked, this, &ContactSearchPanel::RadioButton1Change);
    // Both buttons of the group report clicks, including a click on the one already chosen. The
    // comparison with m_options makes only a real change re-run the search.
    for (QRadioButton *r : {RadioButton8, RadioButton9})
        connect(r, &QRadioButton::clicked, this, [this] {
            if (RadioButton8->isChecked() != m_options.beginning)
                RadioButton9Change();
        });
    // toggled fires for program changes too. That is harmless here because the handler only
    // records the scope and runs no search.
    for (QRadioButton *r : {RadioButton10, RadioButton11})
        connect(r, &QRadioButton::toggled, this, [this] { m_options.selectedCategory = RadioButton11->isChecked(); });
    connect(SpeedButton1, &QToolButton::clicked, this, &ContactSearchPanel::SpeedButton1Click);

    // The combo starts with only the "All" item, and the captions and group title are set before
    // first show.
    setCategories({});
    applyTranslation();
}

void ContactSearchPanel::run(const ContactQuery &query)
{
    try {
        m_list->open(query);
    } catch (const DbError &e) {
        if (showError)
            showError(e.message());
    }
}

// Index 0 is "All"; -1 (no item at all) is treated the same way.
bool ContactSearchPanel::allCategoriesChosen() const
{
    // The first item is "All" in whatever language it was written.
    return ComboBox2->currentIndex() <= 0;
}

// Order matters. Empty text falls back to the category filter. A search within the chosen category
// runs only when that option is on and a real category is chosen. Any other search covers every
// contact, so the combo is first set back to "All" without a signal, keeping it from showing a
// filter the list does not apply.
void ContactSearchPanel::Edit1Change()
{
    const QString text = Edit1->text();
    if (text.isEmpty()) {
        ComboBox2Change();
        return;
    }
    if (m_options.selectedCategory && !allCategoriesChosen()) {
        run(ContactQuery::search(text, m_options.columns(), m_options.beginning, ComboBox2->currentText()));
        return;
    }
    {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->setCurrentIndex(0);
    }
    run(ContactQuery::search(text, m_options.columns(), m_options.beginning));
}

// The list is opened first, then the text is cleared silently. The box then no longer shows a
// search the list no longer applies, and clearing it does not trigger Edit1Change.
void ContactSearchPanel::ComboBox2Change()
{
    run(ContactQuery::categoryFilter(allCategoriesChosen() ? QString() : ComboBox2->currentText()));
    const QSignalBlocker block(Edit1);
    Edit1->clear();
}

// Writes the trimmed text back into the box without signals, then runs Edit1Change on it. Text
// that is all blanks becomes empty and so runs the category filter.
void ContactSearchPanel::rerunTrimmed()
{
    {
        const QSignalBlocker block(Edit1);
        Edit1->setText(trimBlanks(Edit1->text() + QLatin1Char(' ')));
    }
    Edit1Change();
}

// Changes the "All" mark without reaching any listener of RadioButton1. This method only mirrors
// the box state.
void ContactSearchPanel::setAllChosen(bool chosen)
{
    if (RadioButton1->isChecked() == chosen)
        return;
    const QSignalBlocker block(RadioButton1);
    // A lone radio button can be unchosen only while it does not exclude itself.
    RadioButton1->setAutoExclusive(false);
    RadioButton1->setChecked(chosen);
    RadioButton1->setAutoExclusive(true);
}

// If SearchOptions refuses to untick the last ticked box, the box is ticked again silently. After
// that the caption and the "All" mark are brought up to date, and the search re-runs with the new
// columns.
void ContactSearchPanel::CheckBoxChange(SearchFields::Box box)
{
    if (!m_options.setTicked(box, CheckBox[box]->isChecked())) {
        // The last ticked box stays ticked.
        const QSignalBlocker block(CheckBox[box]);
        CheckBox[box]->setChecked(true);
    }
    updateCaption();
    setAllChosen(m_options.allTicked());
    rerunTrimmed();
}

// Each unticked box is ticked silently and passed through CheckBoxChange, so the boxes are
// appended to the tick order in box order. The search therefore re-runs once per newly ticked box.
// Example: with Tin and Address unticked, the order ends in Tin, Address after two re-runs.
void ContactSearchPanel::RadioButton1Change()
{
    if (!RadioButton1->isChecked() || m_options.allTicked())
        return;
    for (SearchFields::Box box : SearchFields::boxes)
        if (!CheckBox[box]->isChecked()) {
            {
                const QSignalBlocker block(CheckBox[box]);
                CheckBox[box]->setChecked(true);
            }
            CheckBoxChange(box);
        }
}

// Reached only when the chosen button differs from the stored option (see the clicked handlers
// above).
void ContactSearchPanel::RadioButton9Change()
{
    m_options.beginning = RadioButton8->isChecked();
    rerunTrimmed();
}

// The text is cleared silently and Edit1Change is called directly, so the empty text runs the
// category filter once. Focus then returns to the box.
void ContactSearchPanel::SpeedButton1Click()
{
    {
        const QSignalBlocker block(Edit1);
        Edit1->clear();
    }
    Edit1Change();
    Edit1->setFocus();
}

// Item 0, "All", is skipped.
QStringList ContactSearchPanel::categories() const
{
    QStringList out;
    for (int i = 1; i < ComboBox2->count(); ++i)
        out << ComboBox2->itemText(i);
    return out;
}

// Signals are blocked, so refilling runs no ComboBox2Change. Any previously chosen category is
// dropped, and "All" is chosen.
void ContactSearchPanel::setCategories(const QStringList &names)
{
    const QSignalBlocker block(ComboBox2);
    ComboBox2->clear();
    ComboBox2->addItem(L10n::str(Key::form2combobox2changeifcombobox2text));
    ComboBox2->addItems(names);
    ComboBox2->setCurrentIndex(0);
}

// SearchOptions may tick Name when no control was ticked. The loop writes that decision back to
// the check boxes silently, so controls and options agree. The tick order restarts in box order.
void ContactSearchPanel::syncFromControls()
{
    std::array<bool, SearchFields::BoxCount> ticked{};
    for (SearchFields::Box box : SearchFields::boxes)
        ticked[box] = CheckBox[box]->isChecked();
    m_options.resetTo(ticked);
    for (SearchFields::Box box : SearchFields::boxes)
        if (m_options.isTicked(box) != CheckBox[box]->isChecked()) {
            const QSignalBlocker block(CheckBox[box]);
            CheckBox[box]->setChecked(m_options.isTicked(box));
        }
    setAllChosen(m_options.allTicked());
    m_options.beginning = RadioButton8->isChecked();
    m_options.selectedCategory = RadioButton11->isChecked();
    updateCaption();
}

void ContactSearchPanel::updateCaption()
{
    GroupBox1->setTitle(m_options.caption(L10n::str(Key::pagecontrol1tabsheet1groupbox1caption), boxCaptions()));
}

// The caption order is rebuilt before updateCaption, so the translated title lists the boxes in
// box order. Item 0 is renamed in place, which keeps the current combo choice.
void ContactSearchPanel::applyTranslation()
{
    const auto captions = boxCaptions();
    for (SearchFields::Box box : SearchFields::boxes)
        CheckBox[box]->setText(captions[box]);
    RadioButton1->setText(L10n::str(Key::pagecontrol1tabsheet1groupbox1radiobutton1caption));
    RadioButton8->setText(L10n::str(Key::pagecontrol1tabsheet1groupbox1radiobutton8caption));
    RadioButton9->setText(L10n::str(Key::pagecontrol1tabsheet1groupbox1radiobutton9caption));
    RadioButton10->setText(L10n::str(Key::pagecontrol1tabsheet1groupbox1radiobutton10caption));
    RadioButton11->setText(L10n::str(Key::pagecontrol1tabsheet1groupbox1radiobutton11caption));
    Label3->setText(L10n::str(Key::pagecontrol1tabsheet1groupbox1label3caption));
    SpkRollPanel3->setCaption(L10n::str(Key::pagecontrol1tabsheet1spkrollpanel3caption));
    SpeedButton1->setToolTip(QStringLiteral("Clear"));
    if (ComboBox2->count() > 0)
        ComboBox2->setItemText(0, L10n::str(Key::form2combobox2changeifcombobox2text));
    m_options.rebuildCaptionInBoxOrder();
    updateCaption();
}
