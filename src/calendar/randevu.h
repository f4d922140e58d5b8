#pragma once
// The appointment, task and note editor.

#include "app/formbase.h"

#include <QWidget>

class TForm11 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);
};

extern TForm11 *Form11;
