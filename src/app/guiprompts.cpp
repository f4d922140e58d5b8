/*
 * Installs the window handlers behind the program's prompts and choosers. Each request kind
 * becomes a message box, a file dialog, a text input or the comments window, and its answer
 * becomes the number or Answer the caller expects. Inside a thread's synchronized call no box is
 * shown at once: questions get their refusing answer, and notices are queued for the event loop.
 */
#include "app/guiprompts.h"

#include "app/formbase.h"
#include "contacts/filecomments.h"
#include "platform/choosers.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// A box with a button per choice, the first the default, the last the one Escape and closing choose.
int showChoice(const QString &title, const Prompts::Request &r)
{
    QMessageBox box(QMessageBox::Question, title, r.text, QMessageBox::NoButton, QApplication::activeWindow());
    QList<QAbstractButton *> buttons;
    // Every choice accepts except the last, which rejects: with "Save", "Discard", "Cancel",
    // clicking Cancel returns 2.
    for (const QString &caption : r.choices)
        buttons << box.addButton(caption, buttons.size() + 1 == r.choices.size() ? QMessageBox::RejectRole
                                                                                 : QMessageBox::AcceptRole);
    // With no choices no box is shown and -1 comes back.
    if (buttons.isEmpty())
        return -1;
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    box.setEscapeButton(buttons.last());
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

int showBox(const Prompts::Request &r)
{
    const QString title = r.title.isEmpty() ? QApplication::applicationDisplayName() : r.title;
    switch (r.kind) {
    case Prompts::Kind::Choice:
        return showChoice(title, r);
    case Prompts::Kind::Question:
        // A question gives 1 for Yes and 0 for No or closing; notices give 1 once closed.
        return QMessageBox::question(nullptr, title, r.text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    case Prompts::Kind::Error:
        QMessageBox::critical(nullptr, title, r.text);
        return true;
    case Prompts::Kind::Warning:
        QMessageBox::warning(nullptr, title, r.text);
        return true;
    case Prompts::Kind::Information:
        QMessageBox::information(nullptr, title, r.text);
        return true;
    }
    return true;
}

Choosers::Answer showChooser(const Choosers::Request &r)
{
    QWidget *parent = QApplication::activeWindow();
    Choosers::Answer a;
    switch (r.kind) {
    case Choosers::Kind::OpenFiles:
        a.files = QFileDialog::getOpenFileNames(parent, r.title, QString(), r.filter);
        // An empty list, or an empty name for the single-file chooser, means the user cancelled.
        a.accepted = !a.files.isEmpty();
        break;
    case Choosers::Kind::OpenFile: {
        const QString file = QFileDialog::getOpenFileName(parent, r.title, QString(), r.filter);
        a.accepted = !file.isEmpty();
        if (a.accepted)
            a.files << file;
        break;
    }
    case Choosers::Kind::Text: {
        bool ok = false;
        a.text = QInputDialog::getText(parent, r.title, r.prompt, QLineEdit::Normal, r.text, &ok);
        a.accepted = ok;
        break;
    }
    case Choosers::Kind::Comments:
        a.text = r.text;
        // The comments window is made on its first use; without one the answer is refused. a.text
        // starts as the request's text, which edit is handed.
        a.accepted = startupWindow(Form8) && Form8->edit(r.prompt, &a.text);
        break;
    }
    return a;
}

} // namespace

namespace GuiPrompts {

void install()
{
    Choosers::setHandler(showChooser);
    Prompts::setHandler([](const Prompts::Request &r) {
        // A box inside a thread's synchronized call would keep the thread, and so every exit, waiting for the
        // user: a notice is shown once the call has returned, and a question there is a fault of its caller.
        if (TThreadBase::InsideSynchronizedCall()) {
            if (r.kind == Prompts::Kind::Question || r.kind == Prompts::Kind::Choice) {
                qWarning("A question was asked inside a synchronized call and answered No (or the way back): %s",
                         qPrintable(r.text));
                // A choice answers its last entry, the way back, and a question answers 0 (No).
                return r.kind == Prompts::Kind::Choice ? int(r.choices.size()) - 1 : 0;
            }
            // The request is copied into the queued call, so it outlives its caller; it is dropped
            // if AppExitState holds 2 by then.
            QTimer::singleShot(0, qApp, [r] {
                if (AppExitState.load() != 2)
                    showBox(r);
            });
            // The caller gets 1 at once, as if the notice had been shown and closed.
            return 1;
        }
        return showBox(r);
    });
}

} // namespace GuiPrompts

void reportCreationFailure(const QString &what) { Prompts::error(what); }
