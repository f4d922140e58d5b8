#include "app/pictures.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPolygonF>

namespace {
QString file(const QString &name) { return Paths::programFile(QStringLiteral("pictures/") + name + QStringLiteral(".png")); }
} // namespace

namespace Pictures {

QIcon icon(const QString &name) { return QIcon(file(name)); }
QPixmap pixmap(const QString &name) { return QPixmap(file(name)); }

QIcon programIcon()
{
    // Made once for every window and the tray (finding the files is what costs); the icon goes with the
    // application object, before the window system it draws on.
    static QIcon icon;
    static bool made = false;
    if (!made) {
        made = true;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            icon.addFile(file(QStringLiteral("melvaro_%1").arg(size)), QSize(size, size));
        qAddPostRoutine([] {
            icon = QIcon();
            made = false;
        });
    }
    return icon;
}

QPixmap sortMark(int image)
{
    QPixmap pm(12, 7);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    const QPolygonF down{{1, 0.5}, {11, 0.5}, {6, 6.5}};
    const QPolygonF up{{1, 6.5}, {11, 6.5}, {6, 0.5}};
    p.drawPolygon(image == 0 ? down : up);
    return pm;
}

} // namespace Pictures
