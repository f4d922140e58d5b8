#pragma once
// The calls options: modem and the call notice.

#include "app/formbase.h"

#include <QDialog>

class TForm19 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm19(QWidget *parent = nullptr);
};

extern TForm19 *Form19;
