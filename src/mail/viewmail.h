#pragma once
// The message viewer.

#include "app/formbase.h"

#include <QWidget>

class TForm15 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm15(QWidget *parent = nullptr);
};

extern TForm15 *Form15;
