/*
 * Asks modally whether to open only the selected occurrence of a recurrent entry or the whole
 * series. The OK and Cancel buttons end the dialog with their own result codes, and ask() maps the
 * result and the checked radio button to an Answer. The window is kept between questions, so the
 * last choice is preselected next time.
 */
#include "calendar/openperiodic.h"

#include "app/dialogbuttons.h"
#include "app/localization.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Starts null; nothing in this file sets it.
TForm10 *Form10 = nullptr;

TForm10::TForm10(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setModal(true);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    RadioButton1 = new QRadioButton(this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // Opening only the selected occurrence is the first preselected choice.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    // done() with explicit codes makes exec() return 1 for OK and 2 for Cancel.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(ResultOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(ResultCancel); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(RadioButton1);
    layout->addWidget(RadioButton2);
    layout->addLayout(closingButtonRow(BitBtn1, BitBtn2));
    applyTranslation();
}

void TForm10::applyTranslation()
{
    // The title is a fixed English text, not a localization key.
    setWindowTitle(QStringLiteral("Open recurrent element"));
    Label1->setText(L10n::str(L10n::Key::form10label1caption));
    RadioButton1->setText(L10n::str(L10n::Key::form10radiobutton1caption));
    RadioButton2->setText(L10n::str(L10n::Key::form10radiobutton2caption));
}

TForm10::Answer TForm10::ask()
{
    // Texts are refreshed at each question, so a language change takes effect here.
    applyTranslation();
    // The title bar's close box is a Cancel too.
    if (exec() != ResultOk)
        return Cancelled;
    // Any answer other than the second radio button counts as the selected occurrence only.
    return RadioButton2->isChecked() ? WholeSeries : SelectedOnly;
}
