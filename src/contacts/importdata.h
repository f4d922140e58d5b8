#pragma once
// Import of contacts from CSV files: the user loads a file, says which CSV column fills which contact column
// in 38 lists, and the import appends one contact per data row, all rows or none, on a thread of its own.

#include "app/formbase.h"

#include <QComboBox>
#include <QDialog>

#include <memory>

class ContactImportThread;
class CsvDocument;
struct CsvEncoding;
class QFileDialog;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// A column list that is filled afresh each time it opens.
class ColumnList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void dropDown();
};

class TForm18 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm18(QWidget *parent = nullptr);
    ~TForm18() override;

    // Creates the CSV document with the delimiter ";"; the destructor frees it (FormDestroy).
    void FormCreate() override;
    void applyTranslation() override;

    // Loads a file into the document with the delimiter chosen now (what Button1 does once a file is chosen),
    // in the encoding found for it; a file that does not load is reported and leaves the document empty.
    void loadFile(const QString &path);
    const CsvDocument *document() const { return m_document.get(); }
    bool importRunning() const;

    QPushButton *Button1;     // "Choose the source CSV file"
    QFileDialog *OpenDialog1; // "CSV files (*.csv)"
    QLabel *Label38;          // "Delimiter"
    QComboBox *ComboBox35;    // ";" or ","
    QLabel *encodingLabel;    // "Encoding"
    // The encoding the file was read in, found at each load: UTF-8 when the file is valid UTF-8, else the legacy
    // code page of the program's language. Choosing another reads the file again in it. A byte-order mark
    // decides alone: the list then shows its encoding and cannot be changed.
    QComboBox *encodingList;
    QGroupBox *GroupBox1;     // the column lists
    // The lists in the order of importFields(): ComboBox1..ComboBox34, ComboBox36..ComboBox39, and their labels
    // Label1..Label34, Label39..Label42.
    QList<ColumnList *> columnLists;
    QList<QLabel *> columnLabels;
    QPushButton *Button2; // "Proceed Import"
    QProgressBar *ProgressBar1;

    void FormShow();
    void ComboBox35Change();
    void encodingChosen(int index);
    void Button1Click();
    // Opening any of the 38 lists: its items become the header row's cells, and it has no choice.
    void ColumnListDropDown(ColumnList *list);
    void Button2Click();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormDestroy();
    void importEnded();
    void readFile(const CsvEncoding &encoding);
    void showEncoding();

    std::shared_ptr<CsvDocument> m_document;
    QString m_path; // the file chosen last, read again when another encoding is chosen
    ContactImportThread *m_thread = nullptr;
};

extern TForm18 *Form18;
