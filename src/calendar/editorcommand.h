#pragma once
// One editing command of the HTML editor page: a command name and an optional text value, with the two forms
// it is written in (the script call that is run, and the classic address text used to name it).

#include <QColor>
#include <QString>

#include <optional>

class EditorCommand {
public:
    EditorCommand() = default;
    // A command without a value (the page receives null).
    explicit EditorCommand(QString name) : m_name(std::move(name)) {}
    EditorCommand(QString name, QString value) : m_name(std::move(name)), m_value(std::move(value)) {}

    QString name() const { return m_name; }
    std::optional<QString> value() const { return m_value; }

    // The call that is run in the editing page: name and value as JSON string literals, so that no value
    // (a link address or a font name holding a quote, a path with a backslash) can end its literal early.
    QString script() const;
    // The address form "javascript: cmnd('bold',null)" with the value pasted between single quotes as it
    // stands. Only for naming the command in tests and logs: it is never run.
    QString address() const;

    bool operator==(const EditorCommand &other) const = default;

    // The colour as the colour commands send it: "#" and two upper-case hexadecimal digits each of red,
    // green and blue ("#FFFF00" for yellow).
    static QString colourText(const QColor &colour);
    // The address under which the page shows a local picture: its file URL ("file:///home/ann/a.png"),
    // with the name left readable so that the message's saver still finds it in the document.
    static QString imageAddress(const QString &path);

private:
    QString m_name;
    std::optional<QString> m_value;
};
