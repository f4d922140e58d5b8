#pragma once
// The backups window: a backup copy of the database into a chosen folder, and the restore of a chosen backup
// in place of the database, which ends with a restart of the program.

#include "app/formbase.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Backups {
class RestoreScratch;
}

class TForm6 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    void FormCreate() override;
    void FormShow();
    void BitBtn25Click(); // backup
    void BitBtn26Click(); // restore
    void BitBtn1Click();  // close

    // The backup's full path in the chosen folder for this moment.
    QString backupTarget() const;

    // Starts the program again once a restore has put its file in place; tests replace it.
    std::function<bool()> restartProgram;

    // The window for a database that cannot be used: only the restore is offered, and the file it replaces
    // is kept beside it.
    void setRestoreOnly(bool restoreOnly);

    QLabel *Label24, *Label25;
    QLineEdit *DirectoryEdit1, *FileNameEdit1;
    QToolButton *directoryButton, *fileButton;
    QPushButton *BitBtn25, *BitBtn26, *BitBtn1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseDirectory();
    void chooseFile();
    // The restore's last steps: every thread and connection of the process ended, the checked copy put in
    // place of the database file, the message, the restart.
    void replaceDatabaseAndRestart(Backups::RestoreScratch &scratch);

    bool m_restoreOnly = false;
};

extern TForm6 *Form6;
