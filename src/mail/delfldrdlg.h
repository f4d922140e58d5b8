#pragma once
// TForm16: asks whether to delete a folder with all its messages. Outside the Trash it offers to move the folder
// to the Trash (chosen at first) or to delete it for good; inside the Trash only the deletion for good, and the
// dialog shrinks to the question.

#include "app/formbase.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TForm16 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm16(QWidget *parent = nullptr);

    // Sets the question for a folder whose parent is (or is not) the Trash.
    void prepare(bool parentIsTrash);
    // After Yes: true when the folder goes to the Trash, false when it is deleted for good.
    bool moveToTrashChosen() const;

    QLabel *Label1;
    QRadioButton *RadioButton1; // Move to "Trash" folder
    QRadioButton *RadioButton2; // Delete permanently
    QPushButton *BitBtn1;       // Yes
    QPushButton *BitBtn2;       // No

    void BitBtn1Click();
};

extern TForm16 *Form16;
