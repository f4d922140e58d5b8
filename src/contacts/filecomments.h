#pragma once
// Comments of a contact's file or photo.

#include "app/formbase.h"

#include <QDialog>

class TForm8 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);
};

extern TForm8 *Form8;
