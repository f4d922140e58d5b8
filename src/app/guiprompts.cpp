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
#include <QTimer>

namespace {

bool showBox(const Prompts::Request &r)
{
    const QString title = r.title.isEmpty() ? QApplication::applicationDisplayName() : r.title;
    switch (r.kind) {
    case Prompts::Kind::Question:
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
        a.accepted = Form8 && Form8->edit(r.prompt, &a.text);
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
            if (r.kind == Prompts::Kind::Question) {
                qWarning("A question was asked inside a synchronized call and answered No: %s", qPrintable(r.text));
                return false;
            }
            QTimer::singleShot(0, qApp, [r] {
                if (AppExitState.load() != 2)
                    showBox(r);
            });
            return true;
        }
        return showBox(r);
    });
}

} // namespace GuiPrompts

void reportCreationFailure(const QString &what) { Prompts::error(what); }
