#pragma once
// The addresses the link buttons of the contact details open. The stored values come from the editor, from
// CSV files and from restored backups, so a value is opened only as what its button stands for: a web page
// (http or https; a bare "www." address as http) or a Skype name, never a program, a local file or another
// kind of address.

#include <QString>
#include <QUrl>

namespace ContactLinks {

// "skype:" followed by the percent-encoded name; invalid for an empty name.
QUrl skype(const QString &name);
// The web page a stored Facebook, Twitter or YouTube value names; invalid when it names none.
QUrl webPage(const QString &stored);

} // namespace ContactLinks
