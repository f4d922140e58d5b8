/*
 * Fills an RGB32 image with one colour and saves it through a QBuffer into the returned bytes.
 */
#include "testimage.h"

#include <QBuffer>
#include <QImage>

QByteArray encodedImage(const QColor &colour, const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
