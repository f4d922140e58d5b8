#pragma once
// "Start with the session": the program's desktop entry in the user's XDG autostart folder.

#include <QString>

namespace Autostart {

// <$XDG_CONFIG_HOME or ~/.config>/autostart/melvaro.desktop
QString entryPath();
// On: copies the program folder's melvaro.desktop there when it is missing. Off: removes it when present.
// False with the reason when the copy cannot be made.
[[nodiscard]] bool apply(bool on, QString *error);

} // namespace Autostart
