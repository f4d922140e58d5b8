#pragma once
// The program's title, version and the maker's addresses: the main window's caption, the update check, the
// backup names and the About window use them.

#include <QString>

namespace AppVersion {
inline const QString title = QStringLiteral("Melvaro");
inline const QString version = QStringLiteral("3.4");
// The maker's web page and e-mail address, shown and opened by the About window.
inline const QString webAddress = QStringLiteral("https://www.example.org/melvaro/");
inline const QString emailAddress = QStringLiteral("melvaro@example.org");
} // namespace AppVersion
