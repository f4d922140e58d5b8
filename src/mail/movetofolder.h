#pragma once
// TForm14: the folder dialog. In create mode (Edit1 shown) it asks the name and the parent of a new folder; in
// move mode it asks the folder that messages go to. Its tree shows the folders as they are stored, rebuilt at
// every showing. What OK does is the opener's: BitBtn1Click runs the handler set for this opening and closes
// the dialog when the handler says so.

#include "app/formbase.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TForm14 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);

    void applyTranslation() override;

    // Create mode shows Label1 and Edit1; move mode hides them.
    void setCreateMode(bool create);
    bool createMode() const;
    // The name typed, without surrounding blanks.
    QString newFolderName() const;
    // The folder name of the node chosen in the dialog's tree; empty when none is.
    QString chosenFolder() const;

    // What OK does: true closes the dialog with the OK result, false keeps it open.
    std::function<bool()> onOk;

    QLabel *Label1;
    QLineEdit *Edit1;
    QLabel *Label2;
    QTreeWidget *TreeView1;
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel

    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm14 *Form14;
