#pragma once
// Picture files made on the spot: one colour, a size, a format.

#include <QByteArray>
#include <QColor>
#include <QSize>

// The bytes of a picture file filled with `colour` ("PNG", "JPEG", "BMP", ...).
QByteArray encodedImage(const QColor &colour, const QSize &size, const char *format = "PNG");
