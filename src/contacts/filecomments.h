#pragma once
// The comments dialog of a contact's file or photo: the file in question above, the comments below.
// Callers fill Label1 and Memo1, show it modally and read Memo1 when the result is 1 (OK).

#include "app/formbase.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm8 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);

    // Shows the dialog modally for a file and its comments; true on OK with *comments the memo's text.
    [[nodiscard]] bool edit(const QString &fileShown, QString *comments);

    QLabel *Label1;        // the file in question, word-wrapped
    QPlainTextEdit *Memo1; // the comments
    QPushButton *BitBtn1;  // OK: result 1, the default button
    QPushButton *BitBtn2;  // Cancel: result 2

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

extern TForm8 *Form8;
