/*
 * Draws every toolbar glyph at run time with QPainter and returns it as a QIcon, so no picture is
 * read from disk. icon() prepares a transparent pixmap whose device pixel ratio is kScale, which
 * lets draw() and its helpers use a 20 by 20 logical box whatever the pixel density. draw() picks
 * the picture for a Glyph; paired glyphs such as Indent and Outdent share one helper that takes a
 * bool. Helpers set their own pen and brush each time and put the brush back to NoBrush after a
 * fill, so later strokes are not filled.
 */
#include "calendar/htmleditoricons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace HtmlEditorIcons {

namespace {

constexpr int kSize = 20;   // logical size of every glyph
constexpr qreal kScale = 2; // drawn at twice the size, so it stays sharp on dense screens
// kInk is the pen for letters and plain strokes; kAccent marks arrows, bullets, digits and the
// plus and minus signs.
const QColor kInk(0x30, 0x30, 0x30);
const QColor kAccent(0x1a, 0x5f, 0xb4);

// The defaults give a plain 15 pixel serif letter; each glyph changes only the fields it needs.
struct LetterStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int pixelSize = 15;
    QString family = QStringLiteral("DejaVu Serif");
};

// Builds a font from the style and centres the text in `box`, so callers move a letter by shifting
// or resizing the box rather than by changing the alignment.
void letter(QPainter &p, const QString &text, const QRectF &box, const LetterStyle &style, const QColor &ink = kInk) {
    QFont font(style.family);
    font.setPixelSize(style.pixelSize);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strike);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, text);
}

void hline(QPainter &p, qreal x1, qreal x2, qreal y, const QColor &ink = kInk, qreal width = 1.6) {
    // FlatCap makes the stroke end exactly at x1 and x2; a square or round cap would stick out by
    // half the pen width at both ends.
    p.setPen(QPen(ink, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
}

// Five text lines; `lefts` and `rights` give each line's ends.
void textLines(QPainter &p, const qreal (&lefts)[5], const qreal (&rights)[5]) {
    // The lines sit 3.25 apart from y 3.5, at 3.5, 6.75, 10, 13.25 and 16.5, so the fifth ends
    // inside the 20 unit box.
    for (int i = 0; i < 5; ++i)
        hline(p, lefts[i], rights[i], 3.5 + i * 3.25);
}

// The base lies 4 units back from the tip along (dx, dy) and reaches 3 units to each side along
// the normal n. Example: tip (7.5, 9.5) with (1, 0) gives n = (0, 1) and corners (3.5, 12.5) and
// (3.5, 6.5). (dx, dy) is expected to have length 1, otherwise the head grows or shrinks with it.
void arrowHead(QPainter &p, QPointF tip, qreal dx, qreal dy) {
    // A filled triangle pointing along (dx, dy).
    const QPointF n(-dy, dx);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - QPointF(dx, dy) * 4 + n * 3);
    head.lineTo(tip - QPointF(dx, dy) * 4 - n * 3);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(head);
    p.setBrush(Qt::NoBrush);
}

// The two middle lines start at x 9, which leaves the left of the row at y 9.5 free for the arrow.
// Indent points right with its tip at 7.5; Outdent points left with its tip at 1.5.
void indentGlyph(QPainter &p, bool inwards) {
    hline(p, 2, 18, 3.5);
    hline(p, 9, 18, 7.5);
    hline(p, 9, 18, 11.5);
    hline(p, 2, 18, 15.5);
    p.setPen(QPen(kAccent, 1.6));
    if (inwards) {
        p.drawLine(QPointF(2, 9.5), QPointF(5, 9.5));
        arrowHead(p, QPointF(7.5, 9.5), 1, 0);
    } else {
        p.drawLine(QPointF(4.5, 9.5), QPointF(7.5, 9.5));
        arrowHead(p, QPointF(1.5, 9.5), -1, 0);
    }
}

void historyGlyph(QPainter &p, bool back) {
    // A half circle ending in an arrow head: to the left for undo, mirrored for redo.
    p.save();
    // Translating by kSize and then scaling x by -1 maps x to 20 - x, so the undo path mirrors
    // into redo without a second set of coordinates.
    if (!back) {
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    QPainterPath arc;
    arc.moveTo(5, 8);
    arc.cubicTo(8, 3.5, 17, 4, 17, 11);
    arc.cubicTo(17, 14.5, 14, 16.5, 10, 16.5);
    p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);
    // (-0.6, 0.8) has length 1 and points down and to the left, following the end of the curve at
    // (5, 8).
    arrowHead(p, QPointF(2.8, 10.5), -0.6, 0.8);
    // restore() removes the mirror, so later drawing with the same painter is not flipped.
    p.restore();
}

// Draws a large "x" on the left and a small "2" at the top right, or at the bottom right for
// Subscript.
void scriptGlyph(QPainter &p, bool below) {
    LetterStyle base;
    base.pixelSize = 14;
    letter(p, QStringLiteral("x"), QRectF(0, 2, 13, 16), base);
    LetterStyle small;
    small.pixelSize = 9;
    small.family = QStringLiteral("DejaVu Sans");
    letter(p, QStringLiteral("2"), below ? QRectF(11, 10, 8, 10) : QRectF(11, 0, 8, 10), small, kAccent);
}

void chainGlyph(QPainter &p, bool broken) {
    p.save();
    // Both links are drawn along the x axis and turned -45 degrees about the centre (10, 10), so
    // they run diagonally.
    p.translate(10, 10);
    p.rotate(-45);
    p.setPen(QPen(kInk, 1.7));
    if (broken) {
        p.drawRoundedRect(QRectF(-10, -3, 8, 6), 3, 3);
        p.drawRoundedRect(QRectF(2, -3, 8, 6), 3, 3);
    } else {
        p.drawRoundedRect(QRectF(-8.5, -3, 10, 6), 3, 3);
        p.drawRoundedRect(QRectF(-1.5, -3, 10, 6), 3, 3);
    }
    p.restore();
    // The two short strokes are drawn after restore(), so their coordinates are unrotated; they
    // mark the broken chain.
    if (broken) {
        p.setPen(QPen(QColor(0xc0, 0x1c, 0x28), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.5, 12.5), QPointF(16, 16));
        p.drawLine(QPointF(4, 4), QPointF(7.5, 7.5));
    }
}

// A framed picture holding a filled circle and a closed hill shape, each filled with its own
// brush.
void imageGlyph(QPainter &p) {
    p.setPen(QPen(kInk, 1.4));
    p.drawRoundedRect(QRectF(2, 3.5, 16, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe5, 0xa5, 0x0a));
    p.drawEllipse(QPointF(13.5, 7.5), 1.8, 1.8);
    QPainterPath hills;
    hills.moveTo(3, 15.5);
    hills.lineTo(8, 9);
    hills.lineTo(11.5, 13);
    hills.lineTo(13.5, 11);
    hills.lineTo(17, 15.5);
    hills.closeSubpath();
    p.setBrush(QColor(0x26, 0xa2, 0x69));
    p.drawPath(hills);
    p.setBrush(Qt::NoBrush);
}

void listGlyph(QPainter &p, bool numbered) {
    LetterStyle digit;
    digit.pixelSize = 8;
    digit.family = QStringLiteral("DejaVu Sans Condensed");
    digit.bold = true;
    // The rows lie at y 4, 10 and 16. Each digit's box runs from y - 5 to y + 5, so the digit is
    // centred on its row's line.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 4 + i * 6;
        if (numbered) {
            letter(p, QString::number(i + 1), QRectF(-0.5, y - 5, 7.5, 10), digit, kAccent);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(QPointF(3.5, y), 1.7, 1.7);
            p.setBrush(Qt::NoBrush);
        }
        hline(p, 8, 18, y);
    }
}

// Both colour glyphs end in a bar from y 15 to 19 filled with `swatch`; an invalid swatch, as the
// default argument of icon() gives, is drawn black.
void colourGlyph(QPainter &p, bool marking, const QColor &swatch) {
    if (marking) {
        LetterStyle style;
        style.pixelSize = 11;
        style.family = QStringLiteral("DejaVu Sans");
        style.bold = true;
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(12.5, 1.5), QPointF(17.5, 6.5));
        p.drawLine(QPointF(7, 7), QPointF(12.5, 1.5));
        p.drawLine(QPointF(12, 12), QPointF(17.5, 6.5));
        p.drawLine(QPointF(7, 7), QPointF(12, 12));
        p.drawLine(QPointF(7, 7), QPointF(5, 13));
        p.drawLine(QPointF(12, 12), QPointF(5, 13));
    } else {
        LetterStyle style;
        style.pixelSize = 14;
        style.family = QStringLiteral("DejaVu Sans");
        style.bold = true;
        letter(p, QStringLiteral("A"), QRectF(0, -1, kSize, 15), style);
    }
    p.setPen(QPen(kInk.lighter(180), 0.8));
    p.setBrush(swatch.isValid() ? swatch : QColor(Qt::black));
    p.drawRect(QRectF(2, 15, 16, 4));
    p.setBrush(Qt::NoBrush);
}

void draw(QPainter &p, Glyph glyph, const QColor &swatch) {
    // The full 20 by 20 box; cases that need a letter moved pass their own box instead.
    const QRectF box(0, 0, kSize, kSize);
    LetterStyle style;
    switch (glyph) {
    case Glyph::Bold:
        style.bold = true;
        style.family = QStringLiteral("DejaVu Sans");
        letter(p, QStringLiteral("B"), box, style);
        break;
    case Glyph::Italic:
        style.italic = true;
        style.pixelSize = 16;
        letter(p, QStringLiteral("I"), box, style);
        break;
    case Glyph::Underline:
        style.family = QStringLiteral("DejaVu Sans");
        letter(p, QStringLiteral("U"), QRectF(0, -1.5, kSize, kSize), style);
        hline(p, 5, 15, 17.5, kInk, 1.4);
        break;
    case Glyph::Strikethrough:
        style.family = QStringLiteral("DejaVu Sans");
        letter(p, QStringLiteral("S"), box, style);
        hline(p, 3.5, 16.5, 10.5, QColor(0xc0, 0x1c, 0x28), 1.4);
        break;
    // Both glyphs share the bar to the right of the letter (the minus sign). Grow draws a bigger
    // letter placed higher and adds the vertical stroke that makes the bar a plus sign.
    case Glyph::Grow:
    case Glyph::Shrink: {
        const bool grow = glyph == Glyph::Grow;
        style.family = QStringLiteral("DejaVu Sans");
        style.pixelSize = grow ? 16 : 11;
        letter(p, QStringLiteral("A"), QRectF(0, grow ? 1 : 4, 13, 16), style);
        hline(p, 13, 19, 5.5, kAccent, 1.6);
        if (grow) {
            p.setPen(QPen(kAccent, 1.6, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(16, 2.5), QPointF(16, 8.5));
        }
        break;
    }
    case Glyph::TextColour:
    case Glyph::MarkingColour:
        colourGlyph(p, glyph == Glyph::MarkingColour, swatch);
        break;
    case Glyph::RemoveFormat:
        style.family = QStringLiteral("DejaVu Sans");
        style.pixelSize = 15;
        letter(p, QStringLiteral("T"), QRectF(-2, -1, kSize, kSize), style);
        p.setPen(QPen(QColor(0xc0, 0x1c, 0x28), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 12), QPointF(12, 17.5));
        break;
    case Glyph::NumberedList:
    case Glyph::BulletList:
        listGlyph(p, glyph == Glyph::NumberedList);
        break;
    case Glyph::Indent:
    case Glyph::Outdent:
        indentGlyph(p, glyph == Glyph::Indent);
        break;
    case Glyph::Undo:
    case Glyph::Redo:
        historyGlyph(p, glyph == Glyph::Undo);
        break;
    case Glyph::Subscript:
    case Glyph::Superscript:
        scriptGlyph(p, glyph == Glyph::Subscript);
        break;
    // The alignment glyphs differ only in where each of the five lines starts and ends: ragged
    // right, both sides indented, ragged left, or full width with a short last line.
    case Glyph::JustifyLeft:
        textLines(p, {2, 2, 2, 2, 2}, {18, 12, 16, 10, 14});
        break;
    case Glyph::JustifyCenter:
        textLines(p, {2, 5, 3, 6, 4}, {18, 15, 17, 14, 16});
        break;
    case Glyph::JustifyRight:
        textLines(p, {2, 8, 4, 10, 6}, {18, 18, 18, 18, 18});
        break;
    case Glyph::JustifyFull:
        textLines(p, {2, 2, 2, 2, 2}, {18, 18, 18, 18, 11});
        break;
    case Glyph::Link:
    case Glyph::Unlink:
        chainGlyph(p, glyph == Glyph::Unlink);
        break;
    case Glyph::Image:
        imageGlyph(p);
        break;
    }
}

} // namespace

QIcon icon(Glyph glyph, const QColor &swatch) {
    // 20 × 2 = 40 device pixels on each side; with the pixel ratio set to 2, painting still uses
    // coordinates from 0 to 20.
    QPixmap pixmap(QSize(kSize, kSize) * kScale);
    pixmap.setDevicePixelRatio(kScale);
    // A new QPixmap holds undefined pixels, so it is cleared to transparent before anything is
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p, glyph, swatch);
    // The painter is ended before the pixmap goes into the icon, so all of the drawing is finished
    // by then.
    p.end();
    return QIcon(pixmap);
}

} // namespace HtmlEditorIcons
