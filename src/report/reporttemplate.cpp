/*
 * Reads a report template from XML: the page size and margins, then title, column-title, data and
 * footer bands, each holding text, picture, frame and line objects. read() treats an absent file
 * as missing rather than as an error and otherwise hands the bytes to parse(), which runs
 * ReportTemplateReader. That reader makes a single pass with a QXmlStreamReader, and every check
 * throws a Fault that carries a line, a column and a message. run() catches the first Fault, turns
 * it into the template's error text through messageAt() and empties the bands. Text objects are
 * split into literal and bracketed reference pieces while they are read, with names upper-cased
 * for later matching.
 */
#include "report/reporttemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <optional>
#include <stdexcept>

// True when any piece is [PAGE] or [PAGES], whose values exist only once the report has been split
// into pages.
bool ReportObject::hasPageCounters() const
{
    for (const ReportTextPiece &p : pieces)
        if (p.kind == ReportTextPiece::Kind::Page || p.kind == ReportTextPiece::Kind::Pages)
            return true;
    return false;
}

// True when any piece refers to a row field; pieces() allows such pieces only inside data bands.
bool ReportObject::hasFields() const
{
    for (const ReportTextPiece &p : pieces)
        if (p.kind == ReportTextPiece::Kind::Field)
            return true;
    return false;
}

QString ReportTemplate::messageAt(int line, int column, const QString &what) const
{
    return QStringLiteral("%1, line %2, column %3: %4").arg(m_path).arg(line).arg(column).arg(what);
}

// The reader: one pass over the XML; the first fault stops it with its place in the file.
class ReportTemplateReader {
public:
    // The reader writes straight into out as it goes: the page size and margins when <page> passes
    // its checks, each band as it ends, and m_error on failure.
    ReportTemplateReader(const QByteArray &xml, ReportTemplate &out) : m_xml(xml), m_out(out) {}

    void run()
    {
        try {
            readDocument();
        } catch (const Fault &f) {
            // The place comes from fail() as the stream reader's current position, or from
            // pieces() as the start of the text object.
            m_out.m_error = m_out.messageAt(f.line, f.column, f.what);
            // Only the bands are dropped; the page size and margins keep whatever was read before
            // the fault.
            m_out.m_bands.clear();
        }
    }

private:
    struct Fault {
        int line;
        int column;
        QString what;
    };

    // Being [[noreturn]] lets value-returning helpers such as flag() end in a call to fail()
    // without a return statement.
    [[noreturn]] void fail(const QString &what) const
    {
        throw Fault{int(m_xml.lineNumber()), int(m_xml.columnNumber()), what};
    }

    // Moves to the next start or end element; text between elements must be blank, and XML faults stop here.
    QXmlStreamReader::TokenType nextElementToken()
    {
        // Tokens other than elements and character data, such as comments and processing
        // instructions, are skipped here.
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::EndElement)
                return t;
            if (t == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail(QStringLiteral("unexpected text \"%1\"").arg(m_xml.text().trimmed().toString()));
        }
        // The loop also ends on malformed XML, because atEnd() turns true on an error. That error
        // is raised here, so EndDocument is returned only at a well-formed end.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return QXmlStreamReader::EndDocument;
    }

    void readDocument()
    {
        if (nextElementToken() != QXmlStreamReader::StartElement)
            fail(QStringLiteral("the file holds no report template"));
        // The root's name is compared exactly, so letter case matters.
        if (m_xml.name() != ReportFormat::rootElement)
            fail(QStringLiteral("the root element is <%1>, not <%2>")
                     .arg(m_xml.name().toString(), ReportFormat::rootElement));
        checkAttributes({QStringLiteral("version")});
        const QString version = m_xml.attributes().value(QLatin1String("version")).toString();
        // An absent or empty version is taken as "1"; any other value fails.
        if (!version.isEmpty() && version != QLatin1String("1"))
            fail(QStringLiteral("version %1 of the format is not known").arg(version));
        bool pageSeen = false;
        // The loop ends at the root's end tag; children are read in file order, so the bands keep
        // the order in which they appear.
        while (nextElementToken() == QXmlStreamReader::StartElement) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("page")) {
                if (pageSeen)
                    fail(QStringLiteral("a second <page>"));
                pageSeen = true;
                readPage();
            } else if (name == QLatin1String("title")) {
                readBand(ReportBand::Kind::Title);
            } else if (name == QLatin1String("column-title")) {
                readBand(ReportBand::Kind::ColumnTitle);
            } else if (name == QLatin1String("data")) {
                readBand(ReportBand::Kind::Data);
            } else if (name == QLatin1String("footer")) {
                readBand(ReportBand::Kind::Footer);
            } else {
                fail(QStringLiteral("unknown element <%1>").arg(name.toString()));
            }
        }
        // Anything after the root element is an XML fault the reader reports.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }

    void readPage()
    {
        checkAttributes({QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("left"),
                         QStringLiteral("top"), QStringLiteral("right"), QStringLiteral("bottom")});
        // An attribute that is left out keeps the value m_out already holds, so an empty <page/>
        // keeps the current page.
        const QSizeF size(number(QStringLiteral("width"), m_out.m_pageSize.width()),
                          number(QStringLiteral("height"), m_out.m_pageSize.height()));
        const QMarginsF m(number(QStringLiteral("left"), m_out.m_margins.left()),
                          number(QStringLiteral("top"), m_out.m_margins.top()),
                          number(QStringLiteral("right"), m_out.m_margins.right()),
                          number(QStringLiteral("bottom"), m_out.m_margins.bottom()));
        // E.g. width 210 with left 20 and right 190 fails, since 20 + 190 is not below 210; each
        // side must also be at least 20.
        if (size.width() < 20 || size.height() < 20 || m.left() + m.right() >= size.width() ||
            m.top() + m.bottom() >= size.height() || m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
            fail(QStringLiteral("the page leaves no room inside its margins"));
        // Stored only after every check has passed, so a rejected <page> leaves the earlier values
        // in place.
        m_out.m_pageSize = size;
        m_out.m_margins = m;
        expectEnd();
    }

    void readBand(ReportBand::Kind kind)
    {
        ReportBand band;
        band.kind = kind;
        // The band's place is kept for checks made after reading, such as the naming of an unknown
        // data set.
        band.line = int(m_xml.lineNumber());
        band.column = int(m_xml.columnNumber());
        if (kind == ReportBand::Kind::Data) {
            checkAttributes({QStringLiteral("height"), QStringLiteral("dataset")});
            // Trimmed and upper-cased: dataset=" incoming " becomes "INCOMING".
            band.dataSet = m_xml.attributes().value(QLatin1String("dataset")).toString().trimmed().toUpper();
            if (band.dataSet.isEmpty())
                fail(QStringLiteral("a <data> band names no data set"));
        } else {
            checkAttributes({QStringLiteral("height")});
        }
        // The fallback of -1 makes a missing height fail the next check.
        band.height = number(QStringLiteral("height"), -1);
        if (band.height <= 0)
            fail(QStringLiteral("a band needs a height above 0"));
        // The check uses the page as read so far, so a <page> that comes after a band does not
        // check that band again.
        const double usable = m_out.m_pageSize.height() - m_out.m_margins.top() - m_out.m_margins.bottom();
        if (band.height > usable)
            fail(QStringLiteral("the band is higher than the page inside its margins"));
        // The loop ends at the band's end tag; a band with no objects is accepted.
        while (nextElementToken() == QXmlStreamReader::StartElement) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("text"))
                band.objects << readText(kind == ReportBand::Kind::Data);
            else if (name == QLatin1String("picture"))
                band.objects << readBox(ReportObject::Kind::Picture);
            else if (name == QLatin1String("frame"))
                band.objects << readBox(ReportObject::Kind::Frame);
            else if (name == QLatin1String("line"))
                band.objects << readLine();
            else
                fail(QStringLiteral("unknown element <%1>").arg(name.toString()));
        }
        m_out.m_bands << band;
    }

    // Called while the reader stands on the object's start tag, so the line, the column and the
    // attributes belong to that element; a missing name gives an empty name.
    ReportObject startObject(ReportObject::Kind kind)
    {
        ReportObject o;
        o.kind = kind;
        o.line = int(m_xml.lineNumber());
        o.column = int(m_xml.columnNumber());
        o.name = m_xml.attributes().value(QLatin1String("name")).toString();
        return o;
    }

    QRectF box()
    {
        // x and y default to 0; width and height default to -1, so leaving either out fails the
        // check below.
        const QRectF r(number(QStringLiteral("x"), 0), number(QStringLiteral("y"), 0),
                       number(QStringLiteral("width"), -1), number(QStringLiteral("height"), -1));
        if (r.width() <= 0 || r.height() <= 0)
            fail(QStringLiteral("an object needs a width and a height above 0"));
        return r;
    }

    ReportObject readText(bool inDataBand)
    {
        checkAttributes({QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                         QStringLiteral("height"), QStringLiteral("font"), QStringLiteral("size"),
                         QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("align"),
                         QStringLiteral("valign"), QStringLiteral("wrap"), QStringLiteral("color")});
        ReportObject o = startObject(ReportObject::Kind::Text);
        o.rect = box();
        const QXmlStreamAttributes a = m_xml.attributes();
        o.fontFamily = a.value(QLatin1String("font")).toString();
        o.fontSize = number(QStringLiteral("size"), 10);
        // The default size is 10, and the accepted sizes lie above 0 and up to 200.
        if (o.fontSize <= 0 || o.fontSize > 200)
            fail(QStringLiteral("a font size must lie between 0 and 200 points"));
        o.bold = flag(QStringLiteral("bold"), false);
        o.italic = flag(QStringLiteral("italic"), false);
        // Wrapping is on unless wrap is "false" or "0".
        o.wrap = flag(QStringLiteral("wrap"), true);
        o.color = colour(QStringLiteral("color"), Qt::black);
        int h = Qt::AlignLeft;
        const QString align = a.value(QLatin1String("align")).toString();
        // The values are compared exactly, so "Center" fails; an absent value or "left" gives
        // AlignLeft.
        if (align == QLatin1String("center"))
            h = Qt::AlignHCenter;
        else if (align == QLatin1String("right"))
            h = Qt::AlignRight;
        else if (align == QLatin1String("justify"))
            h = Qt::AlignJustify;
        else if (!align.isEmpty() && align != QLatin1String("left"))
            fail(QStringLiteral("align must be left, center, right or justify"));
        int v = Qt::AlignTop;
        const QString valign = a.value(QLatin1String("valign")).toString();
        if (valign == QLatin1String("middle"))
            v = Qt::AlignVCenter;
        else if (valign == QLatin1String("bottom"))
            v = Qt::AlignBottom;
        else if (!valign.isEmpty() && valign != QLatin1String("top"))
            fail(QStringLiteral("valign must be top, middle or bottom"));
        // E.g. align="right" with valign="middle" gives AlignRight | AlignVCenter.
        o.alignment = h | v;

        QString text;
        // The content is read here directly rather than through nextElementToken(), which would
        // reject the text. Character data and entity references are collected, a nested element
        // fails, and the loop stops at this element's end tag.
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::Characters || t == QXmlStreamReader::EntityReference)
                text += m_xml.text();
            else if (t == QXmlStreamReader::EndElement)
                break;
            else if (t == QXmlStreamReader::StartElement)
                fail(QStringLiteral("a <text> holds text only"));
        }
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // Only the whitespace around the whole text is trimmed; whitespace inside it is kept.
        o.pieces = pieces(text.trimmed(), o, inDataBand);
        return o;
    }

    // Splits a text into literal runs and "[...]" references.
    QList<ReportTextPiece> pieces(const QString &text, const ReportObject &o, bool inDataBand)
    {
        QList<ReportTextPiece> out;
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty())
                out << ReportTextPiece{ReportTextPiece::Kind::Literal, literal, {}, -1};
            literal.clear();
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c != QLatin1Char('[')) {
                literal += c;
                continue;
            }
            // "[[" stands for one literal "[": "a [[b]" gives the literal "a [b]", since "]" has
            // no meaning outside a reference.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
                literal += c;
                ++i;
                continue;
            }
            // A reference runs to the first "]" after its "[", so a "[" inside it becomes part of
            // the name.
            const qsizetype end = text.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                throw Fault{o.line, o.column, QStringLiteral("a \"[\" without its \"]\" in \"%1\"").arg(text)};
            const QString ref = text.mid(i + 1, end - i - 1);
            const qsizetype bar = ref.indexOf(QLatin1Char('|'));
            // The part before "|" is trimmed and upper-cased, and the part after it is kept as
            // written: "[ amount |0.00]" gives AMOUNT with the format "0.00".
            const QString name = (bar < 0 ? ref : ref.left(bar)).trimmed().toUpper();
            const QString format = bar < 0 ? QString() : ref.mid(bar + 1);
            // The literal so far is flushed before the reference is checked, so the pieces keep
            // the order of the text.
            flush();
            if (name.isEmpty())
                throw Fault{o.line, o.column, QStringLiteral("an empty field reference in \"%1\"").arg(text)};
            // PAGE and PAGES are counters only without a "|", so "[PAGE|x]" is treated as a field.
            // DATE is always the date, even with a format, so no field named DATE can be referred
            // to.
            if (name == QLatin1String("PAGE") && bar < 0)
                out << ReportTextPiece{ReportTextPiece::Kind::Page, {}, {}, -1};
            else if (name == QLatin1String("PAGES") && bar < 0)
                out << ReportTextPiece{ReportTextPiece::Kind::Pages, {}, {}, -1};
            else if (name == QLatin1String("DATE"))
                out << ReportTextPiece{ReportTextPiece::Kind::Date, {}, format, -1};
            else if (!inDataBand)
                throw Fault{o.line, o.column,
                            QStringLiteral("the field [%1] lies outside a data band").arg(name)};
            else
                out << ReportTextPiece{ReportTextPiece::Kind::Field, name, format, -1};
            // Moves to the "]"; the loop's ++i then continues after it.
            i = end;
        }
        // E.g. "Page [PAGE] of [PAGES]" gives the literal "Page ", Page, the literal " of " and
        // Pages.
        flush();
        return out;
    }

    ReportObject readBox(ReportObject::Kind kind)
    {
        // A picture takes only its name and placement; a frame also takes a line width (0.2 by
        // default), a colour (black) and a fill, which defaults to an invalid QColor.
        if (kind == ReportObject::Kind::Picture)
            checkAttributes({QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                             QStringLiteral("height")});
        else
            checkAttributes({QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                             QStringLiteral("height"), QStringLiteral("line-width"), QStringLiteral("color"),
                             QStringLiteral("fill")});
        ReportObject o = startObject(kind);
        o.rect = box();
        if (kind == ReportObject::Kind::Frame) {
            o.lineWidth = number(QStringLiteral("line-width"), 0.2);
            o.color = colour(QStringLiteral("color"), Qt::black);
            o.fill = colour(QStringLiteral("fill"), QColor());
        }
        expectEnd();
        return o;
    }

    ReportObject readLine()
    {
        checkAttributes({QStringLiteral("name"), QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"),
                         QStringLiteral("y2"), QStringLiteral("line-width"), QStringLiteral("color")});
        ReportObject o = startObject(ReportObject::Kind::Line);
        // The rectangle holds the two end points as they are, (x1,y1) as its top-left and (x2,y2)
        // as its bottom-right, so it may have a negative or zero width or height; no size check
        // applies to lines.
        o.rect = QRectF(QPointF(number(QStringLiteral("x1"), 0), number(QStringLiteral("y1"), 0)),
                        QPointF(number(QStringLiteral("x2"), 0), number(QStringLiteral("y2"), 0)));
        o.lineWidth = number(QStringLiteral("line-width"), 0.2);
        o.color = colour(QStringLiteral("color"), Qt::black);
        expectEnd();
        return o;
    }

    void expectEnd()
    {
        // Used for elements that must be empty: the next element token has to be their own end
        // tag.
        if (nextElementToken() != QXmlStreamReader::EndElement)
            fail(QStringLiteral("<%1> holds no elements").arg(m_xml.name().toString()));
    }

    void checkAttributes(std::initializer_list<QString> known)
    {
        // Attribute names are compared exactly, and the first unknown one fails.
        const QSet<QString> allowed(known.begin(), known.end());
        for (const QXmlStreamAttribute &a : m_xml.attributes())
            if (!allowed.contains(a.name().toString()))
                fail(QStringLiteral("unknown attribute \"%1\" of <%2>").arg(a.name().toString(), m_xml.name().toString()));
    }

    double number(const QString &attribute, double fallback)
    {
        const QStringView v = m_xml.attributes().value(attribute);
        if (v.isNull())
            return fallback;
        bool ok = false;
        // Whitespace around the number is allowed; text that does not convert, or converts to a
        // value that is not finite, fails.
        const double d = v.trimmed().toDouble(&ok);
        if (!ok || !qIsFinite(d))
            fail(QStringLiteral("%1=\"%2\" is no number").arg(attribute, v.toString()));
        return d;
    }

    bool flag(const QString &attribute, bool fallback)
    {
        const QStringView v = m_xml.attributes().value(attribute);
        if (v.isNull())
            return fallback;
        // Only the exact strings "true", "1", "false" and "0" are accepted; "True" or "yes" fail.
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        fail(QStringLiteral("%1=\"%2\" is neither true nor false").arg(attribute, v.toString()));
    }

    QColor colour(const QString &attribute, const QColor &fallback)
    {
        const QStringView v = m_xml.attributes().value(attribute);
        if (v.isNull())
            return fallback;
        // Accepts what QColor::fromString() accepts, such as "#ff0000" or "red".
        const QColor c = QColor::fromString(v);
        if (!c.isValid())
            fail(QStringLiteral("%1=\"%2\" is no colour").arg(attribute, v.toString()));
        return c;
    }

    QXmlStreamReader m_xml;
    ReportTemplate &m_out;
};

ReportTemplate ReportTemplate::read(const QString &path)
{
    ReportTemplate t;
    t.m_path = path;
    QFile f(path);
    // An absent file is marked missing, with no error and no bands.
    if (!f.exists()) {
        t.m_missing = true;
        return t;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened gives an error naming the path, and no bands.
        t.m_error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return t;
    }
    return parse(f.readAll(), path);
}

ReportTemplate ReportTemplate::parse(const QByteArray &xml, const QString &path)
{
    ReportTemplate t;
    t.m_path = path;
    // The path is used only in messages; the returned template holds either its bands or m_error.
    ReportTemplateReader(xml, t).run();
    return t;
}
