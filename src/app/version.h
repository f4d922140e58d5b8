#pragma once
// The program's title and version: the main window's caption, the update check and the backup names use them.

#include <QString>

namespace AppVersion {
inline const QString title = QStringLiteral("Melvaro");
inline const QString version = QStringLiteral("3.4");
} // namespace AppVersion
