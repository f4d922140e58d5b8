/*
 * Runs the update at start-up. checkAtStartup fetches the pad, compares its offer with the version
 * read from the main caption and asks the user. fetchInstaller then downloads the installer and
 * its signature under a TForm20 progress window and verifies both before the desktop opens the
 * installer. TForm20 keeps the announced installer size in the progress bar's "Tag" property, so
 * showReceived turns each received byte count into a percentage without any other state. A refusal
 * or failure at any step returns false; only a hand-over that started sets the exit state and
 * stops the threads.
 */
#include "app/appupdate.h"

#include "app/localization.h"
#include "app/pictures.h"
#include "app/updatecheck.h"
#include "app/version.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

using L10n::Key;
using L10n::str;

namespace {
// Name of the dynamic property on ProgressBar1 that carries the installer size from
// setInstallerSize to showReceived; both must use this name, or the size is read from an absent
// property as 0.
const char *TagProperty = "Tag";
}

TForm20::TForm20(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form20"));
    setWindowTitle(QStringLiteral("Downloading new version..."));
    setWindowIcon(Pictures::programIcon());
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Pictures::pixmap(QStringLiteral("melvaro_48")));
    Image1->setFixedSize(48, 48);
    Image1->setScaledContents(true);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // The property exists with 0 from construction, before setInstallerSize stores the real size.
    ProgressBar1->setProperty(TagProperty, qint64(0));

    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addSpacing(8);
    top->addWidget(Label1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ProgressBar1);
    // Fixed at 420 wide and the layout's preferred height, so the window cannot be resized while
    // the download runs.
    setFixedSize(420, sizeHint().height());
}

void TForm20::FormShow() { Label1->setText(str(Key::form20label1caption)); }

void TForm20::showEvent(QShowEvent *event)
{
    // The label text is set on each show, before the base class shows the window.
    FormShow();
    QDialog::showEvent(event);
    // Centres the window on its own screen, or on the primary screen when it has none yet; e.g. an
    // available area 1920 wide has centre x 959 and the 420-wide window's rect has centre x 209,
    // so the left edge lands at 750.
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TForm20::setInstallerSize(qint64 size) { ProgressBar1->setProperty(TagProperty, size); }

void TForm20::showReceived(qint64 received)
{
    // The percentage comes from the bytes received and the size kept in the Tag; the caption is
    // rebuilt from the current title, so progressCaption receives its own previous output each
    // time.
    const int position = UpdateCheck::progressPercent(received, ProgressBar1->property(TagProperty).toLongLong());
    ProgressBar1->setValue(position);
    setWindowTitle(UpdateCheck::progressCaption(windowTitle(), position));
}

namespace AppUpdate {

namespace {

// The question is the localized text, a line break, then the caption and the offered version; the
// window title joins the program title and the same caption. Returns the user's yes or no.
bool userAccepts(const QString &version)
{
    const QString caption = str(Key::form2createnewversiondialogcaption);
    return Prompts::question(str(Key::form2createnewversiondialogtext) + QStringLiteral("\r\n") + caption +
                                 QStringLiteral(": ") + version,
                             AppVersion::title + QLatin1Char(' ') + caption);
}

// The installer and its signature, verified; false (and no file left) on any failure.
bool fetchInstaller(const UpdateCheck::Offer &offer, const QString &path, const QString &signaturePath)
{
    // The window lives on this call's stack only; processEvents lets it paint before the blocking
    // downloads start.
    TForm20 window;
    window.setInstallerSize(offer.size);
    window.show();
    QCoreApplication::processEvents();
    QString error;
    const QUrl url = UpdateCheck::installerUrl(offer.version);
    // The signature lies beside the installer on the server: the same URL with ".sig" appended to
    // its path.
    QUrl signatureUrl = url;
    signatureUrl.setPath(url.path() + QStringLiteral(".sig"));
    // The && makes the signature download run only after the installer arrived; it is capped at
    // 1024 bytes and has no progress callback. The first failure leaves its reason in error.
    const bool fetched =
        UpdateCheck::download(url, path, offer.size, [&window](qint64 received) { window.showReceived(received); },
                              &error) &&
        UpdateCheck::download(signatureUrl, signaturePath, 1024, {}, &error);
    window.close();
    // Only a pair that verifies against the announced size and the public key is kept; a download
    // failure is logged, while a verification failure is not.
    if (fetched && UpdateCheck::verifyInstaller(path, offer.size, signaturePath, UpdateCheck::publicKeyPath()))
        return true;
    if (!fetched)
        qWarning("The update was not downloaded: %s", qPrintable(error));
    // Both files are removed on every failure, whether or not they were written.
    QFile::remove(path);
    QFile::remove(signaturePath);
    return false;
}

} // namespace

bool checkAtStartup(const QString &mainCaption)
{
    // Without a pad the check ends quietly.
    const std::optional<QByteArray> pad = UpdateCheck::fetchPad(UpdateCheck::padUrl());
    if (!pad)
        return false;
    // offerOf receives the scanned pad and the running version taken from the caption; no offer or
    // a declined question ends the check.
    const std::optional<UpdateCheck::Offer> offer =
        UpdateCheck::offerOf(UpdateCheck::scanPad(*pad), UpdateCheck::versionOfCaption(mainCaption));
    if (!offer || !userAccepts(offer->version))
        return false;
    const QString path = UpdateCheck::installerPath();
    const QString signaturePath = path + QStringLiteral(".sig");
    if (!fetchInstaller(*offer, path, signaturePath))
        return false;
    // When the desktop cannot open the installer, the user is told where it lies, and the file
    // stays there.
    if (!Shell::openFile(path)) {
        Prompts::error(QStringLiteral("The new version was downloaded to \"%1\" but could not be started.").arg(path));
        return false;
    }
    // The program ends without its event loop: every thread stops and is joined first.
    AppExitState = 2;
    // A thread that does not stop is only logged; true is still returned, because the installer
    // has already started.
    if (!Threads::stopAndJoinAll())
        qWarning("A worker thread did not end before the update");
    return true;
}

} // namespace AppUpdate
