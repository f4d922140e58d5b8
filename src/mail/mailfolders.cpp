/*
 * Sets the naming rules for mail folders. Fixed names come from the string table on each call, and
 * names compare with only ASCII letters folded. Captions add an unread count after " (", and a new
 * name is checked against the names already in use.
 */
#include "mail/mailfolders.h"

#include "app/localization.h"

#include <algorithm>

namespace MailFolders {

namespace {

const QLatin1String countStart(" (");

// Folds only a to z to upper case, so accented, Greek and Cyrillic letters stay as they are;
// "inbox" becomes "INBOX".
QString asciiUpper(const QString &s) {
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return out;
}

} // namespace

QString fixedName(Fixed folder) {
    return L10n::str(L10n::FixedFolderKeys[folder]);
}

bool isFixedBelowRoot(const QString &name) {
    for (int aa = Inbox; aa < FixedFolderCount; ++aa)
        if (sameName(name, fixedName(Fixed(aa))))
            return true;
    return false;
}

bool sameName(const QString &a, const QString &b) {
    return a.size() == b.size() && asciiUpper(a) == asciiUpper(b);
}

QString captionFor(const QString &name, int unread) {
    // Example: ("Inbox", 3) gives "Inbox (3)", and a count of 0 or below gives "Inbox" alone.
    return unread > 0 ? name + countStart + QString::number(unread) + QLatin1Char(')') : name;
}

QString folderNameOf(const QString &caption) {
    const qsizetype count = caption.indexOf(countStart);
    return count < 0 ? caption : caption.left(count);
}

NameFault nameFault(const QString &name, const QStringList &inUse, const QString &own) {
    if (name.trimmed().isEmpty())
        return NameFault::Empty;
    if (name.contains(countStart))
        return NameFault::HoldsCount;
    // A used name clashes unless it is also the folder's own: renaming "Work" to "WORK" with own
    // "Work" matches the used "Work" twice, so it is no clash.
    const bool taken = std::any_of(inUse.cbegin(), inUse.cend(), [&](const QString &used) {
        return sameName(used, name) && !(!own.isNull() && sameName(used, own));
    });
    return taken ? NameFault::InUse : NameFault::None;
}

QString faultText(NameFault fault) {
    switch (fault) {
    case NameFault::None:
        break;
    case NameFault::Empty:
        return L10n::str(L10n::Key::pagecontrol1tabsheet4foldernameempty);
    case NameFault::InUse:
        return L10n::str(L10n::Key::pagecontrol1tabsheet4foldernameinuse);
    case NameFault::HoldsCount:
        return L10n::str(L10n::Key::pagecontrol1tabsheet4foldernamecount);
    }
    return QString();
}

} // namespace MailFolders
