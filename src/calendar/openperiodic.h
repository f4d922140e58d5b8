#pragma once
// The question whether to open one entry or the whole periodic series.

#include "app/formbase.h"

#include <QDialog>

class TForm10 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);
};

extern TForm10 *Form10;
