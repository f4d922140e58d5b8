// The main window's side of receiving and sending mail: the check and send commands' entries, the mail timer's
// tick and what the receiving and sending threads ask the window for (their hooks).
#include "app/addr.h"

#include "app/localization.h"
#include "calls/melvaro_main.h"
#include "mail/checkmail.h"
#include "mail/mailfolders.h"
#include "mail/mailpage.h"
#include "mail/mailpageprogress.h"
#include "mail/sendmailmsg.h"
#include "platform/prompts.h"
#include "platform/soundplayer.h"

#include <QPointer>
#include <QSystemTrayIcon>

// Both started and resumed count as success; only a busy run gives false.
bool TForm2::CheckMail(qint64 oneAccount) {
    return TMyThread2::startOrResume(ReceiveMailThread, oneAccount, this) != TMyThread2::Start::Busy;
}

MailRunStart TForm2::SendMail(qint64 accountAa) {
    // Busy leaves the switch and reaches the final return, as would any value the switch does not
    // list.
    switch (TMyThread3::startOrResume(SendMailThread, accountAa, this)) {
    case TMyThread3::Start::Created:
        return MailRunStart::Created;
    case TMyThread3::Start::Resumed:
        return MailRunStart::Resumed;
    case TMyThread3::Start::Busy:
        break;
    }
    return MailRunStart::Busy;
}

void TForm2::Timer4StartTimer() {
    // Tag 1 resumes receiving only, 3 resumes sending only, and 2 resumes both; any other tag
    // makes the tick do nothing. Receiving resumes whenever its thread exists, but sending resumes
    // only when its thread is suspended.
    if (Timer4Tag == 1 || Timer4Tag == 2)
        if (auto *receiving = qobject_cast<TMyThread2 *>(ReceiveMailThread))
            receiving->resumeRun();
    // The timer's sending runs go through the default account.
    if (Timer4Tag == 2 || Timer4Tag == 3)
        if (auto *sending = qobject_cast<TMyThread3 *>(SendMailThread); sending && sending->isSuspended()) {
            // The account is reset before resuming, so an account set by an earlier sub-menu run
            // is not carried into the timer's run.
            sending->setAccount(0);
            sending->resumeRun();
        }
}

bool TForm2::fixedFolderShown(int folder) const {
    // The folder number is cast to MailFolders::Fixed, and the chosen folder is compared with that
    // fixed folder's current name through MailFolders::sameName.
    return MailFolders::sameName(mailPage->chosenFolder(), MailFolders::fixedName(MailFolders::Fixed(folder)));
}

bool TForm2::inboxShown() const {
    return fixedFolderShown(MailFolders::Inbox);
}

void TForm2::installReceiveHooks() {
    // The whole set is moved into TMyThread2's static setHooks. The progress hooks forward to
    // Panel6, which wireMailCommands() creates.
    ReceiveHooks hooks;
    hooks.context = this;
    hooks.setStatus = [this](const QString &text) { setStatusText(text); };
    hooks.showProgress = [this] { ShowReceiveProgress(); };
    hooks.updateProgress = [this](int message, int count, int percent) {
        UpdateReceiveProgress(message, count, percent);
    };
    hooks.hideProgress = [this] { HideReceiveProgress(); };
    // The synchronized hooks run while the thread waits; the window may be gone by then.
    const QPointer<TForm2> self(this);
    // A stored message reloads the list only while the inbox is shown, and then the first message
    // is selected. Once the window is destroyed, the hook does nothing.
    hooks.messageStored = [self] {
        if (self && self->inboxShown()) {
            self->ReloadMessageList();
            self->SelectFirstMessage();
        }
    };
    hooks.showMessageSaveError = [this](const FileError &why) { ShowMessageSaveError(why); };
    hooks.showAttachmentSaveError = [this](const FileError &why) { ShowAttachmentSaveError(why); };
    hooks.refreshUnreadCounts = [this] { RefreshFolderUnreadCounts(); };
    // The balloon is shown only when the tray window and its icon both exist, and it stays for
    // 4000 ms.
    hooks.showBalloon = [](const QString &text) {
        if (Form1 && Form1->TrayIcon1)
            Form1->TrayIcon1->showMessage(QStringLiteral("Melvaro"), text, QSystemTrayIcon::Information, 4000);
    };
    hooks.playSound = [](const QString &path) { Sound::play(path); };
    // Falls back to English once the window is gone.
    hooks.languageCode = [self] { return self ? self->LangCode : QStringLiteral("en"); };
    TMyThread2::setHooks(std::move(hooks));
}

void TForm2::installSendHooks() {
    // The sending thread gets no save-error, balloon, sound or language hooks. It gets only
    // status, progress, the sent-message reload and the unread counts.
    SendHooks hooks;
    hooks.context = this;
    hooks.setStatus = [this](const QString &text) { setStatusText(text); };
    hooks.showProgress = [this] { ShowSendProgress(); };
    hooks.updateProgress = [this](int message, int count, int percent) { UpdateSendProgress(message, count, percent); };
    hooks.hideProgress = [this] { HideSendProgress(); };
    const QPointer<TForm2> self(this);
    // Reloads only while the Outgoing fixed folder is shown, with the same destroyed-window check
    // as the receive side.
    hooks.messageSent = [self] {
        if (self && self->fixedFolderShown(MailFolders::Outgoing)) {
            self->ReloadMessageList();
            self->SelectFirstMessage();
        }
    };
    hooks.refreshUnreadCounts = [this] { RefreshFolderUnreadCounts(); };
    TMyThread3::setHooks(std::move(hooks));
}

void TForm2::ShowSendProgress() {
    Panel6->showSend();
}

void TForm2::UpdateSendProgress(int message, int count, int percent) {
    Panel6->updateSend(message, count, percent);
}

void TForm2::HideSendProgress() {
    Panel6->hideSend();
}

void TForm2::ShowReceiveProgress() {
    Panel6->showReceive();
}

void TForm2::UpdateReceiveProgress(int message, int count, int percent) {
    Panel6->updateReceive(message, count, percent);
}

void TForm2::HideReceiveProgress() {
    Panel6->hideReceive();
}

void TForm2::SelectFirstMessage() {
    mailPage->SelectFirstMessage();
}

// Where the cause is known (a full disk), the notice names it and the file instead of guessing at one.
void TForm2::ShowMessageSaveError(const FileError &why) {
    // A null FileError gives the general notice. Otherwise the text's first placeholder takes the
    // path and the second takes the reason.
    Prompts::error(why.isNull() ? L10n::str(L10n::Key::form2checkmailshowmessage1)
                                : L10n::str(L10n::Key::form2checkmailmessagenotsaved).arg(why.path, why.reason));
}

void TForm2::ShowAttachmentSaveError(const FileError &why) {
    // Makes the same choice as ShowMessageSaveError(), using the attachment texts.
    Prompts::error(why.isNull() ? L10n::str(L10n::Key::form2checkmailshowmessage2)
                                : L10n::str(L10n::Key::form2checkmailattachmentnotsaved).arg(why.path, why.reason));
}
