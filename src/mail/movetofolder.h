#pragma once
// Create a mail folder or move messages to a folder.

#include "app/formbase.h"

#include <QDialog>

class TForm14 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);
};

extern TForm14 *Form14;
