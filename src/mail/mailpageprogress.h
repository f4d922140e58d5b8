#pragma once
// The mail progress panel at the bottom of the main window (Panel6): the receiving run's label and bar, the
// sending run's label and bar, and the button that asks the receiving run to stop. The threads drive it through
// the main window's progress operations; its texts are fixed. Hiding either run's progress hides the whole panel,
// also while the other run goes on; the next show brings it back.

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

class MailProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit MailProgressPanel(QWidget *parent = nullptr);
    // The stop button's hint from the string table (the progress texts stay as they are).
    void applyTranslation();

    QLabel *Label35;            // "Receiving:"
    QProgressBar *ProgressBar2; // receiving
    QLabel *Label34;            // "Sending:"
    QProgressBar *ProgressBar1; // sending
    QToolButton *SpeedButton14; // Stop receiving

    void showReceive();
    void updateReceive(int message, int count, int percent);
    void hideReceive();
    void showSend();
    void updateSend(int message, int count, int percent);
    void hideSend();
};
