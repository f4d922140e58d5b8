/*
 * Defines two small editors and the appointment and task editing window TForm11. OptionalDateEdit
 * treats its minimum date as "no date", and FileNameEdit is a path field with a browse button.
 * TForm11 builds its widgets in four build steps and binds the HTML toolbar to the editor view.
 * Each value change reaches its handler through a guard that skips it while filling() is true, and
 * the code raises m_filling around its own edits. The handlers keep the end after the start and
 * derive the reminder date and time from the start, and formValues() gathers the whole window into
 * an EntrySave::Form. The three datasets get their shared connection in FormCreate and are closed
 * in the destructor.
 */
#include "calendar/randevu.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/editordocument.h"
#include "calendar/htmleditorbar.h"
#include "calendar/htmleditorview.h"
#include "calendar/openperiodic.h"
#include "calendar/seriesexpansion.h"
#include "contacts/contactstore.h"
#include "contacts/selcontact.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/soundplayer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <QVBoxLayout>

// Starts null; nothing in this file sets it.
TForm11 *Form11 = nullptr;

namespace {

using L10n::Key;
using Randevu::Row;

// A 24-hour, two-digit time such as "09:45", used to match the quarter-hour lists.
const QString kHourFormat = QStringLiteral("HH:mm");

// When the wanted text is not in the list (an empty string, for example), findText gives -1 and
// the box starts with nothing selected.
QComboBox *hourBox(QWidget *parent, const QString &name, bool endList, const QString &selected)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(EntrySave::quarterHours(endList));
    box->setCurrentIndex(box->findText(selected));
    return box;
}

template <class W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

QLabel *label(QWidget *parent, const QString &name)
{
    auto *l = named(new QLabel(parent), name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The upper bound of SpinEdit2's repeat count.
constexpr int kTenYearsOfDays = 3653;

} // namespace

// ---------------------------------------------------------------------------------------------------------

OptionalDateEdit::OptionalDateEdit(QWidget *parent) : DateBox(parent)
{
    // 1 January 1900 is the "no date" marker, and the blank special-value text shows it as empty.
    // As a result, that day itself cannot be entered as a real date.
    setMinimumDate(QDate(1900, 1, 1));
    setSpecialValueText(QStringLiteral(" "));
}

void OptionalDateEdit::setEmpty() { setDate(minimumDate()); }
bool OptionalDateEdit::isEmpty() const { return date() == minimumDate(); }
// Returns a null QDate for the empty marker, so callers can tell "no date" apart from a real one.
QDate OptionalDateEdit::shownDate() const { return isEmpty() ? QDate() : date(); }

FileNameEdit::FileNameEdit(const QString &filter, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_browse(new QToolButton(this)), m_filter(filter)
{
    m_browse->setText(QStringLiteral("..."));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_edit, 1);
    row->addWidget(m_browse);
    connect(m_browse, &QToolButton::clicked, this, [this] {
        // The dialog starts at the current text, with the filter given at construction. A
        // cancelled dialog returns an empty string and leaves the text as it was.
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), m_edit->text(), m_filter);
        if (!chosen.isEmpty())
            m_edit->setText(chosen);
    });
}

QString FileNameEdit::text() const { return m_edit->text(); }
void FileNameEdit::setText(const QString &text) { m_edit->setText(text); }

// ---------------------------------------------------------------------------------------------------------

TForm11::TForm11(QWidget *parent)
    : QDialog(parent), RANDEV(QStringLiteral("RANDEV"), QString(), this), EPAFES(QStringLiteral("EPAFES"), QString(), this),
      Query1(QStringLiteral("Query1"), QString(), this)
{
    // buildTop and buildOptions create every widget the connections below need, so they must run
    // before those connect calls.
    setObjectName(QStringLiteral("Form11"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    resize(760, 720);
    auto *layout = new QVBoxLayout(this);
    buildTop(layout);
    buildOptions();
    layout->addWidget(GroupBox1);
    Panel1 = new HtmlEditorBar(HtmlEditorBar::Kind::Appointment, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(Panel1);
    Label8 = label(this, QStringLiteral("Label8"));
    layout->addWidget(Label8);
    // The view makes its browser when it is first shown or used: a start that never edits maps no web engine.
    GeckoBrowser1 = new HtmlEditorView(this);
    GeckoBrowser1->setMinimumHeight(200);
    layout->addWidget(GeckoBrowser1, 1);
    Panel1->bindTo(GeckoBrowser1);
    // The page has read the document: the next opening may write the file.
    connect(GeckoBrowser1, &HtmlEditorView::loadFinished, this, [this] { EditorDocument::pageHasDocument(this); });

    connect(GradButton1, &QPushButton::clicked, this, &TForm11::GradButton1Click);
    connect(GradButton2, &QPushButton::clicked, this, &TForm11::GradButton2Click);
    connect(MenuItem1, &QAction::triggered, this, &TForm11::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TForm11::MenuItem2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm11::SpeedButton1Click);
    // All three reminder radio buttons share RadioButton2Change; only the button being turned on
    // runs it, and never while filling.
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !filling())
                RadioButton2Change();
        });
    // Wraps a handler so that it is skipped while filling() is true.
    auto guarded = [this](void (TForm11::*handler)()) {
        return [this, handler] {
            if (!filling())
                (this->*handler)();
        };
    };
    connect(SpinEdit1, &QSpinBox::valueChanged, this, guarded(&TForm11::SpinEdit1Change));
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, guarded(&TForm11::SpinEdit1Change));
    connect(CheckBox2, &QCheckBox::toggled, this, guarded(&TForm11::CheckBox2Change));
    connect(ComboBox4, &QComboBox::currentIndexChanged, this, guarded(&TForm11::ComboBox4Change));
    connect(DateEdit1, &QDateEdit::dateChanged, this, guarded(&TForm11::DateEdit1Change));
    // A change of end date goes through the end-before-start check, like a change of end hour.
    connect(DateEdit2, &QDateEdit::dateChanged, this, guarded(&TForm11::ComboBox2Change));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded(&TForm11::ComboBox1Change));
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, guarded(&TForm11::ComboBox2Change));
    // The series date is a reminder start when the main times are hidden, so its change recomputes
    // the reminder.
    connect(DateEdit3, &QDateEdit::dateChanged, this, guarded(&TForm11::SpinEdit1Change));
    connect(ComboBox5, &QComboBox::currentIndexChanged, this, guarded(&TForm11::ComboBox5Change));
    connect(ComboBox6, &QComboBox::currentIndexChanged, this, guarded(&TForm11::ComboBox6Change));
    connect(ComboBox7, &QComboBox::currentIndexChanged, this, guarded(&TForm11::ComboBox7Change));

    // The unit lists need their items before resetToDesign selects index 0 in them, so translation
    // comes first.
    applyTranslation();
    resetToDesign();
}

TForm11::~TForm11()
{
    // The datasets go before the window's connection does.
    for (Dataset *ds : {&RANDEV, &EPAFES, &Query1})
        ds->close();
}

void TForm11::buildTop(QVBoxLayout *layout)
{
    auto *notice = new QHBoxLayout;
    Image1 = label(this, QStringLiteral("Image1"));
    // A 16-pixel information icon that is shown together with Label11's notice.
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    Label11 = label(this, QStringLiteral("Label11"));
    notice->addWidget(Image1);
    notice->addWidget(Label11, 1);
    layout->addLayout(notice);

    auto *buttons = new QHBoxLayout;
    GradButton1 = named(new GradButton(QString(), this), QStringLiteral("GradButton1"));
    GradButton2 = named(new GradButton(QString(), this), QStringLiteral("GradButton2"));
    for (GradButton *b : {GradButton1, GradButton2})
        b->setMinimumSize(110, 28);
    buttons->addWidget(GradButton1);
    buttons->addWidget(GradButton2);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *subject = new QHBoxLayout;
    Label9 = label(this, QStringLiteral("Label9"));
    Edit1 = named(new QLineEdit(this), QStringLiteral("Edit1"));
    Label15 = label(this, QStringLiteral("Label15"));
    Label15->hide();
    subject->addWidget(Label9);
    subject->addWidget(Edit1, 1);
    layout->addLayout(subject);
}

void TForm11::buildOptions()
{
    GroupBox1 = named(new QGroupBox(this), QStringLiteral("GroupBox1"));
    auto *options = new QGridLayout(GroupBox1);

    auto *contact = new QHBoxLayout;
    Label10 = label(GroupBox1, QStringLiteral("Label10"));
    MenuButton1 = named(new QToolButton(GroupBox1), QStringLiteral("MenuButton1"));
    // InstantPopup opens the menu on the first press, with no separate arrow.
    MenuButton1->setPopupMode(QToolButton::InstantPopup);
    MenuButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PopupMenu1 = named(new QMenu(MenuButton1), QStringLiteral("PopupMenu1"));
    MenuItem1 = named(PopupMenu1->addAction(QString()), QStringLiteral("MenuItem1"));
    MenuItem2 = named(PopupMenu1->addAction(QString()), QStringLiteral("MenuItem2"));
    MenuButton1->setMenu(PopupMenu1);
    contact->addWidget(Label10);
    contact->addWidget(MenuButton1);
    contact->addStretch();
    options->addLayout(contact, 0, 0, 1, 2);

    GroupBox3 = named(new QGroupBox(GroupBox1), QStringLiteral("GroupBox3"));
    auto *times = new QGridLayout(GroupBox3);
    Label2 = label(GroupBox3, QStringLiteral("Label2"));
    Label3 = label(GroupBox3, QStringLiteral("Label3"));
    DateEdit1 = named(new DateBox(GroupBox3), QStringLiteral("DateEdit1"));
    DateEdit2 = named(new DateBox(GroupBox3), QStringLiteral("DateEdit2"));
    // Start boxes take the start list and end boxes the end list from quarterHours, preselecting
    // 10:15 and 10:30.
    ComboBox1 = hourBox(GroupBox3, QStringLiteral("ComboBox1"), false, QStringLiteral("10:15"));
    ComboBox2 = hourBox(GroupBox3, QStringLiteral("ComboBox2"), true, QStringLiteral("10:30"));
    times->addWidget(Label2, 0, 0);
    times->addWidget(DateEdit1, 0, 1);
    times->addWidget(ComboBox1, 0, 2);
    times->addWidget(Label3, 1, 0);
    times->addWidget(DateEdit2, 1, 1);
    times->addWidget(ComboBox2, 1, 2);
    options->addWidget(GroupBox3, 1, 0);

    GroupBox5 = named(new QGroupBox(GroupBox1), QStringLiteral("GroupBox5"));
    buildRecurrence(GroupBox5);
    options->addWidget(GroupBox5, 2, 0);

    GroupBox2 = named(new QGroupBox(GroupBox1), QStringLiteral("GroupBox2"));
    buildReminder(GroupBox2);
    // The reminder box spans rows 1 and 2 of the right-hand column, beside both the times box and
    // the recurrence box.
    options->addWidget(GroupBox2, 1, 1, 2, 1);
}

void TForm11::buildRecurrence(QGroupBox *box)
{
    auto *grid = new QGridLayout(box);
    CheckBox2 = named(new QCheckBox(box), QStringLiteral("CheckBox2"));
    SpinEdit3 = named(new QSpinBox(box), QStringLiteral("SpinEdit3"));
    // The step runs from 1 to 999, and the count from 1 to the ten-year cap.
    SpinEdit3->setRange(1, 999);
    ComboBox4 = named(new QComboBox(box), QStringLiteral("ComboBox4"));
    SpinEdit2 = named(new QSpinBox(box), QStringLiteral("SpinEdit2"));
    SpinEdit2->setRange(1, kTenYearsOfDays);
    Label4 = label(box, QStringLiteral("Label4"));
    auto *repeat = new QHBoxLayout;
    repeat->addWidget(CheckBox2);
    repeat->addWidget(SpinEdit3);
    repeat->addWidget(ComboBox4);
    repeat->addWidget(SpinEdit2);
    repeat->addWidget(Label4);
    repeat->addStretch();
    grid->addLayout(repeat, 0, 0);

    CheckGroup1 = named(new QGroupBox(box), QStringLiteral("CheckGroup1"));
    auto *days = new QGridLayout(CheckGroup1);
    for (int i = 0; i < 7; ++i) {
        // Seven day boxes sit in a four-column grid at row i/4 and column i%4. For example, box 5
        // lands at row 1, column 1. formValues() reports a checked box as i+1.
        auto *day = named(new QCheckBox(CheckGroup1), QStringLiteral("CheckGroup1Item%1").arg(i));
        CheckGroup1Items << day;
        days->addWidget(day, i / 4, i % 4);
    }
    grid->addWidget(CheckGroup1, 1, 0);

    GroupBox4 = named(new QGroupBox(box), QStringLiteral("GroupBox4"));
    auto *series = new QGridLayout(GroupBox4);
    Label1 = label(GroupBox4, QStringLiteral("Label1"));
    DateEdit3 = named(new DateBox(GroupBox4), QStringLiteral("DateEdit3"));
    Label14 = label(GroupBox4, QStringLiteral("Label14"));
    ComboBox7 = named(new QComboBox(GroupBox4), QStringLiteral("ComboBox7"));
    // The items' order must match Series, since resetToDesign selects Series::LessThanADay as a
    // plain index.
    ComboBox7->addItems({QStringLiteral("<1 day"), QStringLiteral("1 day"), QStringLiteral("2 days"),
                         QStringLiteral("3 days"), QStringLiteral("4 days"), QStringLiteral("5 days"),
                         QStringLiteral("6 days"), QStringLiteral("1 week"), QStringLiteral("2 weeks"),
                         QStringLiteral("3 weeks"), QStringLiteral("1 month")});
    Label12 = label(GroupBox4, QStringLiteral("Label12"));
    Label13 = label(GroupBox4, QStringLiteral("Label13"));
    ComboBox5 = hourBox(GroupBox4, QStringLiteral("ComboBox5"), false, QStringLiteral("10:15"));
    ComboBox6 = hourBox(GroupBox4, QStringLiteral("ComboBox6"), true, QStringLiteral("10:30"));
    series->addWidget(Label1, 0, 0);
    series->addWidget(DateEdit3, 0, 1);
    series->addWidget(Label14, 1, 0);
    series->addWidget(ComboBox7, 1, 1);
    series->addWidget(Label12, 2, 0);
    series->addWidget(ComboBox5, 2, 1);
    series->addWidget(Label13, 3, 0);
    series->addWidget(ComboBox6, 3, 1);
    grid->addWidget(GroupBox4, 2, 0);
}

void TForm11::buildReminder(QGroupBox *box)
{
    auto *grid = new QGridLayout(box);
    RadioButton3 = named(new QRadioButton(box), QStringLiteral("RadioButton3"));
    RadioButton2 = named(new QRadioButton(box), QStringLiteral("RadioButton2"));
    RadioButton1 = named(new QRadioButton(box), QStringLiteral("RadioButton1"));
    SpinEdit1 = named(new QSpinBox(box), QStringLiteral("SpinEdit1"));
    // The "before" amount runs from 0 to 60, in the unit chosen in ComboBox3.
    SpinEdit1->setRange(0, 60);
    ComboBox3 = named(new QComboBox(box), QStringLiteral("ComboBox3"));
    DateEdit4 = named(new OptionalDateEdit(box), QStringLiteral("DateEdit4"));
    ComboBox8 = hourBox(box, QStringLiteral("ComboBox8"), false, QString());
    // Editable, so SpinEdit1Change can show a computed time that is not a quarter hour.
    ComboBox8->setEditable(true);
    Label5 = label(box, QStringLiteral("Label5"));
    FileNameEdit1 = named(new FileNameEdit(QStringLiteral("WAV (*.wav)"), box), QStringLiteral("FileNameEdit1"));
    SpeedButton1 = named(new QToolButton(box), QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    Label6 = label(box, QStringLiteral("Label6"));
    FileNameEdit2 = named(new FileNameEdit(QString(), box), QStringLiteral("FileNameEdit2"));
    grid->addWidget(RadioButton3, 0, 0, 1, 3);
    grid->addWidget(RadioButton2, 1, 0);
    grid->addWidget(SpinEdit1, 1, 1);
    grid->addWidget(ComboBox3, 1, 2);
    grid->addWidget(RadioButton1, 2, 0);
    grid->addWidget(DateEdit4, 2, 1);
    grid->addWidget(ComboBox8, 2, 2);
    grid->addWidget(Label5, 3, 0);
    auto *sound = new QHBoxLayout;
    sound->addWidget(FileNameEdit1, 1);
    sound->addWidget(SpeedButton1);
    grid->addLayout(sound, 3, 1, 1, 2);
    grid->addWidget(Label6, 4, 0);
    grid->addWidget(FileNameEdit2, 4, 1, 1, 2);
}

// Safe to run again at any time; the two unit lists keep their chosen index through the change of
// texts.
void TForm11::applyTranslation()
{
    setWindowTitle(L10n::str(Key::form11caption));
    MenuItem1->setText(L10n::str(Key::form11popupmenu1menuitem0caption));
    MenuItem2->setText(L10n::str(Key::form11popupmenu1menuitem1caption));
    GroupBox1->setTitle(L10n::str(Key::form11groupbox1caption));
    Label2->setText(L10n::str(Key::form11groupbox1label2caption));
    Label3->setText(L10n::str(Key::form11groupbox1label3caption));
    CheckBox2->setText(L10n::str(Key::form11groupbox1checkbox2caption));
    Label4->setText(L10n::str(Key::form11groupbox1label4caption));
    RadioButton1->setText(L10n::str(Key::form11groupbox2radiobutton1caption));
    RadioButton2->setText(L10n::str(Key::form11groupbox2radiobutton2caption));
    RadioButton3->setText(L10n::str(Key::form11groupbox2radiobutton3caption));
    Label5->setText(L10n::str(Key::form11groupbox1label5caption));
    Label6->setText(L10n::str(Key::form11groupbox1label6caption));
    Label8->setText(L10n::str(Key::form11groupbox1label8caption));
    Label9->setText(L10n::str(Key::form11groupbox1label9caption));
    Label10->setText(L10n::str(Key::form11label10caption));
    GradButton1->setText(L10n::str(Key::form11groupbox1gradbutton1caption));
    GradButton2->setText(QStringLiteral("Cancel"));
    GroupBox2->setTitle(L10n::str(Key::form11groupbox2caption));
    GroupBox3->setTitle(L10n::str(Key::form11groupbox3caption));
    GroupBox5->setTitle(L10n::str(Key::form11groupbox5caption));
    Label1->setText(L10n::str(Key::form11groupbox4label1caption));
    Label14->setText(L10n::str(Key::form11groupbox4label14caption));
    Label12->setText(L10n::str(Key::form11groupbox4label12caption));
    Label13->setText(L10n::str(Key::form11groupbox4label13caption));
    CheckGroup1->setTitle(L10n::str(Key::form11checkgroup1caption));
    constexpr Key days[] = {Key::form11checkgroup1item0, Key::form11checkgroup1item1, Key::form11checkgroup1item2,
                            Key::form11checkgroup1item3, Key::form11checkgroup1item4, Key::form11checkgroup1item5,
                            Key::form11checkgroup1item6};
    for (int i = 0; i < 7; ++i)
        CheckGroup1Items[i]->setText(L10n::str(days[i]));
    // The unit lists keep their choice across the change of texts.
    ++m_filling;
    for (auto [box, texts] : {std::pair{ComboBox4, Randevu::recurrenceUnitTexts()},
                              std::pair{ComboBox3, Randevu::reminderUnitTexts()}}) {
        const int chosen = box->currentIndex();
        box->clear();
        box->addItems(texts);
        // An index of -1, such as a cleared reminder unit, stays -1.
        box->setCurrentIndex(chosen);
    }
    --m_filling;
    Panel1->applyTranslation();
}

void TForm11::FormCreate()
{
    // Every dataset shares the one connection named here; until this runs, this file gives them no
    // connection name.
    m_connection = DbConnection::unique(QStringLiteral("appointmentform"));
    for (Dataset *ds : {&RANDEV, &EPAFES, &Query1})
        ds->setConnectionName(m_connection.name());
    // The contact dataset starts as the full list ordered by ONOMA; MenuItem2Click later narrows
    // it to one contact.
    EPAFES.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
}

// One counter shared by every window; the first call returns 1.
int TForm11::nextWindowNumber()
{
    static int number = 0;
    return ++number;
}

// The window as designed: what a fresh copy starts with, and what Form11 returns to before each filling.
void TForm11::resetToDesign()
{
    // The whole reset counts as filling, so no handler fires in the middle of it.
    ++m_filling;
    m_loaded.reset();
    m_wholeSeries = m_occurrence = false;
    m_contactKey.reset();
    m_contactName.clear();
    m_keptDuration.reset();
    Edit1->clear();
    setNotice(QString());
    for (QWidget *w : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(GroupBox3),
                       static_cast<QWidget *>(GroupBox5), static_cast<QWidget *>(Label10),
                       static_cast<QWidget *>(MenuButton1)})
        w->show();
    // The series times start hidden, so reminderStart() reads the main start date and hour.
    GroupBox4->hide();
    MenuButton1->setText(QString());
    DateEdit1->setDate(QDate::currentDate());
    DateEdit2->setDate(QDate::currentDate());
    DateEdit3->setDate(QDate::currentDate());
    ComboBox1->setCurrentIndex(ComboBox1->findText(QStringLiteral("10:15")));
    ComboBox2->setCurrentIndex(ComboBox2->findText(QStringLiteral("10:30")));
    ComboBox5->setCurrentIndex(ComboBox5->findText(QStringLiteral("10:15")));
    ComboBox6->setCurrentIndex(ComboBox6->findText(QStringLiteral("10:30")));
    // Selects "<1 day", since the index must equal Series::LessThanADay.
    ComboBox7->setCurrentIndex(Series::LessThanADay);
    CheckBox2->setChecked(false);
    CheckBox2->setEnabled(true);
    SpinEdit3->setValue(1);
    SpinEdit2->setValue(1);
    ComboBox4->setCurrentIndex(0);
    for (QCheckBox *day : CheckGroup1Items)
        day->setChecked(false);
    for (QWidget *w : {static_cast<QWidget *>(SpinEdit2), static_cast<QWidget *>(ComboBox4),
                       static_cast<QWidget *>(Label4), static_cast<QWidget *>(SpinEdit3),
                       static_cast<QWidget *>(CheckGroup1)})
        w->setEnabled(false);
    // "No reminder" is the default. formValues() maps it to None because neither of the other two
    // buttons is checked.
    RadioButton3->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2)})
        w->setEnabled(true);
    SpinEdit1->setValue(0);
    ComboBox3->setCurrentIndex(0);
    FileNameEdit1->setText(QString());
    FileNameEdit2->setText(QString());
    --m_filling;
    // Runs once with filling over, to settle the reminder editors for "no reminder": the sound
    // fields are disabled, and the reminder date and hour are emptied.
    RadioButton2Change();
    setWindowTitle(L10n::str(Key::form11caption));
}

// An empty text hides both the notice and its icon.
void TForm11::setNotice(const QString &text)
{
    Label11->setText(text);
    Label11->setVisible(!text.isEmpty());
    Image1->setVisible(!text.isEmpty());
}

void TForm11::fitContactButton()
{
    // The width is at least 124 px, otherwise the text plus 24 px. For example, a 150 px name
    // gives 174 px.
    const int text = MenuButton1->fontMetrics().horizontalAdvance(MenuButton1->text());
    MenuButton1->setFixedWidth(qMax(124, text + 24));
}

void TForm11::showContact(qint64 key, const QString &name)
{
    m_contactKey = key;
    m_contactName = name;
    // The displayed copy doubles each "&" so that "A & B" shows as typed; m_contactName keeps the
    // original text.
    MenuButton1->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    fitContactButton();
}

HtmlEditorView *TForm11::browser() { return GeckoBrowser1; }

void TForm11::showEvent(QShowEvent *event)
{
    // The font list is refilled before every show, ahead of the base handler.
    Panel1->fillFontBox();
    QDialog::showEvent(event);
}

int TForm11::execModalTo(QWidget *owner)
{
    // Window modality blocks the windows this one is transient for: the owner's, and nothing else.
    setWindowModality(Qt::WindowModal);
    (void)winId();
    // A null owner leaves the window with no transient parent, so window modality then has no
    // window to block.
    QWindow *ownerWindow = owner ? owner->window()->windowHandle() : nullptr;
    windowHandle()->setTransientParent(ownerWindow);
    const int result = exec();
    // The handle is checked again because it can be gone by the time exec() returns. Modality is
    // then set back to non-modal.
    if (windowHandle())
        windowHandle()->setTransientParent(nullptr);
    setWindowModality(Qt::NonModal);
    return result;
}

void TForm11::closeEvent(QCloseEvent *event)
{
    // The document is released before the window closes.
    EditorDocument::pageHasDocument(this);
    QDialog::closeEvent(event);
    // Any window not named Form11 deletes itself after closing, while the named one stays for
    // reuse.
    if (objectName() != QLatin1String("Form11"))
        deleteLater();
}

// ---- handlers ----------------------------------------------------------------------------------------

void TForm11::GradButton2Click() { close(); }

// Does nothing when no contact has been chosen or there is no main window.
void TForm11::MenuItem1Click()
{
    if (MainWindowInterface *main = mainWindow(); main && m_contactKey)
        main->openContactEditor(*m_contactKey);
}

void TForm11::MenuItem2Click()
{
    // Nothing happens if the contact picker cannot be started; only a result of 1 and a key above
    // 0 count as a choice.
    if (!startupWindow(Form9))
        return;
    Form9->openContacts();
    if (Form9->exec() != 1)
        return;
    const qint64 key = Form9->EPAFES.asInt(QStringLiteral("AA"));
    const QString name = Form9->EPAFES.text(QStringLiteral("ONOMA"));
    if (key <= 0)
        return;
    // The contact is shown before any database work, so it stays on the button even if the lines
    // below throw.
    showContact(key, name);
    try {
        if (MainWindowInterface *main = mainWindow())
            main->locateContact(key);
        EPAFES.close();
        // The contact dataset is reopened with only the chosen contact, by its AA key.
        EPAFES.setSql(QStringLiteral("SELECT * FROM EPAFES WHERE AA = :AA"));
        EPAFES.setParam(QStringLiteral("AA"), key);
        EPAFES.open();
    } catch (const DbError &e) {
        // A database error is reported and the form stays open.
        Prompts::error(e.message());
    }
}

// Plays the path exactly as typed or browsed.
void TForm11::SpeedButton1Click() { Sound::play(FileNameEdit1->text()); }

void TForm11::RadioButton2Change()
{
    // Handles all three reminder choices. "Before" resets the amount to 0 minutes, enables the
    // amount and unit, and recomputes the reminder. "At" first recomputes from the amount and unit
    // still shown, then disables and clears them. "None" also empties the reminder date and hour.
    ++m_filling;
    // The sound and program fields are enabled for "before" and "at", and disabled for "none".
    const bool before = RadioButton2->isChecked();
    const bool at = RadioButton1->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(FileNameEdit1), static_cast<QWidget *>(FileNameEdit2),
                       static_cast<QWidget *>(Label5), static_cast<QWidget *>(Label6),
                       static_cast<QWidget *>(SpeedButton1)})
        w->setEnabled(before || at);
    DateEdit4->setEnabled(at);
    ComboBox8->setEnabled(at);
    if (before) {
        SpinEdit1->setValue(0);
        ComboBox3->setCurrentIndex(int(Randevu::ReminderUnit::Minutes));
        SpinEdit1->setEnabled(true);
        ComboBox3->setEnabled(true);
        // The counter is back at its outer level while SpinEdit1Change runs; SpinEdit1Change
        // raises it again around its own edits.
        --m_filling;
        SpinEdit1Change();
        return;
    }
    if (at) {
        --m_filling;
        // With no unit chosen (index -1), this recompute returns without touching the reminder
        // editors.
        SpinEdit1Change();
        ++m_filling;
    }
    SpinEdit1->setValue(0);
    SpinEdit1->setEnabled(false);
    ComboBox3->setCurrentIndex(-1);
    ComboBox3->setEnabled(false);
    if (!at) {
        DateEdit4->setEmpty();
        ComboBox8->setCurrentIndex(-1);
        ComboBox8->setEditText(QString());
    }
    --m_filling;
}

QDateTime TForm11::reminderStart() const
{
    // The main date and start hour are used while the main times box is visible; otherwise the
    // series date and series start hour are used.
    if (!GroupBox3->isHidden())
        return QDateTime(DateEdit1->date(), EntrySave::readHour(ComboBox1->currentText()));
    return QDateTime(DateEdit3->date(), EntrySave::readHour(ComboBox5->currentText()));
}

void TForm11::SpinEdit1Change()
{
    // Stops when no unit is chosen or the start is not a valid date and time. Otherwise it writes
    // the date Series::before derives into the reminder date, and its time into both the edit text
    // and the matching list item.
    const int unit = ComboBox3->currentIndex();
    const QDateTime start = reminderStart();
    if (unit < 0 || !start.isValid())
        return;
    const QDateTime at = Series::before(start, SpinEdit1->value(), Randevu::ReminderUnit(unit));
    ++m_filling;
    DateEdit4->setDate(at.date());
    ComboBox8->setEditText(at.time().toString(kHourFormat));
    ComboBox8->setCurrentIndex(ComboBox8->findText(at.time().toString(kHourFormat)));
    --m_filling;
}

void TForm11::CheckBox2Change()
{
    // Repeating enables the count, step and unit, and sets the unit to Day. Turning it off clears
    // the unit to -1.
    const bool on = CheckBox2->isChecked();
    ++m_filling;
    for (QWidget *w : {static_cast<QWidget *>(SpinEdit2), static_cast<QWidget *>(ComboBox4),
                       static_cast<QWidget *>(Label4), static_cast<QWidget *>(SpinEdit3)})
        w->setEnabled(on);
    ComboBox4->setCurrentIndex(on ? int(Randevu::RecurrenceUnit::Day) : -1);
    --m_filling;
    // "At" a fixed time is not offered for a repeating entry: it is disabled, and if it was chosen
    // the reminder falls back to "none".
    if (on && RadioButton1->isChecked())
        RadioButton3->setChecked(true);
    RadioButton1->setEnabled(!on);
    // Called directly, because the unit change above happened while filling and so ran no handler.
    ComboBox4Change();
}

void TForm11::ComboBox4Change()
{
    // The weekday boxes are enabled only when the repeat unit is Week.
    CheckGroup1->setEnabled(ComboBox4->currentIndex() == int(Randevu::RecurrenceUnit::Week));
}

void TForm11::DateEdit1Change()
{
    ++m_filling;
    // The end date follows the start date; when "before" is chosen, the reminder follows the new
    // start.
    DateEdit2->setDate(DateEdit1->date());
    --m_filling;
    if (RadioButton2->isChecked())
        SpinEdit1Change();
}

// The end hour a quarter after the start hour; the reminder boxes follow the new start.
void TForm11::endAQuarterAfter(QComboBox *startBox, QComboBox *endBox)
{
    // For example, a start of 10:15 selects 10:30 as the end. A result that is not in the end list
    // selects nothing, and an invalid start leaves the end as it is.
    const QTime start = EntrySave::readHour(startBox->currentText());
    if (start.isValid()) {
        ++m_filling;
        endBox->setCurrentIndex(endBox->findText(start.addSecs(15 * 60).toString(kHourFormat)));
        --m_filling;
    }
    if (RadioButton2->isChecked())
        SpinEdit1Change();
}

// Used for the main start hour: the end moves a quarter after it.
void TForm11::ComboBox1Change() { endAQuarterAfter(ComboBox1, ComboBox2); }

void TForm11::ComboBox2Change()
{
    // Runs for changes of both the end hour and the end date; returns when the end is not before
    // the start.
    if (!EntrySave::endBeforeStart(DateEdit1->date(), ComboBox1->currentText(), DateEdit2->date(),
                                   ComboBox2->currentText()))
        return;
    // Records that the end was refused. The user is told, the end date goes back to the start
    // date, and the end hour is set a quarter after the start.
    m_endDateRefused = true;
    Prompts::message(L10n::str(Key::form11combobox1changeshowmessage));
    ++m_filling;
    DateEdit2->setDate(DateEdit1->date());
    --m_filling;
    ComboBox1Change();
}

void TForm11::ComboBox5Change()
{
    // Any change to the series times or duration drops the duration kept from the loaded entry, so
    // formValues() sends none.
    m_keptDuration.reset();
    endAQuarterAfter(ComboBox5, ComboBox6);
}

void TForm11::ComboBox6Change()
{
    m_keptDuration.reset();
    const QTime start = EntrySave::readHour(ComboBox5->currentText());
    const QTime end = EntrySave::readHour(ComboBox6->currentText());
    // An end equal to the start is accepted. For example, a start of 10:15 with an end of 10:00
    // shows the message and resets the end to 10:30.
    if (!start.isValid() || !end.isValid() || end >= start)
        return;
    Prompts::message(L10n::str(Key::form11combobox1changeshowmessage));
    ComboBox5Change();
}

void TForm11::ComboBox7Change() { m_keptDuration.reset(); }

// Only reads widgets and members, so it can be called at any time without changing the window.
EntrySave::Form TForm11::formValues() const
{
    EntrySave::Form f;
    f.mode = Tag;
    f.wholeSeries = m_wholeSeries;
    f.occurrence = m_occurrence;
    // The contact is sent only while its label is visible.
    f.withContact = !Label10->isHidden();
    if (f.withContact) {
        f.contCode = m_contactKey;
        f.contName = m_contactName;
    }
    f.subject = Edit1->text();
    f.startDate = DateEdit1->date();
    f.endDate = DateEdit2->date();
    // An hour box with nothing selected gives an empty text rather than whatever it last showed.
    f.startHour = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QString();
    f.endHour = ComboBox2->currentIndex() >= 0 ? ComboBox2->currentText() : QString();
    f.seriesDate = DateEdit3->date();
    f.seriesStartHour = ComboBox5->currentIndex() >= 0 ? ComboBox5->currentText() : QString();
    f.seriesEndHour = ComboBox6->currentIndex() >= 0 ? ComboBox6->currentText() : QString();
    f.durationItem = ComboBox7->currentIndex();
    f.keptDuration = m_keptDuration;
    // "Before" is tested first, then "at"; with neither checked, the result is no reminder.
    f.reminder = RadioButton2->isChecked()   ? EntrySave::Reminder::Before
                 : RadioButton1->isChecked() ? EntrySave::Reminder::At
                                             : EntrySave::Reminder::None;
    f.reminderAmount = SpinEdit1->value();
    f.reminderUnit = ComboBox3->currentIndex();
    // A null date when the reminder date shows the empty marker.
    f.reminderDate = DateEdit4->shownDate();
    f.reminderTime = ComboBox8->currentText();
    // Repeat counts only while the recurrence box is shown.
    f.repeat = !GroupBox5->isHidden() && CheckBox2->isChecked();
    f.step = SpinEdit3->value();
    f.times = SpinEdit2->value();
    f.recurrenceUnit = ComboBox4->currentIndex();
    for (int i = 0; i < CheckGroup1Items.size(); ++i) {
        // Weekdays are numbered from 1: the first box gives 1 and the seventh gives 7.
        if (CheckGroup1Items[i]->isChecked())
            f.weekdays << i + 1;
    }
    f.sound = FileNameEdit1->text();
    f.program = FileNameEdit2->text();
    return f;
}
