/*
 * Builds and drives the backups dialog. A backup shows a notice, puts up the wait cursor and
 * pauses the caller-ID listener and the mail threads through BackupPause. It then hands the copy
 * to Backups::DatabaseBackup, with a target named for the current moment. A restore reads a
 * version from the chosen file's name and copies the file to a scratch file. It then opens the
 * scratch, upgrades it if needed, brings it up to date and checks it before
 * replaceDatabaseAndRestart stops the threads, closes the connections, installs the scratch and
 * restarts. setRestoreOnly hides the backup row and makes the install keep the replaced file.
 */
#include "app/backups.h"

#include "app/databasebackup.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "app/programstart.h"
#include "app/version.h"
#include "calls/wcall.h"
#include "contacts/contactindex.h"
#include "data/database.h"
#include "data/maindata.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/restart.h"
#include "platform/threads.h"
#include "platform/workpause.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QToolButton>
#include <QVBoxLayout>

using L10n::Key;
using L10n::str;

TForm6 *Form6 = nullptr;

namespace {

// Heading for failures that have no localized text; withReason puts the reason beneath it.
const QString ErrorText = QStringLiteral("Error!");

// The grid row of the restore's label, kept apart from the backup's row above it.
constexpr int LabelRowOfRestore = 2;
// Minimum height of the restore's label row in the full window; setRestoreOnly sets it to 0 when
// the backup row above is hidden.
constexpr int LabelRowHeight = 28;

// An empty reason leaves the text as it is; otherwise the reason goes on a new line, e.g. "Error!"
// and "disk full" give "Error!\ndisk full".
QString withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

// Turns each CR LF pair into a single newline before the text is shown; a lone CR or LF stays.
QString shown(const QString &tableText) { return QString(tableText).replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// The hourglass over the program while a handler works.
class WaitCursor {
public:
    // Set on construction and restored on destruction, so every return from a handler gives the
    // cursor back; nested instances stack on Qt's override-cursor stack.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The caller-ID listener and the mail threads held at their next safe point for a backup, and let go again.
class BackupPause {
public:
    // A guarded pointer, so the wait loop below stops if the listener object is deleted meanwhile.
    BackupPause() : m_listener(CallerIdThread.data())
    {
        if (m_listener) {
            m_listener->pauseListening();
            // A listener still greeting its modem pauses once it listens; the copy does not wait for that.
            const QDeadlineTimer deadline(5000);
            // Waits at most 5 s, in 20 ms rounds that skip user input, until the listener reports
            // paused or stops running; when time runs out the backup goes ahead anyway.
            while (m_listener && m_listener->isRunning() && !m_listener->isListeningPaused() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        }
        // The mail threads get up to 30 s to settle; a timeout is only logged and the backup
        // continues.
        if (!m_work.settle(30000))
            qWarning("A mail thread was still storing when the backup began");
    }
    // Only a listener that still exists is resumed.
    ~BackupPause()
    {
        if (m_listener)
            m_listener->resumeListening();
    }

private:
    QPointer<TMyThread1> m_listener;
    WorkPause::Pause m_work;
};

// A "..." button with the given object name, owned by parent; the caller places and connects it.
QToolButton *browseButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    return button;
}

} // namespace

TForm6::TForm6(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form6"));
    setModal(true);
    setWindowIcon(Pictures::programIcon());
    // Returns whether the relaunch started; false makes the restore quit the event loop instead.
    restartProgram = [] { return Restart::restartApplication(); };

    Label24 = new QLabel(this);
    Label24->setObjectName(QStringLiteral("Label24"));
    DirectoryEdit1 = new QLineEdit(this);
    DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
    directoryButton = browseButton(this, QStringLiteral("DirectoryEdit1Button"));
    Label25 = new QLabel(this);
    Label25->setObjectName(QStringLiteral("Label25"));
    FileNameEdit1 = new QLineEdit(this);
    FileNameEdit1->setObjectName(QStringLiteral("FileNameEdit1"));
    fileButton = browseButton(this, QStringLiteral("FileNameEdit1Button"));
    Label24->setBuddy(DirectoryEdit1);
    Label25->setBuddy(FileNameEdit1);

    BitBtn25 = new QPushButton(QStringLiteral("BACKUP"), this);
    BitBtn25->setObjectName(QStringLiteral("BitBtn25"));
    BitBtn26 = new QPushButton(QStringLiteral("RESTORE"), this);
    BitBtn26->setObjectName(QStringLiteral("BitBtn26"));
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // No button is auto-default, so Enter in a line edit starts neither a backup nor a restore.
    for (QPushButton *b : {BitBtn25, BitBtn26, BitBtn1}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
    }

    // Rows 0 and 1 hold the backup's label and folder line, rows 2 and 3 the restore's; column 0
    // stretches, and the restore's label row keeps a minimum height as a gap between the two
    // parts.
    auto *grid = new QGridLayout;
    grid->addWidget(Label24, 0, 0, 1, 2);
    grid->addWidget(DirectoryEdit1, 1, 0);
    grid->addWidget(directoryButton, 1, 1);
    grid->addWidget(BitBtn25, 1, 2);
    grid->addWidget(Label25, 2, 0, 1, 2);
    grid->addWidget(FileNameEdit1, 3, 0);
    grid->addWidget(fileButton, 3, 1);
    grid->addWidget(BitBtn26, 3, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowMinimumHeight(LabelRowOfRestore, LabelRowHeight);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    resize(560, sizeHint().height());

    connect(directoryButton, &QToolButton::clicked, this, &TForm6::chooseDirectory);
    connect(fileButton, &QToolButton::clicked, this, &TForm6::chooseFile);
    connect(BitBtn25, &QPushButton::clicked, this, &TForm6::BitBtn25Click);
    connect(BitBtn26, &QPushButton::clicked, this, &TForm6::BitBtn26Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm6::BitBtn1Click);
}

// The cleaned Backups path in the program folder; FormShow replaces it with the user folder's path
// on each show.
void TForm6::FormCreate() { DirectoryEdit1->setText(QDir::cleanPath(Paths::programFile(QStringLiteral("Backups")))); }

void TForm6::FormShow()
{
    setWindowTitle(str(Key::form6caption));
    Label24->setText(str(Key::form6label24caption));
    Label25->setText(str(Key::form6label25caption));
    BitBtn26->setText(str(Key::form6bitbtn26caption));
    BitBtn1->setText(str(Key::form6bitbtn1caption));
    // The user's Backups folder becomes both the folder shown and the file dialog's start folder,
    // which is kept as the dynamic property initialDir on the file edit.
    const QString backups = QDir::cleanPath(Paths::userFile(QStringLiteral("Backups")));
    FileNameEdit1->setProperty("initialDir", backups);
    DirectoryEdit1->setText(backups);
}

void TForm6::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TForm6::chooseDirectory()
{
    // A cancelled dialog returns an empty path, which leaves the edit unchanged.
    const QString chosen = QFileDialog::getExistingDirectory(this, Label24->text(), DirectoryEdit1->text());
    if (!chosen.isEmpty())
        DirectoryEdit1->setText(chosen);
}

void TForm6::chooseFile()
{
    // The dialog starts from the typed path, or from initialDir when the edit is empty.
    const QString start = FileNameEdit1->text().isEmpty() ? FileNameEdit1->property("initialDir").toString()
                                                         : FileNameEdit1->text();
    const QString chosen =
        QFileDialog::getOpenFileName(this, Label25->text(), start, QStringLiteral("Melvaro backups (*.iad)"));
    if (!chosen.isEmpty())
        FileNameEdit1->setText(chosen);
}

QString TForm6::backupTarget() const
{
    // Joins the folder text with Backups::fileName for the current clock time and the program
    // version.
    return QDir(DirectoryEdit1->text()).filePath(Backups::fileName(Clock::now(), AppVersion::version));
}

void TForm6::BitBtn25Click()
{
    // The notice comes before the cursor and the pause, so the user reads it before the program
    // stops responding.
    Prompts::message(shown(str(Key::form6bitbtn25clickshowmessage3)));
    const WaitCursor hourglass;
    // Declared after the cursor, so it is destroyed first: the listener resumes before the normal
    // cursor returns.
    const BackupPause pause;
    QString error;
    Backups::DatabaseBackup backup(Db::mainConnectionName, Db::databasePath());
    // The target is named when the user has closed the notice, not when the button was clicked.
    const bool done = backup.run(backupTarget(), &error);
    Prompts::message(done ? str(Key::form6bitbtn25clickshowmessage2) : withReason(ErrorText, error));
}

void TForm6::BitBtn26Click()
{
    // Surrounding spaces are dropped; an empty path only shows a message.
    const QString file = FileNameEdit1->text().trimmed();
    if (file.isEmpty()) {
        Prompts::message(str(Key::form6bitbtn26clickshowmessage3));
        return;
    }
    Prompts::message(shown(str(Key::form6bitbtn26clickshowmessage1)));
    const WaitCursor hourglass;
    // The version comes from the file name alone, before anything is copied; a name without
    // "v.<number>.iad" is refused.
    const std::optional<Backups::Version> version = Backups::versionOf(file);
    const QString fileName = QFileInfo(file).fileName();
    if (!version) {
        Prompts::error(str(Key::form6restorenoversion).arg(fileName));
        return;
    }
    QString error;
    // The scratch file sits beside the database; its destructor removes it on every return that
    // does not install it.
    Backups::RestoreScratch scratch(file, Db::databasePath());
    if (!scratch.copy(&error)) {
        Prompts::error(withReason(ErrorText, error));
        return;
    }
    // For failures that suggest the file is no database of this program: names the file and adds
    // the engine's reason.
    const auto notOurs = [&fileName](const QString &reason) {
        Prompts::error(withReason(str(Key::form6restorenotours).arg(fileName), reason));
    };
    if (!scratch.opens(&error)) {
        notOurs(error);
        return;
    }
    // An older backup needs the user's consent and a script named after its version text, e.g.
    // "1.0" reads "1.0to1.1.txt" from the program folder.
    if (version->needsUpgrade()) {
        if (!Prompts::question(shown(str(Key::form6bitbtn26clickmessagedlgtext)),
                               AppVersion::title + str(Key::form6bitbtn26clickmessagedlgtitle)))
            return;
        if (!scratch.upgrade(Paths::programFile(version->text + QStringLiteral("to1.1.txt")), &error)) {
            Prompts::error(error);
            return;
        }
    }
    // The schema upgrade then runs on the scratch for every backup; a Newer or Failed outcome
    // stops the restore before the live file is touched.
    const SchemaUpgrade::Result schema = scratch.bringUpToDate();
    if (schema.outcome == SchemaUpgrade::Outcome::Newer) {
        Prompts::error(str(Key::form6restorenewer).arg(fileName));
        return;
    }
    if (schema.outcome == SchemaUpgrade::Outcome::Failed) {
        Prompts::error(shown(str(Key::form6restoreupgradefailed).arg(fileName, schema.error)));
        return;
    }
    // The table check runs last, on the upgraded scratch, so tables added by the upgrades count.
    if (!scratch.check(&error)) {
        notOurs(error);
        return;
    }
    // Only from here on is the live database file touched.
    replaceDatabaseAndRestart(scratch);
}

void TForm6::replaceDatabaseAndRestart(Backups::RestoreScratch &scratch)
{
    // Nothing may hold the file while it is replaced: every thread ends, then every connection closes (the
    // windows' own and those of windows opened for items included).
    if (!Threads::stopAndJoinAll())
        qWarning("A worker thread did not end before the restore");
    // With a main window, its contact index gets up to 15 s to finish loading and reading its
    // signature; after that its data disconnects even if the index has not finished.
    if (MainWindowInterface *main = mainWindow()) {
        // The contact index reads on threads of its own, each with its own connection: they finish first.
        const ContactIndex &index = main->data().contactIndex();
        const QDeadlineTimer deadline(15000);
        while ((index.isLoading() || index.isReadingSignature()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        main->data().disconnectDatabase();
    }
    // Every named connection still open in the process is closed, including those of other
    // windows.
    for (const QString &name : QSqlDatabase::connectionNames())
        Db::close(name);
    QString error;
    // With m_restoreOnly set, install keeps the replaced file under another name.
    const bool installed = scratch.install(&error, m_restoreOnly);
    // The outcome is shown before the restart, whichever way it went.
    Prompts::message(installed ? str(Key::form6bitbtn26clickshowmessage2) : withReason(ErrorText, error));
    // Even when the file could not be put in place the program starts again: on the database it had.
    if (!restartProgram || !restartProgram())
        QCoreApplication::quit();
    // Shown by the start-up before the event loop runs, the window's own loop is the one to end.
    accept();
}

// Hides or shows the folder label, its edit, its browse button and the backup button together,
// then fits the dialog's height.
void TForm6::setRestoreOnly(bool restoreOnly)
{
    m_restoreOnly = restoreOnly;
    for (QWidget *w : std::initializer_list<QWidget *>{Label24, DirectoryEdit1, directoryButton, BitBtn25})
        w->setVisible(!restoreOnly);
    // The grid built in the constructor is the only one in the dialog.
    if (auto *grid = findChild<QGridLayout *>())
        grid->setRowMinimumHeight(LabelRowOfRestore, restoreOnly ? 0 : LabelRowHeight);
    resize(width(), sizeHint().height());
}

// Closes the window like its title-bar button; nothing is undone or saved.
void TForm6::BitBtn1Click() { close(); }
