#pragma once
// Import of contacts from CSV files.

#include "app/formbase.h"

#include <QDialog>

class TForm18 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm18(QWidget *parent = nullptr);
};

extern TForm18 *Form18;
