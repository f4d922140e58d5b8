#pragma once
// The question whether to open one occurrence of a periodic entry or its whole series.

#include "app/formbase.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TForm10 : public QDialog, public FormBase {
    Q_OBJECT
public:
    enum Answer { Cancelled, SelectedOnly, WholeSeries };
    // Modal results: OK 1, Cancel 2.
    enum Result { ResultOk = 1, ResultCancel = 2 };

    explicit TForm10(QWidget *parent = nullptr);
    void applyTranslation() override;

    // Asks modally. The chosen radio button stays for the next question.
    Answer ask();

    QLabel *Label1;
    QRadioButton *RadioButton1; // "Open the selected only"
    QRadioButton *RadioButton2; // "Open all the sequence"
    QPushButton *BitBtn1, *BitBtn2; // OK, Cancel
};

extern TForm10 *Form10;
