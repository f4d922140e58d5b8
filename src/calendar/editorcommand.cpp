/*
 * Builds the text of a cmnd(name, value) JavaScript call for the editor page, either as a script
 * with JSON-quoted arguments or as a javascript: address with single-quoted ones, plus helpers for
 * colour and image-address strings.
 */
#include "calendar/editorcommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

QString jsonString(const QString &text) {
    // A one-element array is the shortest way to have QJsonDocument quote a bare string; drop the brackets.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For a"b the JSON is ["a\"b"], and dropping the first and last bytes leaves "a\"b".
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

QString EditorCommand::script() const {
    return QStringLiteral("cmnd(%1,%2)")
        .arg(jsonString(m_name), m_value ? jsonString(*m_value) : QStringLiteral("null"));
}

QString EditorCommand::address() const {
    // Name and value go in as typed, without the escaping script() applies.
    const QString value = m_value ? QLatin1Char('\'') + *m_value + QLatin1Char('\'') : QStringLiteral("null");
    return QStringLiteral("javascript: cmnd('") + m_name + QStringLiteral("',") + value + QLatin1Char(')');
}

QString EditorCommand::colourText(const QColor &colour) {
    // For example #ff8000 becomes #FF8000.
    return colour.name(QColor::HexRgb).toUpper();
}

QString EditorCommand::imageAddress(const QString &path) {
    return QUrl::fromLocalFile(path).toString();
}
