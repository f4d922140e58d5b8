/*
 * Builds the folder-deletion question as one column: a label, two choices and a Yes/No button row.
 * prepare() sets the question and shows the choices only outside the Trash, Yes closes the dialog
 * with accept, and moveToTrashChosen() reads the answer afterwards.
 */
#include "mail/delfldrdlg.h"

#include "app/dialogbuttons.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TForm16 *Form16 = nullptr;

TForm16::TForm16(QWidget *parent)
    : QDialog(parent), Label1(new QLabel(this)),
      RadioButton1(new QRadioButton(QStringLiteral("Move to \"Trash\" folder"), this)),
      RadioButton2(new QRadioButton(QStringLiteral("Delete permanently"), this)),
      BitBtn1(new QPushButton(QStringLiteral("&Yes"), this)), BitBtn2(new QPushButton(QStringLiteral("&No"), this)) {
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("Delete folder"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // With No as the default button, Enter on the untouched dialog answers No rather than
    // deleting.
    BitBtn2->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(RadioButton1);
    layout->addWidget(RadioButton2);
    layout->addLayout(closingButtonRow(BitBtn1, BitBtn2));
    // A fixed dialog border whose height follows what is shown: without the choices it shrinks to the question.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The minimum width gives the word-wrapped question a stable line length, so the fixed-size
    // dialog does not become tall and narrow.
    Label1->setMinimumWidth(360);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm16::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm16::prepare(bool parentIsTrash) {
    Label1->setText(parentIsTrash
                        ? QStringLiteral("Are you sure you want to permanently delete the selected folder and all the "
                                         "messages inside it?")
                        : QStringLiteral("Are you sure you want to delete the selected folder and all the messages "
                                         "inside it?"));
    RadioButton1->setVisible(!parentIsTrash);
    RadioButton2->setVisible(!parentIsTrash);
    // The Trash choice is checked again on every prepare, so an earlier answer never carries over
    // to the next question.
    RadioButton1->setChecked(true);
}

bool TForm16::moveToTrashChosen() const {
    // Uses isHidden, not isVisible: after the dialog has closed every child reports itself not
    // visible. Inside the Trash the first choice stays checked but hidden, so the answer there is
    // false, the deletion for good.
    return !RadioButton1->isHidden() && RadioButton1->isChecked();
}

void TForm16::BitBtn1Click() {
    accept();
}
