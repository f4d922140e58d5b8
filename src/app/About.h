#pragma once
// The About window.

#include "app/formbase.h"

#include <QDialog>

class TForm7 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm7(QWidget *parent = nullptr);
};

extern TForm7 *Form7;
