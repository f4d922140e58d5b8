#pragma once
// The contact chooser.

#include "app/formbase.h"

#include <QDialog>

class TForm9 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);
};

extern TForm9 *Form9;
