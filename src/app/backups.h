#pragma once
// Backups and restore of the database file.

#include "app/formbase.h"

#include <QDialog>

class TForm6 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
};

extern TForm6 *Form6;
