#include "app/guiprompts.h"

#include "app/formbase.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include <QApplication>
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

} // namespace

namespace GuiPrompts {

void install()
{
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
