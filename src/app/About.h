#pragma once
// The About window: the program's name, version and description, with links to the maker's web page and
// e-mail address.

#include "app/formbase.h"

#include <QDialog>
#include <QLabel>

class QPushButton;

// A label that shows an address and opens it when clicked.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TForm7 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm7(QWidget *parent = nullptr);

    // Fills the texts from the string table and fixes the height; runs at every show.
    void FormShow();
    // Open the web address and "mailto:" + the e-mail address with the desktop's handler; a failure shows
    // nothing.
    void Label7Click();
    void Label5Click();

    QLabel *Image1, *Label1, *Label2, *Label3, *Label4, *Label6;
    LinkLabel *Label5, *Label7;
    QPushButton *BitBtn1;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm7 *Form7;
