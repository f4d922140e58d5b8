#pragma once
// The name-day sheet: a small frameless window under the other windows with today's date, the names celebrated
// today and a running clock. Its clock notices the change of date and starts a name-day run.

#include "app/formbase.h"
#include "calendar/namedaysheet.h"

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;
struct FileError;

class TForm21 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm21(QWidget *parent = nullptr);

    // Makes the window when it does not exist yet (it fills itself from the main window), then shows it.
    static TForm21 *showSheet();
    // The end of a name-day run: the names of an existing window, shown or hidden (a hidden one stays
    // hidden), or else the window made and shown.
    static void showNames(const QString &names);

    void FormCreate() override;
    void applyTranslation() override;

    void setNames(const QString &names);
    bool staysOnTop() const { return m_onTop; }

    void Timer1Timer();
    void AdvancedLabel1Click();
    void AdvancedLabel2Click();
    void NameDaysThreadTerminated();
    // The position in the position file; false with *error when it could not be written.
    [[nodiscard]] bool savePosition(FileError *error) const;

    QFrame *BCPanel3, *BCPanel1, *BCPanel4;
    QLabel *BCPanel2; // the clock: its caption is the time
    QLabel *AdvancedLabel1, *AdvancedLabel2;
    QLabel *Label1, *Label2, *Label3, *Label4;
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormActivate();
    void FormMouseDown();
    void FormCloseQuery();
    void applyStacking();
    void toBottom();
    void fitToContent();

    bool m_onTop = false;
    bool m_restacking = false; // shown again after a change of flags: it keeps its place
    NameDaySheet::RunGate m_runGate;
};

extern TForm21 *Form21;
