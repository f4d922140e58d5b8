#pragma once
// Delete a mail folder.

#include "app/formbase.h"

#include <QDialog>

class TForm16 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm16(QWidget *parent = nullptr);
};

extern TForm16 *Form16;
