/*
 * Loads contact pictures for display at a requested size. decode() tries the format that the file
 * name's extension names and then falls back to detecting the format from the bytes. photo() reads
 * the name and bytes of one FILES key from the database, and forContact() falls back to the
 * program's no_picture.jpg when there is no key or no picture. Every path shrinks images to fit
 * the box with proportions kept and never enlarges them.
 */
#include "contacts/contactpicture.h"

#include "data/database.h"
#include "data/sqltext.h"
#include "platform/paths.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QByteArray formatOf(const QString &fileName)
{
    // Maps extensions that Qt does not name as formats: "photo.JPE" gives "jpeg" and "scan.tif"
    // gives "tiff"; a name with no suffix gives an empty format, which skips the first attempt.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("jpe") || suffix == QLatin1String("jfif"))
        return QByteArrayLiteral("jpeg");
    if (suffix == QLatin1String("tif"))
        return QByteArrayLiteral("tiff");
    return suffix.toLatin1();
}

QImage read(QImageReader &reader, const QSize &box)
{
    if (box.isValid() && !box.isEmpty()) {
        const QSize size = reader.size();
        // The scaled size is set before read() so the decoder can scale while decoding. For
        // example, 4000×3000 in a 400×400 box gives 400×300, and the size is never below 1×1.
        if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

QImage fitted(QImage image, const QSize &box)
{
    // A second pass for readers that ignore setScaledSize; only images larger than the box are
    // scaled down.
    if (!image.isNull() && box.isValid() && !box.isEmpty() &&
        (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

namespace ContactPictures {

QImage decode(const QByteArray &bytes, const QString &fileName, const QSize &box)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    const QByteArray format = formatOf(fileName);
    if (!format.isEmpty()) {
        buffer.open(QIODevice::ReadOnly);
        QImageReader byExtension(&buffer, format);
        // Detection is off so a wrong extension fails here instead of being silently corrected.
        byExtension.setAutoDetectImageFormat(false);
        QImage image = read(byExtension, box);
        buffer.close();
        if (!image.isNull())
            return fitted(image, box);
    }
    // A wrong or missing extension: the contents say what they are.
    buffer.open(QIODevice::ReadOnly);
    QImageReader byContents(&buffer);
    return fitted(read(byContents, box), box);
}

QImage photo(const QString &connectionName, qint64 fileAa, const QSize &box)
{
    QSqlQuery q(Db::database(connectionName));
    q.setForwardOnly(true);
    SqlText::prepare(q,
                     QStringLiteral("SELECT F.FILENAME, C.FILECONT FROM FILES F JOIN FILESCONT C ON C.AA = F.AA "
                                    "WHERE F.AA = ?"),
                     {fileAa});
    if (!q.exec())
        throw DbError(q.lastError());
    if (!q.next())
        return QImage();
    return decode(q.value(1).toByteArray(), q.value(0).toString(), box);
}

QImage noPicture(const QSize &box)
{
    QImageReader reader(Paths::programFile(QStringLiteral("no_picture.jpg")));
    return fitted(read(reader, box), box);
}

QImage forContact(const QString &connectionName, const QVariant &picAa, const QSize &box)
{
    // A null or 0 PIC_AA skips the database and shows no_picture.jpg.
    const qint64 key = picAa.isNull() ? 0 : picAa.toLongLong();
    if (key != 0) {
        QImage image = photo(connectionName, key, box);
        if (!image.isNull())
            return image;
    }
    return noPicture(box);
}

} // namespace ContactPictures
