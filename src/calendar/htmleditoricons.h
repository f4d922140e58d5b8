#pragma once
// The pictures of the HTML editor toolbar, drawn at run time so that they look the same on every desktop
// whatever icon theme it has.

#include <QColor>
#include <QIcon>

namespace HtmlEditorIcons {

enum class Glyph {
    Bold,
    Italic,
    Underline,
    Strikethrough,
    Grow,
    Shrink,
    TextColour,
    MarkingColour,
    RemoveFormat,
    NumberedList,
    BulletList,
    Indent,
    Outdent,
    Undo,
    Redo,
    Subscript,
    Superscript,
    JustifyLeft,
    JustifyCenter,
    JustifyRight,
    JustifyFull,
    Link,
    Unlink,
    Image,
};

// The colour glyphs show `swatch` as a bar under their letter.
QIcon icon(Glyph glyph, const QColor &swatch = QColor());

} // namespace HtmlEditorIcons
