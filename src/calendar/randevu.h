#pragma once
// The appointment, task and note editor: one window per entry or note, a copy of the start-up instance Form11
// (which the contact editor shows modally). The window fills itself for a new entry, a stored entry or
// series, a new or stored note; "Save and close" stores it through EntrySave on the window's own connection.

#include "app/datebox.h"
#include "app/formbase.h"
#include "calendar/entrysave.h"
#include "calendar/randevustore.h"
#include "data/database.h"
#include "data/dataset.h"

#include <QDialog>

#include <optional>

class GradButton;
class HtmlEditorBar;
class HtmlEditorView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

// A date box that can also show no date (the reminder date of "Do not remind me").
class OptionalDateEdit : public DateBox {
    Q_OBJECT
public:
    explicit OptionalDateEdit(QWidget *parent = nullptr);
    void setEmpty();
    bool isEmpty() const;
    // The date shown; invalid when the box shows none.
    QDate shownDate() const;
};

// A file name box with a button that chooses the file in a dialog.
class FileNameEdit : public QWidget {
    Q_OBJECT
public:
    FileNameEdit(const QString &filter, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    QLineEdit *edit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }

private:
    QLineEdit *m_edit;
    QToolButton *m_browse;
    QString m_filter;
};

class TForm11 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);
    ~TForm11() override;

    // Opens the window's connection and its datasets.
    void FormCreate() override;
    void applyTranslation() override;

    // The mode (EntrySave::Mode): set on Form11 by the openers, taken over by the copy.
    int Tag = 0;

    // ---- openers: each makes a fresh window that takes Form11's Tag and Label15, fills it and shows it;
    // null when nothing opens (the entry or contact is gone, the question was cancelled) ----
    // Modes 0, 1, 3 and 4 (a template file for mode 4).
    static TForm11 *openNewEntry(qint64 contactKey, const QString &contactName, const QString &templatePath = {});
    // Mode 2: the stored entry with that key, or its whole series, as the periodic question answers.
    static TForm11 *openStoredEntry(qint64 appAa, const QDateTime &creTime);
    // Mode 5: the stored note with that FILES key, in a window named "noteform..." ("Melvaro - Edit note").
    static TForm11 *openStoredNote(qint64 fileAa);

    // ---- filling any instance (the openers above; the contact editor fills Form11 itself) ----
    // A new entry or note by Tag; false (and a message) when the contact is gone.
    bool fillNew(qint64 contactKey, const QString &contactName, const QString &templatePath = {});
    // A stored entry (mode 2): one row or, with `wholeSeries`, the series of that row.
    bool fillStored(qint64 appAa, bool wholeSeries);
    // A stored note (mode 5): subject and document from the note with that key.
    bool fillStoredNote(qint64 fileAa);
    // The reminder-state line of the stored entry shown: the first text followed by the snooze time
    // ("d/m/yyyy hh:nn") for a snoozed reminder, the second for a cancelled one, none otherwise. The openers
    // show this window's own texts; the contact editor shows its own.
    void showReminderNotice(const QString &remitted, const QString &cancelled);

    // Shows this window modally to the owner's window only and waits until it closes: a window opened from
    // it (the contact's details) still takes input. Returns the dialog's result.
    int execModalTo(QWidget *owner);

    // ---- handlers ----
    void GradButton1Click(); // Save and close
    void GradButton2Click(); // Cancel
    void MenuItem1Click();   // View contact's details
    void MenuItem2Click();   // Change contact
    void SpeedButton1Click();
    void RadioButton2Change();
    void SpinEdit1Change();
    void CheckBox2Change();
    void ComboBox4Change();
    void DateEdit1Change();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox5Change();
    void ComboBox6Change();
    void ComboBox7Change();

    // The values of the controls for the save.
    EntrySave::Form formValues() const;
    // Whether a save is under way (a second "Save and close" does nothing meanwhile).
    bool isSaving() const { return m_saving; }
    HtmlEditorView *browser();
    QString connectionName() const { return m_connection.name(); }

    // The next window number of "appointmentform<n>" and "noteform<n>".
    static int nextWindowNumber();

    // ---- components ----
    GradButton *GradButton1, *GradButton2;
    QLabel *Label9;
    QLineEdit *Edit1;
    QLabel *Label11, *Image1, *Label15;
    QGroupBox *GroupBox1;
    QLabel *Label10;
    QToolButton *MenuButton1;
    QMenu *PopupMenu1;
    QAction *MenuItem1, *MenuItem2;
    QGroupBox *GroupBox3;
    QLabel *Label2, *Label3;
    DateBox *DateEdit1, *DateEdit2;
    QComboBox *ComboBox1, *ComboBox2;
    QGroupBox *GroupBox5;
    QCheckBox *CheckBox2;
    QSpinBox *SpinEdit3, *SpinEdit2;
    QComboBox *ComboBox4;
    QLabel *Label4;
    QGroupBox *CheckGroup1;
    QList<QCheckBox *> CheckGroup1Items; // Monday ... Sunday
    QGroupBox *GroupBox4;
    QLabel *Label1, *Label14, *Label12, *Label13;
    DateBox *DateEdit3;
    QComboBox *ComboBox7, *ComboBox5, *ComboBox6;
    QGroupBox *GroupBox2;
    QRadioButton *RadioButton3, *RadioButton2, *RadioButton1; // none, before, at
    QSpinBox *SpinEdit1;
    QComboBox *ComboBox3;
    OptionalDateEdit *DateEdit4;
    QComboBox *ComboBox8;
    QLabel *Label5, *Label6;
    FileNameEdit *FileNameEdit1, *FileNameEdit2;
    QToolButton *SpeedButton1;
    HtmlEditorBar *Panel1;
    QLabel *Label8;
    HtmlEditorView *GeckoBrowser1;

    Dataset RANDEV;
    Dataset EPAFES;
    Dataset Query1;

signals:
    // A save has stored the entry or note (the window closes next).
    void saved();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    static TForm11 *copyOfStartupInstance(const QString &namePrefix);
    void buildTop(QVBoxLayout *layout);
    void buildOptions();
    void buildRecurrence(QGroupBox *parent);
    void buildReminder(QGroupBox *parent);
    void resetToDesign();
    void showContact(qint64 key, const QString &name);
    void fitContactButton();
    void setNotice(const QString &text);
    void fillReminder(const Randevu::Row &row, const QList<Randevu::Row> &series, bool wholeSeries);
    void setHour(QComboBox *box, const QTime &time);
    void endAQuarterAfter(QComboBox *startBox, QComboBox *endBox);
    void prepareDocument(std::function<bool(QString *error)> write, bool loadWhenMissing = true);
    void storeDocument(const QByteArray &document);
    void storeEntry(const QByteArray &document);
    void storeNote(const QByteArray &document);
    void afterNoteStored(qint64 fileAa);
    QDateTime reminderStart() const;
    bool filling() const { return m_filling > 0; }

    DbConnection m_connection;
    std::optional<Randevu::Row> m_loaded; // the opened row (a whole series: its first row)
    bool m_wholeSeries = false;
    bool m_occurrence = false;
    std::optional<qint64> m_contactKey;
    QString m_contactName;
    std::optional<qint64> m_keptDuration;
    int m_filling = 0;
    bool m_saving = false;
    // The end date was refused (and reset) since the save began to take the typed dates.
    bool m_endDateRefused = false;
};

extern TForm11 *Form11;
