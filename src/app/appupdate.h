#pragma once
// The update check at start-up: the offer of a newer version, its download with a progress window and the
// hand-over of the verified installer to the desktop's package installer.

#include "app/formbase.h"

#include <QDialog>

class QLabel;
class QProgressBar;

// The download's progress window, made only while an accepted download runs.
class TForm20 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm20(QWidget *parent = nullptr);

    void FormShow();
    // The announced installer size, kept in the progress bar's Tag.
    void setInstallerSize(qint64 size);
    // Bytes received so far: the bar's position and the caption's percentage.
    void showReceived(qint64 received);

    QLabel *Label1, *Image1;
    QProgressBar *ProgressBar1;

protected:
    void showEvent(QShowEvent *event) override;
};

namespace AppUpdate {

// Runs the check for a program whose main window has that caption: when a newer version is offered and the
// user accepts it, downloads and verifies the installer and hands it to the desktop. True only when the
// hand-over started; every thread has then been stopped and joined, and the program is to end. Any failure
// of the network, the server or the signature offers or starts nothing and shows nothing.
bool checkAtStartup(const QString &mainCaption);

} // namespace AppUpdate
