/*
 * Lays out a report template over rows of named data sets and paints its pages on any painter, a
 * printer or a PDF. load or loadTemplate reads the template, then bind maps each data band to its
 * rows and each field piece to a column index, failing with a located message. Rows must therefore
 * be set before loading. layOut splits the bands into pages on first use and caches them until
 * rows or texts change. paintPage scales one page from millimetres to the target.
 */
#include "report/report.h"

#include "platform/atomicfile.h"
#include "platform/dates.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// Painting units: a hundredth of a millimetre, fine enough for whole-number font pixel sizes.
constexpr double unitsPerMm = 100.0;
// Pictures are asked for at no more than this resolution, whatever the device's.
constexpr double maxPictureDpi = 300.0;
// Used for any object whose template names no font family.
const QString defaultFontFamily = QStringLiteral("DejaVu Sans");

QRectF toUnits(const QRectF &mm)
{
    // Millimetres to painting units, e.g. a 10 mm wide box becomes 1000 units.
    return QRectF(mm.x() * unitsPerMm, mm.y() * unitsPerMm, mm.width() * unitsPerMm, mm.height() * unitsPerMm);
}

QFont fontOf(const ReportObject &o)
{
    QFont f(o.fontFamily.isEmpty() ? defaultFontFamily : o.fontFamily);
    // Points to painting units: size × 25.4 / 72 gives millimetres, × 100 gives units; 11 pt →
    // 3.88 mm → 388. The floor of 1 keeps a zero or negative size drawable.
    f.setPixelSize(std::max(1, int(std::lround(o.fontSize * 25.4 / 72.0 * unitsPerMm))));
    f.setBold(o.bold);
    f.setItalic(o.italic);
    // The same glyph shapes at every scale: the preview, the printer and the PDF show one layout.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString displayValue(const QVariant &v, const QString &pattern)
{
    // Null and invalid values print as nothing.
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        // An empty pattern uses the program's short format; any other pattern is formatted through
        // Dates::locale().
        return pattern.isEmpty() ? Dates::formatShortDate(v.toDate()) : Dates::locale().toString(v.toDate(), pattern);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (Dates::isZeroDateTime(dt)) // what a timestamp saved without a value holds
            return QString();
        return pattern.isEmpty() ? Dates::formatShortDateTime(dt) : Dates::locale().toString(dt, pattern);
    }
    case QMetaType::QTime:
        return pattern.isEmpty() ? Dates::formatShortTime(v.toTime()) : Dates::locale().toString(v.toTime(), pattern);
    case QMetaType::QByteArray:
        // Raw bytes are taken as UTF-8.
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

} // namespace

int ReportRows::fieldIndex(const QString &name) const
{
    const QStringList names = fields();
    // Case-insensitive and the first match wins; -1 when no field has the name.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Report::Report() = default;
Report::~Report() = default;

QString Report::templatePath(const QString &base, const QString &langCode)
{
    // Base, language and ".lrf" joined, e.g. "invoice" and "el" give "invoice.el.lrf", handed to
    // Paths::programFile.
    return Paths::programFile(base + QLatin1Char('.') + langCode + QStringLiteral(".lrf"));
}

bool Report::isSafeLanguageCode(const QString &langCode)
{
    if (langCode.isEmpty())
        return false;
    // Only ASCII letters and digits, '_' and '-' pass, so a code holding '.', '/' or '\' can never
    // reach the file name; "pt-BR" passes, "" and "../x" do not.
    return std::all_of(langCode.cbegin(), langCode.cend(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') || c == QLatin1Char('-');
    });
}

void Report::setRows(const QString &dataSet, const ReportRows *rows)
{
    // Keys are upper-cased here, while bind and rowsOf look up band.dataSet as it stands. The rows
    // are held by pointer and must outlive the report's use of them. Binding is not redone: rows
    // set after a load are only seen by later loads.
    m_rows.insert(dataSet.toUpper(), rows);
    m_laidOut = false;
}

void Report::setPictureSource(PictureSource source)
{
    m_pictures = std::move(source);
}

void Report::reset()
{
    // Rows, named texts and the picture source survive a reset; each caller sets m_path
    // afterwards.
    m_template = ReportTemplate();
    m_error.clear();
    m_missing = false;
    m_loaded = false;
    m_laidOut = false;
    m_pages.clear();
}

bool Report::loadTemplate(const QString &base, const QString &langCode)
{
    const QString path = templatePath(base, langCode);
    if (isSafeLanguageCode(langCode))
        return load(path);
    // A code that fails the check is never put into a read path: an empty template is parsed
    // instead and marked missing, so bind shows the notice page naming the path.
    reset();
    m_path = path;
    m_template = ReportTemplate::parse(QByteArray("<melvaro-report/>"), path);
    m_missing = true;
    return bind();
}

bool Report::load(const QString &path)
{
    reset();
    m_path = path;
    m_template = ReportTemplate::read(path);
    if (m_template.hasError()) {
        // m_loaded stays false, so layOut makes no pages and pageCount() is 0.
        m_error = m_template.errorString();
        return false;
    }
    // A missing file is no error here: bind turns it into the notice page.
    m_missing = m_template.isMissing();
    return bind();
}

bool Report::bind()
{
    if (m_missing) {
        // The notice page: what was looked for, where the report's rows would have been.
        ReportBand band;
        band.kind = ReportBand::Kind::Title;
        band.height = 12;
        ReportObject notice;
        notice.kind = ReportObject::Kind::Text;
        // Spans the printable width, e.g. a 210 mm page with 10 mm margins gives 190 mm.
        notice.rect = QRectF(0, 0, m_template.pageSize().width() - m_template.margins().left() -
                                       m_template.margins().right(), 12);
        notice.fontSize = 11;
        notice.pieces << ReportTextPiece{ReportTextPiece::Kind::Literal,
                                         QStringLiteral("Report template not found: ") + m_path, {}, -1};
        band.objects << notice;
        // Every band of the template is replaced, so no data set needs to exist for the notice.
        m_template.bands() = {band};
    }
    for (ReportBand &band : m_template.bands()) {
        const ReportRows *rows = nullptr;
        if (band.kind == ReportBand::Kind::Data) {
            rows = m_rows.value(band.dataSet);
            // Non-data bands keep rows null, so a field piece in a title, column title or footer
            // is refused below.
            if (!rows) {
                m_error = m_template.messageAt(band.line, band.column,
                                               QStringLiteral("unknown data set \"%1\"").arg(band.dataSet));
                return false;
            }
        }
        for (ReportObject &o : band.objects)
            for (ReportTextPiece &p : o.pieces) {
                if (p.kind != ReportTextPiece::Kind::Field)
                    continue;
                // The column index is stored in the template's own piece, so resolve reads values
                // by index. The first failure stops binding and leaves m_loaded false.
                p.field = rows ? rows->fieldIndex(p.text) : -1;
                if (p.field < 0) {
                    m_error = m_template.messageAt(
                        o.line, o.column,
                        QStringLiteral("unknown field \"%1\" in data set \"%2\"").arg(p.text, band.dataSet));
                    return false;
                }
            }
    }
    m_loaded = true;
    return true;
}

void Report::setText(const QString &objectName, const QString &text)
{
    // A named text replaces all of the object's pieces in resolve, page counters included.
    m_texts.insert(objectName, text);
    m_laidOut = false;
}

QPageLayout Report::pageLayout() const
{
    const QSizeF size = m_template.pageSize();
    const bool landscape = size.width() > size.height();
    // QPageSize takes the portrait size and the orientation turns it, e.g. 297 × 210 becomes a 210
    // × 297 page in landscape. The margins are zero because the template places every object
    // itself.
    const QPageSize page(landscape ? size.transposed() : size, QPageSize::Millimeter);
    return QPageLayout(page, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

const ReportRows *Report::rowsOf(const ReportBand *band) const
{
    return band && band->kind == ReportBand::Kind::Data ? m_rows.value(band->dataSet) : nullptr;
}

QString Report::resolve(const ReportObject &o, const ReportBand *band, int row, int page, int pages) const
{
    if (!o.name.isEmpty()) {
        const auto it = m_texts.constFind(o.name);
        // A text set through setText wins over the pieces.
        if (it != m_texts.cend())
            return it.value();
    }
    const ReportRows *rows = rowsOf(band);
    QString out;
    for (const ReportTextPiece &p : o.pieces) {
        switch (p.kind) {
        case ReportTextPiece::Kind::Literal:
            out += p.text;
            break;
        case ReportTextPiece::Kind::Field:
            // Outside a data band there are no rows, and a field adds nothing.
            if (rows)
                out += displayValue(rows->value(row, p.field), p.format);
            break;
        case ReportTextPiece::Kind::Page:
            // page is the zero-based index, so the first page prints 1.
            out += QString::number(page + 1);
            break;
        case ReportTextPiece::Kind::Pages:
            out += QString::number(pages);
            break;
        case ReportTextPiece::Kind::Date:
            out += displayValue(QDate::currentDate(), p.format);
            break;
        }
    }
    return out;
}

void Report::layOut() const
{
    // m_laidOut is set before the loaded check, so an unloaded report settles on zero pages until
    // setRows or setText clears the flag.
    if (m_laidOut)
        return;
    m_pages.clear();
    m_laidOut = true;
    if (!m_loaded)
        return;

    QList<const ReportBand *> titles, columnTitles, data, footers;
    for (const ReportBand &b : m_template.bands()) {
        switch (b.kind) {
        case ReportBand::Kind::Title:
            titles << &b;
            break;
        case ReportBand::Kind::ColumnTitle:
            columnTitles << &b;
            break;
        case ReportBand::Kind::Data:
            data << &b;
            break;
        case ReportBand::Kind::Footer:
            footers << &b;
            break;
        }
    }
    const QSizeF size = m_template.pageSize();
    const QMarginsF margins = m_template.margins();
    double footerHeight = 0;
    for (const ReportBand *b : footers)
        footerHeight += b->height;
    // The lowest point a data band may reach, e.g. a 297 mm page, 10 mm bottom margin and 8 mm of
    // footers give 279.
    const double bottom = size.height() - margins.bottom() - footerHeight;

    double y = 0;
    double bodyTop = 0; // where the first data band of a page starts
    auto place = [&](const ReportBand *band, int row) {
        Page &page = m_pages.back();
        for (const ReportObject &o : band->objects) {
            // Page counters are known only when every page exists: resolved when painted.
            const bool later = o.kind == ReportObject::Kind::Text && o.hasPageCounters() && !m_texts.contains(o.name);
            // A null QString marks text left for paintPage; an empty resolved text stays non-null.
            page.items.push_back(Placed{&o, QPointF(margins.left(), y),
                                        o.kind == ReportObject::Kind::Text && !later ? resolve(o, band, row, 0, 0)
                                                                                      : QString(),
                                        band, row});
        }
        y += band->height;
    };
    auto finishPage = [&] {
        // Footers sit at the bottom of every page, wherever the data ended.
        y = size.height() - margins.bottom() - footerHeight;
        for (const ReportBand *b : footers)
            place(b, 0);
    };
    auto newPage = [&](bool first) {
        m_pages.emplace_back();
        y = margins.top();
        // Titles go on the first page only; column titles go on every page.
        if (first)
            for (const ReportBand *b : titles)
                place(b, 0);
        for (const ReportBand *b : columnTitles)
            place(b, 0);
        bodyTop = y;
    };

    newPage(true);
    for (const ReportBand *band : data) {
        // Not null: bind succeeded for every data band before m_loaded was set.
        const int count = rowsOf(band)->rowCount();
        for (int row = 0; row < count; ++row) {
            // A band that would reach into the footer starts a new page, unless the page holds no data yet
            // (a band higher than a page's body is printed where it is rather than never).
            if (y + band->height > bottom + 1e-9 && y > bodyTop + 1e-9) {
                finishPage();
                newPage(false);
            }
            place(band, row);
        }
    }
    // Also closes the only page of a report without rows, which still shows its titles and
    // footers.
    finishPage();
}

int Report::pageCount() const
{
    layOut();
    return int(m_pages.size());
}

void Report::paintPage(QPainter &painter, int index, const QRectF &target) const
{
    layOut();
    if (index < 0 || index >= int(m_pages.size()))
        return;
    const int pages = int(m_pages.size());
    const QSizeF size = m_template.pageSize();
    painter.save();
    painter.translate(target.topLeft());
    // Fits the page inside the target, keeping its proportions, then divides by 100 for the
    // hundredth-millimetre units; a 2100-pixel-wide target for a 210 mm page gives 10 per mm, 0.1
    // per unit.
    const double scale = std::min(target.width() / size.width(), target.height() / size.height()) / unitsPerMm;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Device pixels per unit from the whole device transform; the length of its first column holds
    // under rotation. The cap of 300 dpi is about 11.81 pixels per mm.
    const double devicePerUnit = std::hypot(painter.deviceTransform().m11(), painter.deviceTransform().m12());
    const double devicePerMm = std::min(devicePerUnit * unitsPerMm, maxPictureDpi / 25.4);

    // Each object's font is built once per painted page.
    QHash<const ReportObject *, QFont> fonts;
    for (const Placed &item : m_pages[size_t(index)].items) {
        const ReportObject &o = *item.object;
        const QRectF mm = o.rect.translated(item.origin);
        switch (o.kind) {
        case ReportObject::Kind::Text: {
            auto font = fonts.find(&o);
            if (font == fonts.end())
                font = fonts.insert(&o, fontOf(o));
            painter.setFont(font.value());
            painter.setPen(o.color);
            // Texts left out at layout are resolved now, with the real index and the page total.
            const QString text = item.text.isNull() && o.hasPageCounters()
                                     ? resolve(o, item.band, item.row, index, pages)
                                     : item.text;
            painter.drawText(toUnits(mm), o.alignment | (o.wrap ? Qt::TextWordWrap : Qt::TextSingleLine), text);
            break;
        }
        case ReportObject::Kind::Line:
            painter.setPen(QPen(o.color, o.lineWidth * unitsPerMm, Qt::SolidLine, Qt::FlatCap));
            // The line runs from the box's top-left corner to its bottom-right one; a zero-height
            // box gives a horizontal line.
            painter.drawLine(QPointF(mm.left(), mm.top()) * unitsPerMm, QPointF(mm.right(), mm.bottom()) * unitsPerMm);
            break;
        case ReportObject::Kind::Frame:
            // A zero line width draws no outline; the brush is reset afterwards so that later
            // objects are not filled.
            painter.setPen(o.lineWidth > 0 ? QPen(o.color, o.lineWidth * unitsPerMm) : QPen(Qt::NoPen));
            painter.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(toUnits(mm));
            painter.setBrush(Qt::NoBrush);
            break;
        case ReportObject::Kind::Picture: {
            if (!m_pictures)
                break;
            // Pixels asked for are millimetres × devicePerMm, at least 1 × 1; 30 mm at the cap
            // gives 354. Only data bands pass their data set name; other bands pass an empty one.
            const QSize pixels(std::max(1, int(mm.width() * devicePerMm)), std::max(1, int(mm.height() * devicePerMm)));
            const QImage image = m_pictures(item.band->kind == ReportBand::Kind::Data ? item.band->dataSet : QString(),
                                            item.row, pixels);
            if (image.isNull())
                break;
            // Proportions kept, centred in the object's box.
            const QRectF box = toUnits(mm);
            QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF where(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.drawImage(where, image);
            break;
        }
        }
    }
    painter.restore();
}

bool Report::print(QPagedPaintDevice &device, QString *error) const
{
    const int pages = pageCount();
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("The report cannot be painted on this device.");
        return false;
    }
    const QSizeF size = m_template.pageSize();
    // Device units per millimetre, fitted to both sides; at 600 dpi an A4 width of about 4960
    // units over 210 mm gives about 23.6.
    const double scale = std::min(device.width() / size.width(), device.height() / size.height());
    const QRectF target(0, 0, size.width() * scale, size.height() * scale);
    for (int i = 0; i < pages; ++i) {
        // Every page but the first needs its own new page; a failure ends painting and names the
        // page, counted from 1.
        if (i > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("The report cannot start page %1.").arg(i + 1);
            painter.end();
            return false;
        }
        paintPage(painter, i, target);
    }
    // The painter's end decides the result, as output may still be written then.
    return painter.end();
}

bool Report::writePdf(const QString &path, QString *error) const
{
    AtomicFile file(path, AtomicFile::Access::Shared);
    // Every failure cancels the file's writing before the error is filled in.
    auto fail = [&](const QString &why) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, why);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.failure().reason);
    {
        // The writer lives in its own scope and is gone before the file is committed.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Melvaro"));
        writer.setTitle(QFileInfo(m_path).completeBaseName());
        writer.setResolution(600);
        writer.setPageLayout(pageLayout());
        QString why;
        if (!print(writer, &why))
            return fail(why);
    }
    if (!file.commit())
        return fail(file.failure().reason);
    return true;
}
