#include "app/pictures.h"

#include "platform/paths.h"

namespace {
QString file(const QString &name) { return Paths::programFile(QStringLiteral("pictures/") + name + QStringLiteral(".png")); }
} // namespace

namespace Pictures {

QIcon icon(const QString &name) { return QIcon(file(name)); }
QPixmap pixmap(const QString &name) { return QPixmap(file(name)); }

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(file(QStringLiteral("melvaro_%1").arg(size)), QSize(size, size));
    return icon;
}

} // namespace Pictures
