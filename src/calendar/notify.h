#pragma once
// The reminder window: one due reminder at a time, filled by the row's kind; the user snoozes it by an amount
// or to a date and time, cancels it or deletes the entry, and may open the entry's contact or the entry.
// The scan waits for it without making it application-modal, so the windows opened from it take input.

#include "app/formbase.h"
#include "calendar/reminderscheduler.h"

#include <QDialog>

#include <optional>

class GradButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TForm13 : public QDialog, public FormBase, public ReminderWindow {
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);

    void applyTranslation() override;

    // ReminderWindow: the scan's filling (by TYPE, then the common fields) and ShowReminder's wait.
    void fill(const Randevu::Row &row) override;
    ReminderAnswer ask() override;

    // ---- handlers ----
    void GradButton1Click(); // the contact
    void GradButton2Click(); // the entry
    void RadioButton1Change();
    void RadioButton2Change();
    void SpinEdit1Change(); // also the unit list's change
    void CheckBox1Change();
    void CheckBox2Change();

    // ---- components ----
    QLabel *Label5, *Label1;    // "Date/time:" and the start
    QLabel *Label3;             // "contact name:"
    GradButton *GradButton1;    // the contact's name
    QLabel *Label4;             // "subject:"
    GradButton *GradButton2;    // the subject
    QCheckBox *CheckBox2;       // delete the entry
    QCheckBox *CheckBox1;       // cancel the reminder
    QLabel *Label2;             // "Repeat reminder:"
    QRadioButton *RadioButton1; // "after"
    QSpinBox *SpinEdit1;
    QComboBox *ComboBox1;       // units
    QRadioButton *RadioButton2; // "at"
    QDateEdit *DateEdit1;
    QComboBox *ComboBox2;    // quarter hours, any time may stand in it
    QPushButton *BitBtn1;    // "&OK"
    QLabel *Label6, *Label7; // hidden: CRETIME with seconds and APP_AA of an appointment or task

private:
    void setCaption(GradButton *button, const QString &text);
    void setRadiosChosen(bool first, bool second);
    void centreOnScreen();

    std::optional<qint64> m_contCode;
};

extern TForm13 *Form13;
