#pragma once
// The contact editor.

#include "app/formbase.h"

#include <QWidget>

class TForm3 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
};

extern TForm3 *Form3;
