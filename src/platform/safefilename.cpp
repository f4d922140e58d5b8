#include "platform/safefilename.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace SafeFileName {

namespace {

// Extensions longer than this are taken as part of the name when a name must be shortened.
constexpr int MaxExtensionChars = 16;

int utf8Bytes(QStringView text) {
    return int(text.toUtf8().size());
}

// The longest start of text that fits into maxBytes bytes of UTF-8 without splitting a character.
QString cutToBytes(const QString &text, int maxBytes) {
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int size = utf8Bytes(QStringView(text).mid(i, step));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += step;
    }
    return text.left(i);
}

// Splits "name.ext" into "name" and ".ext" when the extension is short; a leading dot belongs to the name.
std::pair<QString, QString> splitExtension(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > MaxExtensionChars + 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString fitted(const QString &base, const QString &tail) {
    return cutToBytes(base, MaxBytes - utf8Bytes(tail)) + tail;
}

} // namespace

QString leaf(const QString &name, const QString &fallback) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool bad = u == u'?' || u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0);
        out += bad ? QChar(u'_') : c;
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = fallback;
    if (utf8Bytes(out) <= MaxBytes)
        return out;
    const auto [base, extension] = splitExtension(out);
    return fitted(base, extension);
}

QString storedLeaf(const QString &storedName, const QString &fallback) {
    const qsizetype cut = std::max(storedName.lastIndexOf(QLatin1Char('/')), storedName.lastIndexOf(QLatin1Char('\\')));
    return leaf(storedName.mid(cut + 1), fallback);
}

QString unique(const QString &leafName, const QSet<QString> &taken) {
    if (!taken.contains(leafName))
        return leafName;
    const auto [base, extension] = splitExtension(leafName);
    for (int n = 2;; ++n) {
        const QString candidate = fitted(base, QStringLiteral(" (%1)").arg(n) + extension);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString join(const QString &folder, const QString &name) {
    if (name.isEmpty() || leaf(name) != name)
        return QString();
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    return QFileInfo(path).absolutePath() == base ? path : QString();
}

} // namespace SafeFileName
