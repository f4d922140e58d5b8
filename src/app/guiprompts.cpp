#include "app/guiprompts.h"

#include "app/formbase.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace GuiPrompts {

void install()
{
    Prompts::setHandler([](const Prompts::Request &r) {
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
    });
}

} // namespace GuiPrompts

void reportCreationFailure(const QString &what) { Prompts::error(what); }
