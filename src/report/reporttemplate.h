#pragma once
// A report template as read from its file: the page, the bands and their objects. The file format is the
// program's own XML (no scripting), one fixed root element:
//
//     <melvaro-report version="1">
//       <page width="210" height="297" left="12" top="12" right="12" bottom="12"/>   millimetres
//       <title height="14"> ... </title>                 once, at the top of the first page
//       <column-title height="7"> ... </column-title>    at the top of every page, under the title on the first
//       <data dataset="EPAFES" height="9"> ... </data>   once per row of the data set it names
//       <footer height="8"> ... </footer>                at the bottom of every page
//     </melvaro-report>
//
// Objects inside a band, positioned in millimetres from the band's top-left corner:
//     <text name="Memo1" x="0" y="0" width="60" height="6" font="DejaVu Sans" size="10" bold="true"
//           italic="false" align="left|center|right" valign="top|middle|bottom" wrap="true" color="#000000">
//         Name: [ONOMA]   [BIRTHDAY|d MMMM yyyy]   [PAGE] / [PAGES]   [DATE]   [[ for a literal "["
//     </text>
//     <picture name="Picture1" x="0" y="0" width="20" height="25"/>
//     <line x1="0" y1="8" x2="186" y2="8" line-width="0.2" color="#808080"/>
//     <frame x="0" y="0" width="186" height="8" line-width="0.2" color="#808080" fill="#eeeeee"/>
//
// "[FIELD]" is a field of the data band's data set (only inside a data band); "[FIELD|pattern]" formats a date
// or time field with a Qt date-time pattern. Text is always plain text.

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace ReportFormat {
inline const QString rootElement = QStringLiteral("melvaro-report");
}

// One piece of a text object's text: literal text, a field of the band's data set, or a page counter.
struct ReportTextPiece {
    enum class Kind { Literal, Field, Page, Pages, Date };
    Kind kind = Kind::Literal;
    QString text;   // Literal: the text; Field: the field name (upper case)
    QString format; // Field: the date-time pattern, empty for the default display
    int field = -1; // Field: index into the data set's fields, set when the template is bound to its data
};

struct ReportObject {
    enum class Kind { Text, Picture, Line, Frame };
    Kind kind = Kind::Text;
    QString name;
    QRectF rect;       // millimetres from the band's top-left corner; for a line, from (x1,y1) to (x2,y2)
    int line = 0;      // position in the file, for messages
    int column = 0;
    // text
    QList<ReportTextPiece> pieces;
    QString fontFamily;
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    int alignment = 0; // Qt::Alignment flags
    bool wrap = true;
    // text colour, line and frame colour
    QColor color = Qt::black;
    // line and frame
    double lineWidth = 0.2; // millimetres
    QColor fill;            // frame fill; invalid = none

    bool hasPageCounters() const;
    bool hasFields() const;
};

struct ReportBand {
    enum class Kind { Title, ColumnTitle, Data, Footer };
    Kind kind = Kind::Data;
    double height = 0; // millimetres
    QString dataSet;   // Data: the data set's name
    QList<ReportObject> objects;
    int line = 0;
    int column = 0;
};

class ReportTemplate {
public:
    // Reads a template file. A file that does not exist gives an empty template with isMissing() set, not an
    // error; a file that cannot be read, is not well-formed XML, has another root or an unknown element or
    // attribute, or a value that is no number, gives hasError() with a message naming the file, the line and
    // the column.
    static ReportTemplate read(const QString &path);
    // The same from bytes in memory (`path` names them in messages).
    static ReportTemplate parse(const QByteArray &xml, const QString &path);

    QString path() const { return m_path; }
    bool isMissing() const { return m_missing; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    QSizeF pageSize() const { return m_pageSize; } // millimetres
    QMarginsF margins() const { return m_margins; }
    const QList<ReportBand> &bands() const { return m_bands; }
    QList<ReportBand> &bands() { return m_bands; }

    // An error at a place in the file, in the form every message of the reader has.
    QString messageAt(int line, int column, const QString &what) const;

private:
    QString m_path;
    bool m_missing = false;
    QString m_error;
    QSizeF m_pageSize{210, 297};
    QMarginsF m_margins{12, 12, 12, 12};
    QList<ReportBand> m_bands;

    friend class ReportTemplateReader;
};
