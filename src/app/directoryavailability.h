#pragma once
// The commands that look a contact up in an outside contacts directory: where there is none (always, on this
// system), each is disabled with that reason as its tip, instead of failing when it is used.

#include "app/localization.h"
#include "platform/contactdirectory.h"

// A widget or an action; `tip` is what it shows while a directory is there.
template <class Command> void showDirectoryAvailability(Command *command, const QString &tip = {})
{
    const bool available = ContactDirectory::current().isAvailable();
    command->setEnabled(available);
    command->setToolTip(available ? tip : L10n::str(L10n::Key::contactdirectoryunavailable));
}
