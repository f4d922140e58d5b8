/*
 * Builds the reminder window that shows one due row and returns what the user chose for it. fill()
 * picks the window's look from the row's type through lookOf, shows or hides the contact and
 * subject rows, and keeps the contact code and the entry's creation time and number for the two
 * caption buttons. ask() recomputes the snooze time from now, shows the window, and waits in a
 * local event loop until it closes or an exit is under way. SpinEdit1Change writes the "after"
 * result into the same date and time editors that "at" uses, so ask() can read its snooze time
 * from those two editors alone.
 */
#include "calendar/notify.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/entrysave.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/threads.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

// Starts null; nothing in this file sets it.
TForm13 *Form13 = nullptr;

namespace {

using L10n::Key;
using Randevu::Row;

// SpinEdit1Change casts ComboBox1's index straight to Randevu::ReminderUnit, so these four texts
// must stay in that enum's order.
constexpr std::array<Key, 4> kUnitKeys = {Key::form13combobox1item0, Key::form13combobox1item1,
                                          Key::form13combobox1item2, Key::form13combobox1item3};

// A caption button wider than this shows its text cut short, whole in its hint: a long subject must not push
// the window past the screen.
constexpr int kWidestCaption = 560;

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <class W> W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Plain text keeps row data that looks like markup from being rendered as rich text.
QLabel *label(QWidget *parent, const char *name, const QString &text = {}) {
    auto *l = named(new QLabel(text, parent), name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The reminder's look by the row's kind. A type the program does not write is shown as a task.
struct Look {
    // The window title's text key.
    Key title;
    bool contact;                   // the contact line
    std::optional<Key> celebration; // the label after "subject:" in place of the subject button
    std::optional<Key> deleteBox;   // the delete box's text; none: hidden
};

// Compares the row's type with each known kind in turn. For example, a birthday gets the birthday
// title, a contact line, and the label form3label17caption in place of the subject button, with no
// delete box. An unknown type falls through to the task look, which has no contact line.
Look lookOf(const QString &type) {
    if (type == Randevu::TypeAppointment)
        return {Key::form13captionapp, true, std::nullopt, Key::form13checkbox2caption1};
    if (type == Randevu::TypeBirthday)
        return {Key::form13captionbirth, true, Key::form3label17caption, std::nullopt};
    if (type == Randevu::TypeAnniversary)
        return {Key::form13captionanniv, true, Key::form3label18caption, std::nullopt};
    if (type == Randevu::TypeNameDay)
        return {Key::form13captionnd, true, Key::form3label19caption, std::nullopt};
    return {Key::form13captiontask, false, std::nullopt, Key::form13checkbox2caption2};
}

} // namespace

TForm13::TForm13(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form13"));
    // Non-modal by default; ask() may switch it to application-modal just before showing.
    setWindowModality(Qt::NonModal);

    Label5 = label(this, "Label5", QStringLiteral("Date/time:"));
    Label1 = label(this, "Label1");
    Label3 = label(this, "Label3");
    GradButton1 = named(new GradButton(QString(), this), "GradButton1");
    Label4 = label(this, "Label4");
    GradButton2 = named(new GradButton(QString(), this), "GradButton2");
    for (GradButton *b : {GradButton1, GradButton2}) {
        b->setAutoDefault(false);
        b->setFixedHeight(24);
        b->setBaseColor(QColor(0x00, 0x60, 0xff));
        b->setCaptionColor(Qt::white);
    }
    CheckBox2 = named(new QCheckBox(this), "CheckBox2");
    CheckBox1 = named(new QCheckBox(this), "CheckBox1");
    Label2 = label(this, "Label2");
    RadioButton1 = named(new QRadioButton(QStringLiteral("after"), this), "RadioButton1");
    SpinEdit1 = named(new QSpinBox(this), "SpinEdit1");
    // The snooze amount runs from 0 to 999 and starts at 10, in the unit chosen in ComboBox1.
    SpinEdit1->setRange(0, 999);
    SpinEdit1->setValue(10);
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("at"), this), "RadioButton2");
    DateEdit1 = named(new QDateEdit(Clock::today(), this), "DateEdit1");
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setDisplayFormat(Dates::shortDateFormat());
    ComboBox2 = named(new QComboBox(this), "ComboBox2");
    // Editable, so the time SpinEdit1Change writes may be any minute, not only a listed quarter
    // hour; if "10:00" is not in the list, findText gives -1 and nothing is selected.
    ComboBox2->setEditable(true);
    ComboBox2->addItems(EntrySave::quarterHours());
    ComboBox2->setCurrentIndex(ComboBox2->findText(QStringLiteral("10:00")));
    BitBtn1 = named(new QPushButton(QStringLiteral("&OK"), this), "BitBtn1");
    BitBtn1->setDefault(true);
    Label6 = label(this, "Label6");
    Label7 = label(this, "Label7");
    // Label6 and Label7 only carry data for GradButton2Click and are never shown.
    Label6->hide();
    Label7->hide();

    auto *grid = new QGridLayout;
    grid->addWidget(Label5, 0, 0);
    grid->addWidget(Label1, 0, 1, 1, 2);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(GradButton1, 1, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(GradButton2, 2, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(CheckBox2, 3, 0, 1, 3);
    grid->addWidget(CheckBox1, 4, 0, 1, 3);
    grid->addWidget(Label2, 5, 0, 1, 3);
    grid->addWidget(RadioButton1, 6, 0);
    grid->addWidget(SpinEdit1, 6, 1);
    grid->addWidget(ComboBox1, 6, 2);
    grid->addWidget(RadioButton2, 7, 0);
    grid->addWidget(DateEdit1, 7, 1);
    grid->addWidget(ComboBox2, 7, 2);
    grid->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    // A fixed-size constraint makes the window take its contents' size hint, so rows hidden by
    // fill() shrink it again.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->addWidget(Label6);
    layout->addWidget(Label7);

    connect(GradButton1, &QPushButton::clicked, this, &TForm13::GradButton1Click);
    connect(GradButton2, &QPushButton::clicked, this, &TForm13::GradButton2Click);
    connect(RadioButton1, &QRadioButton::toggled, this, &TForm13::RadioButton1Change);
    connect(RadioButton2, &QRadioButton::toggled, this, &TForm13::RadioButton2Change);
    // A change of amount and a change of unit both recompute the snooze date and time.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm13::SpinEdit1Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm13::SpinEdit1Change);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm13::CheckBox1Change);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm13::CheckBox2Change);
    // OK only accepts; ask() reads the check boxes and editors after its loop ends.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // The first applyTranslation runs on an empty unit list, so its saved index is -1 and it
    // restores -1. Selecting index 0 afterwards is what picks the first unit and fires
    // SpinEdit1Change with the default amount. Checking RadioButton1 then enables the "after"
    // editors through its toggled handler.
    applyTranslation();
    ComboBox1->setCurrentIndex(0);
    RadioButton1->setChecked(true);
}

// Runs from the constructor and again at every fill(), so a language change shows up in the next
// reminder.
void TForm13::applyTranslation() {
    CheckBox1->setText(L10n::str(Key::form13checkbox1caption));
    Label2->setText(L10n::str(Key::form13label2caption));
    Label3->setText(L10n::str(Key::form13label3caption));
    // The unit texts change; the chosen unit stays, so that the snooze time can still be computed.
    const int chosen = ComboBox1->currentIndex();
    // Signals stay blocked while the list is cleared and refilled, so SpinEdit1Change does not run
    // while the list is half rebuilt. Restoring the index fires nothing either.
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->clear();
    for (Key key : kUnitKeys)
        ComboBox1->addItem(L10n::str(key));
    // With nothing chosen before (-1), the list comes back with nothing chosen.
    ComboBox1->setCurrentIndex(chosen);
}

// Texts from rows are shown as they stand: an "&" in a name is no shortcut.
void TForm13::setCaption(GradButton *button, const QString &text) {
    // Elides the text to the widest caption less 24 px of padding. For example, a subject 800 px
    // wide is cut with an ellipsis to fit in 536 px and gets its full text as the hint, while a
    // short subject gets no hint. The button's width is then the shown text's width plus the same
    // padding.
    const QFontMetrics metrics(button->font());
    const int padding = 24;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, kWidestCaption - padding);
    button->setText(shown);
    // setText turns a "&" into a mnemonic shortcut; clearing the shortcut keeps a typed "&" from
    // triggering the button.
    button->setShortcut(QKeySequence());
    button->setToolTip(shown == text ? QString() : text);
    button->setFixedWidth(metrics.horizontalAdvance(shown) + padding);
}

void TForm13::fill(const Row &row) {
    // The texts are set again before the look is applied, so a language change since the last
    // reminder shows here.
    applyTranslation();
    const Look look = lookOf(row.type);
    setWindowTitle(L10n::str(look.title));

    // Kinds without a contact line clear the code, so GradButton1Click cannot open the previous
    // row's contact.
    m_contCode = look.contact ? row.contCode : std::nullopt;
    Label3->setVisible(look.contact);
    GradButton1->setVisible(look.contact);
    if (look.contact)
        setCaption(GradButton1, row.contName);

    const QString subject = L10n::str(Key::form13label4caption);
    // For a celebration the label reads the subject text, a space and the kind's label, and the
    // subject button is hidden.
    Label4->setText(look.celebration ? subject + QLatin1Char(' ') + L10n::str(*look.celebration) : subject);
    GradButton2->setVisible(!look.celebration);
    if (!look.celebration)
        setCaption(GradButton2, row.subject);

    // The delete box is shown for appointments and tasks, which are also the only kinds that show
    // GradButton2. So Label6 and Label7 are refreshed exactly when the button that reads them can
    // be pressed.
    CheckBox2->setVisible(look.deleteBox.has_value());
    if (look.deleteBox) {
        CheckBox2->setText(L10n::str(*look.deleteBox));
        Label6->setText(Dates::sqlDateTimeSeconds(row.creTime));
        Label7->setText(QString::number(row.appAa));
    }

    // Both boxes start unchecked for each reminder, and unchecking one runs its toggled handler.
    CheckBox2->setChecked(false);
    CheckBox1->setChecked(false);
    Label1->setText(Dates::formatPattern(row.startDate, QStringLiteral("d/m/yyyy hh:nn"), Dates::Separators::System));
    // A placeholder date only: ask() starts with SpinEdit1Change, which overwrites it.
    DateEdit1->setDate(Clock::today());
}

// Must follow fill(), whose row it answers for.
ReminderAnswer TForm13::ask() {
    // The snooze time counts from the moment the window is shown, not from fill() or from the last
    // change of amount.
    SpinEdit1Change();
    // An application-modal window open meanwhile (a message box, a dialog) would take the input away from this
    // one; over none, the editors opened from here take input.
    setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
    // The result is cleared first, so any way of closing other than OK reads as not accepted.
    setResult(QDialog::Rejected);
    // The window is sized before it is centred, so centring uses its final size.
    adjustSize();
    centreOnScreen();
    show();
    raise();
    activateWindow();

    QEventLoop wait;
    // accept() and reject() both emit finished, which ends the local loop.
    connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
    // An exit under way closes the window as its close box does.
    QTimer exitWatch;
    // The exit state is polled every 200 ms; a value of 2 rejects the window the way its close box
    // would.
    exitWatch.setInterval(200);
    connect(&exitWatch, &QTimer::timeout, this, [this] {
        if (AppExitState.load() == 2)
            reject();
    });
    exitWatch.start();
    // DialogExec runs the nested loop the way QDialog::exec runs its own.
    wait.exec(QEventLoop::DialogExec);
    // The application's end stops every event loop: the window may still be up.
    if (isVisible())
        hide();

    // A rejected window or an exit under way gives the default answer.
    if (result() != QDialog::Accepted || AppExitState.load() == 2)
        return {};
    // Delete is tested first. CheckBox2Change only disables CheckBox1 and does not uncheck it, so
    // both boxes can be checked at once, and then delete wins.
    if (CheckBox2->isChecked())
        return {ReminderAnswer::Choice::Delete, {}, {}};
    if (CheckBox1->isChecked())
        return {ReminderAnswer::Choice::Cancel, {}, {}};
    // Snooze always reads the "at" editors. When "after" is chosen, SpinEdit1Change has already
    // written its result into them.
    return {ReminderAnswer::Choice::Snooze, DateEdit1->text(), ComboBox2->currentText()};
}

// Centres on the primary screen's free area, and does nothing when there is no screen. For
// example, an area of 1920×1040 at the origin has QRect centre (959, 519); a 400×300 window moves
// to (759, 369).
void TForm13::centreOnScreen() {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

// Opens the contact only when fill() kept a code, that is, for kinds with a contact line.
void TForm13::GradButton1Click() {
    if (MainWindowInterface *main = mainWindow(); main && m_contCode)
        main->openContactEditor(*m_contCode);
}

// Reads the entry's number and creation time back from the hidden labels that fill() wrote. A
// Label7 text that is not a number gives 0.
void TForm13::GradButton2Click() {
    if (MainWindowInterface *main = mainWindow())
        main->OpenAppointmentEditor(Label7->text().toLongLong(), Dates::readSqlDateTime(Label6->text()));
}

// toggled fires for both the button losing its check and the one gaining it; only the newly
// checked one acts.
void TForm13::RadioButton1Change() {
    if (!RadioButton1->isChecked())
        return;
    SpinEdit1->setEnabled(true);
    ComboBox1->setEnabled(true);
    DateEdit1->setEnabled(false);
    ComboBox2->setEnabled(false);
}

void TForm13::RadioButton2Change() {
    if (!RadioButton2->isChecked())
        return;
    SpinEdit1->setEnabled(false);
    ComboBox1->setEnabled(false);
    DateEdit1->setEnabled(true);
    ComboBox2->setEnabled(true);
}

// The snooze time: now moved on by the amount in the chosen unit.
void TForm13::SpinEdit1Change() {
    const int unit = ComboBox1->currentIndex();
    if (unit < 0)
        return;
    // For example, 10 in hours at 14:05 gives 00:05 the next day: DateEdit1 gets the next day and
    // ComboBox2 shows "00:05". The LL multipliers keep the seconds product in 64 bits.
    const int amount = SpinEdit1->value();
    const QDateTime now = Clock::now();
    QDateTime due;
    switch (Randevu::ReminderUnit(unit)) {
    case Randevu::ReminderUnit::Minutes:
        due = now.addSecs(60LL * amount);
        break;
    case Randevu::ReminderUnit::Hours:
        due = now.addSecs(3600LL * amount);
        break;
    case Randevu::ReminderUnit::Days:
        // Days and weeks use addDays, which keeps the clock time rather than adding a fixed count
        // of seconds.
        due = now.addDays(amount);
        break;
    case Randevu::ReminderUnit::Weeks:
        due = now.addDays(7LL * amount);
        break;
    }
    DateEdit1->setDate(due.date());
    ComboBox2->setEditText(due.time().toString(QStringLiteral("HH:mm")));
}

// Both radio buttons unchosen needs their group's exclusivity lifted for a moment.
void TForm13::setRadiosChosen(bool first, bool second) {
    // Auto-exclusive buttons refuse to uncheck the last checked one, so exclusivity is lifted for
    // the change and restored after it.
    for (QRadioButton *r : {RadioButton1, RadioButton2})
        r->setAutoExclusive(false);
    RadioButton1->setChecked(first);
    RadioButton2->setChecked(second);
    for (QRadioButton *r : {RadioButton1, RadioButton2})
        r->setAutoExclusive(true);
}

void TForm13::CheckBox1Change() {
    // Cancelling the reminder disables every snooze control and unchecks both radio buttons;
    // unchecking the box enables the controls again, and the radios stay unchecked.
    const bool on = !CheckBox1->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, SpinEdit1, ComboBox1, DateEdit1, ComboBox2, RadioButton1,
                                                       RadioButton2})
        w->setEnabled(on);
    setRadiosChosen(false, false);
}

void TForm13::CheckBox2Change() {
    // Delete disables the cancel box and the "after" controls only; the radio buttons and the "at"
    // editors keep their state.
    const bool on = !CheckBox2->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox1, Label2, SpinEdit1, ComboBox1})
        w->setEnabled(on);
}
