/*
 * A modal dialog for editing the comments of one file. edit() puts the file's description in the
 * label and the current comments in the memo, then runs exec(). Only when OK ends it does edit()
 * write the memo's text back. Each show the program makes puts the focus in the memo.
 */
#include "contacts/filecomments.h"

#include "app/dialogbuttons.h"
#include "app/pictures.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Insert comments to the file"));
    setWindowIcon(Pictures::programIcon());
    resize(420, 240);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    layout->addLayout(closingButtonRow(BitBtn1, BitBtn2));
    // OK ends exec() with 1 and Cancel with 2. edit() accepts exactly 1, so Cancel and a plain
    // reject (result 0, e.g. Escape) both count as not OK.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
}

void TForm8::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, e.g. when the window is restored. Only
    // the program's own show through exec() moves the focus, so a restore keeps the cursor where
    // the user left it.
    if (!event->spontaneous())
        FormShow();
}

void TForm8::FormShow() {
    Memo1->setFocus();
}

bool TForm8::edit(const QString &fileShown, QString *comments) {
    Label1->setText(fileShown);
    // comments must point to a string: it is read here and written below. On any result but 1 it
    // stays as it was.
    Memo1->setPlainText(*comments);
    if (exec() != 1)
        return false;
    *comments = Memo1->toPlainText();
    return true;
}
