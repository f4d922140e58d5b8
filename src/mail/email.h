#pragma once
// The message editor.

#include "app/formbase.h"

#include <QWidget>

class TForm12 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);
};

extern TForm12 *Form12;
