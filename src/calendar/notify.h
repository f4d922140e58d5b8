#pragma once
// The reminder window.

#include "app/formbase.h"

#include <QWidget>

class TForm13 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);
};

extern TForm13 *Form13;
