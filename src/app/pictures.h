#pragma once
// The program folder's pictures, loaded by name ("data" -> pictures/data.png, with its @2x twin).

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Pictures {
QIcon icon(const QString &name);
QPixmap pixmap(const QString &name);
QIcon programIcon(); // every size of the program's icon, for the tray and the windows
// The grids' title images, 12 by 7 pixels: 0 marks a descending sort, 1 an ascending one.
QPixmap sortMark(int image);
} // namespace Pictures
