#pragma once
// The incoming-call window; it owns the tray icon and answers a second start's restore request.

#include "app/formbase.h"

#include <QWidget>

class InstanceServer;

class TForm1 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate() override;

    // 1 once an exit was requested from the tray: the main window's close then really ends the program.
    int Tag = 0;

    // Shows the main window maximized in front (the tray's double click, a second start).
    void showMainWindow();

private:
    InstanceServer *m_instanceServer;
};

extern TForm1 *Form1;
