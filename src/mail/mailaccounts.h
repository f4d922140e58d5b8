#pragma once
// The mail accounts.

#include "app/formbase.h"

#include <QDialog>

class TForm17 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm17(QWidget *parent = nullptr);
};

extern TForm17 *Form17;
