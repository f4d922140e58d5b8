// Contact details, deleting and printing with 100,000 generated contacts (some with categories, appointments and
// a picture), each figure beside an anchor measured in the same run:
//   - a click from row to row until the details panel has painted, with "Appointments" shown (target: median
//     under one frame, 16 ms), beside the one-row read of the contact that every move makes anyway;
//   - "Delete whole list" of 1,000 contacts with their files, photos, notes, appointments and links in one
//     transaction (target under 2 s), beside 1,000 contacts that have nothing but their row;
//   - the print preview of 10,000 contacts with every page painted (target under 3 s) and its PDF (time, size),
//     beside the same pages holding only the names as plain lines.
// Resident memory is shown beside each step.
//
//     build/bin/details_bench [contacts]     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "contacts_generator.h"
#include "testdb.h"

#include "contacts/contactdetails.h"
#include "contacts/contactlist.h"
#include "contacts/contactreport.h"
#include "contacts/contactstore.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "data/maindata.h"
#include "data/sqltext.h"
#include "platform/prompts.h"
#include "report/report.h"
#include "report/reportpreview.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>

namespace {

// A photo as a camera would leave it after a resize: 640 by 480, smooth colours, JPEG.
QByteArray photo(int variant)
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 480);
    g.setColorAt(0, QColor::fromHsv((variant * 47) % 360, 160, 220));
    g.setColorAt(1, QColor::fromHsv((variant * 47 + 120) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(240, 220, 200));
    p.drawEllipse(QRect(220, 80, 200, 260));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

void exec(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw DbError(q.lastError());
}

QSqlQuery prepared(const QString &connection, const QString &sql)
{
    QSqlQuery q(Db::database(connection));
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    return q;
}

// What contacts have beside their row: a picture for every `pictureEvery`-th, two appointments and a task
// for every fourth, a birthday row for every tenth. Keys are given here; the identities move on afterwards.
void addDetails(const QString &c, const QList<qint64> &contacts, int pictureEvery, bool everyone = false)
{
    qint64 file = Db::scalar(c, "SELECT COALESCE(MAX(AA), 0) FROM FILES").toLongLong();
    qint64 entry = Db::scalar(c, "SELECT COALESCE(MAX(APP_AA), 0) FROM RANDEVU").toLongLong();
    QList<QByteArray> photos;
    for (int i = 0; i < 8; ++i)
        photos << photo(i);
    const QByteArray document(20000, 'x');
    {
        Transaction t(c);
        QSqlQuery files = prepared(c, "INSERT INTO FILES (AA, CONTCODE, CREDATE, FILENAME, FTYPE) VALUES (?, ?, ?, ?, ?)");
        QSqlQuery contents = prepared(c, "INSERT INTO FILESCONT (AA, FILECONT) VALUES (?, ?)");
        QSqlQuery picture = prepared(c, "UPDATE EPAFES SET PIC_AA = ? WHERE AA = ?");
        QSqlQuery randevu = prepared(c, "INSERT INTO RANDEVU (APP_AA, TYPE, CONTCODE, SUBJECT, STARTDATE, ENDDATE, "
                                        "CRETIME, RMDSTATE) VALUES (?, ?, ?, ?, ?, ?, ?, 'ISNOTSET')");
        const QDateTime base(QDate(2026, 1, 5), QTime(9, 0));
        for (int i = 0; i < contacts.size(); ++i) {
            const qint64 k = contacts[i];
            if (everyone || i % pictureEvery == 0) {
                exec(files, {++file, k, base, QStringLiteral("photo%1.jpg").arg(i), QStringLiteral("PHOTO")});
                exec(contents, {file, photos[i % photos.size()]});
                exec(picture, {file, k});
            }
            if (everyone) {
                exec(files, {++file, k, base, QStringLiteral("report%1.pdf").arg(i), QStringLiteral("FILE")});
                exec(contents, {file, document});
                exec(files, {++file, k, base, QVariant(), QStringLiteral("NOTE")});
                exec(contents, {file, QByteArray("<html><body>note</body></html>")});
            }
            if (everyone || i % 4 == 0) {
                const QDateTime at = base.addDays(i % 300).addSecs(3600 * (i % 8));
                exec(randevu, {++entry, QStringLiteral("App."), k, QStringLiteral("Meeting %1").arg(i), at,
                               at.addSecs(3600), at.addSecs(-i)});
                exec(randevu, {++entry, QStringLiteral("App."), k, QStringLiteral("Call back"), at.addDays(7),
                               at.addDays(7).addSecs(1800), at.addSecs(-i - 1)});
                exec(randevu, {++entry, QStringLiteral("Task"), k, QStringLiteral("Task %1").arg(i), at, at,
                               at.addSecs(-i - 2)});
            }
            if (everyone || i % 10 == 0)
                exec(randevu, {++entry, QStringLiteral("Birth."), k, QStringLiteral("Birthday: 1/1/1980"),
                               base, base, base.addSecs(i)});
        }
        t.commit();
    }
    Db::exec(c, QStringLiteral("ALTER TABLE FILES ALTER AA RESTART WITH %1").arg(file + 1));
    Db::exec(c, QStringLiteral("ALTER TABLE RANDEVU ALTER APP_AA RESTART WITH %1").arg(entry + 1));
}

// `count` more contacts, each linked to `category`; returns their keys.
QList<qint64> addCategoryContacts(const QString &c, const QString &category, int count, quint32 seed)
{
    const qint64 from = Db::scalar(c, "SELECT COALESCE(MAX(AA), 0) FROM EPAFES").toLongLong() + 1;
    ContactsGenerator::fill(c, count, {}, seed);
    QList<qint64> keys;
    {
        Transaction t(c);
        Db::exec(c, "INSERT INTO KATLIST (KATIG) VALUES (:N)", {{"N", category}});
        QSqlQuery link = prepared(c, "INSERT INTO KATS (CONTCODE, KATIG) VALUES (?, ?)");
        for (qint64 k = from; k < from + count; ++k) {
            exec(link, {k, category});
            keys << k;
        }
        t.commit();
    }
    return keys;
}

void chooseCategory(ContactsPage &page, const QString &name)
{
    QComboBox *combo = page.searchPanel()->ComboBox2;
    page.fillCategoryFilter();
    const int i = combo->findText(name);
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

struct Moves {
    double medianMs = 0;
    double worstMs = 0;
    int withPicture = 0;
    int withAppointments = 0;
};

// Clicks on rows of the grid, each timed until what changed (the grid's current row, the details panel) has
// been laid out and painted. The rows clicked are in view; between rounds the grid moves on by a screen.
Moves moveRowToRow(ContactsPage &page, const MainData &data, int moves)
{
    Moves m;
    QList<double> times;
    ContactDetails *details = page.GroupBox5;
    QTableView *grid = page.dbGrid2;
    const int visible = std::max(2, grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize() - 1);
    for (int i = 0; i < moves; ++i) {
        if (i % visible == 0) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + visible);
            QApplication::processEvents();
        }
        const int row = grid->rowAt(0) + (i * 5 + 1) % visible;
        const QPoint at = grid->visualRect(page.list().index(row, 0)).center();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        times << t.nsecsElapsed() / 1e6;
        m.withAppointments += details->ListView4->topLevelItemCount() > 0 ? 1 : 0;
        m.withPicture += data.EPAFES.asInt("PIC_AA") != 0 ? 1 : 0;
    }
    m.medianMs = median(times);
    m.worstMs = *std::max_element(times.begin(), times.end());
    return m;
}

// The plain anchor of the preview: the same names as lines of text, `perPage` to a page.
void paintPlainLines(QPagedPaintDevice &device, const QStringList &names, int perPage)
{
    QPainter p(&device);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9.5);
    p.setFont(f);
    const double line = device.height() / double(perPage + 4);
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0 && i % perPage == 0)
            device.newPage();
        p.drawText(QRectF(0, line * (2 + i % perPage), device.width(), line), Qt::AlignLeft, names[i]);
    }
}

bool benchmark(int contacts)
{
    TestDb db(false);
    // Filling a benchmark file needs no synchronous writes; the measured steps run with them again.
    auto writes = [&db](const char *mode) {
        QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QString::fromLatin1(mode),
                                                    QStringLiteral("-user"), QStringLiteral("SYSDBA"), db.path()});
    };
    writes("async");
    QElapsedTimer t;
    t.start();
    QList<qint64> printed, doomed, bare;
    {
        const DbConnection connection = DbConnection::unique(QStringLiteral("bench"), db.path());
        const QString c = connection.name();
        // One contact in five gets a category: "Print" and "Other" take 10,000 each of 100,000.
        ContactsGenerator::fill(c, contacts, {"Print", "Other"});
        QList<qint64> all;
        for (qint64 k = 1; k <= contacts; ++k)
            all << k;
        addDetails(c, all, 100);
        doomed = addCategoryContacts(c, "Doomed", 1000, 7);
        addDetails(c, doomed, 1, true);
        bare = addCategoryContacts(c, "Bare", 1000, 9);
    }
    writes("sync");
    std::printf("details: %d contacts generated with their details in %.1f s\n", contacts, t.elapsed() / 1000.0);

    MainData data;
    data.connectDatabase(db.path());
    Prompts::Script prompts; // every question answered Yes
    const qint64 before = residentKiB();
    ContactsPage page;
    page.resize(1280, 900);
    page.PageControl2->setFixedHeight(370);
    page.show();
    page.openContacts(data);
    page.PageControl2->setCurrentWidget(page.GroupBox5->TabSheet6);
    QApplication::processEvents();
    std::printf("  page with %d contacts open: resident %+lld KiB\n", page.list().recordCount(), residentKiB() - before);

    // ---- row to row ----
    QList<double> anchor;
    {
        QSqlQuery one(Db::database(data.connectionName()));
        for (int i = 0; i < 300; ++i) {
            t.restart();
            SqlText::prepare(one, QStringLiteral("SELECT * FROM EPAFES WHERE AA = ?"), {page.list().keyAt(i)});
            one.exec();
            one.next();
            anchor << t.nsecsElapsed() / 1e6;
        }
    }
    moveRowToRow(page, data, 30); // warm-up
    const qint64 movesBefore = residentKiB();
    const Moves moves = moveRowToRow(page, data, 400);
    const double anchorMs = median(anchor);
    std::printf("  row to row, \"Appointments\" shown: median %.2f ms, worst %.2f ms (target 16 ms); one-row read "
                "alone %.2f ms: ratio %.1f; of 400 rows %d listed appointments, %d showed a photo; resident %+lld KiB\n",
                moves.medianMs, moves.worstMs, anchorMs, moves.medianMs / std::max(anchorMs, 1e-3),
                moves.withAppointments, moves.withPicture, residentKiB() - movesBefore);

    // ---- delete whole list ----
    struct Deleted {
        int listed = 0;
        double ms = 0;
        double committedMs = 0; // until the transaction has committed
        double cleanedMs = 0;   // until the table's clean-up on a thread of its own has ended
    };
    auto deleteCategory = [&](const QString &category) {
        chooseCategory(page, category);
        Deleted out;
        out.listed = page.list().recordCount();
        QElapsedTimer d;
        d.start();
        const QMetaObject::Connection c = QObject::connect(&ContactChanges::instance(), &ContactChanges::contactsRemoved,
                                                           [&] { out.committedMs = d.nsecsElapsed() / 1e6; });
        page.MenuItem6Click();
        out.ms = d.nsecsElapsed() / 1e6;
        QObject::disconnect(c);
        while (data.contactIndex().isReadingSignature())
            QTest::qWait(5);
        out.cleanedMs = d.nsecsElapsed() / 1e6;
        return out;
    };
    const Deleted bareDelete = deleteCategory(QStringLiteral("Bare"));
    const Deleted doomedDelete = deleteCategory(QStringLiteral("Doomed"));
    const double doomedMs = doomedDelete.ms, bareMs = bareDelete.ms;
    const qint64 left = Db::scalar(data.connectionName(), "SELECT COUNT(*) FROM EPAFES WHERE AA >= :A",
                                   {{"A", doomed.first()}})
                            .toLongLong();
    std::printf("  delete whole list of %d contacts with their data: %.0f ms (target 2000 ms; committed after %.0f ms, "
                "then the lists; the table cleaned up in the background after %.0f ms); %d contacts with only their "
                "row: %.0f ms (committed after %.0f ms, cleaned up after %.0f ms): ratio %.1f; %lld of them left\n",
                doomedDelete.listed, doomedMs, doomedDelete.committedMs, doomedDelete.cleanedMs, bareDelete.listed,
                bareMs, bareDelete.committedMs, bareDelete.cleanedMs, doomedMs / std::max(bareMs, 1e-3), left);

    // ---- print preview of 10,000 ----
    chooseCategory(page, QStringLiteral("Print"));
    const int listed = page.list().recordCount();
    QStringList names;
    for (int i = 0; i < listed; ++i)
        names << page.list().textAt(i, "ONOMA");
    int pages = 0;
    double previewMs = 0, rowsMs = 0, pdfMs = 0, plainPreviewMs = 0, plainPdfMs = 0;
    qint64 pdfSize = 0, previewMemory = 0;
    QTemporaryDir out;
    QElapsedTimer total;
    ReportPreview::setHandler([&](const Report &report) {
        // What the preview window does when it opens: every page painted into its pages.
        rowsMs = total.nsecsElapsed() / 1e6;
        const qint64 m = residentKiB();
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setPageLayout(report.pageLayout());
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&report](QPrinter *p) { report.print(*p); });
        preview.updatePreview();
        pages = preview.pageCount();
        previewMs = total.nsecsElapsed() / 1e6;
        previewMemory = residentKiB() - m;
        QElapsedTimer w;
        w.start();
        QString error;
        if (!report.writePdf(out.filePath("list.pdf"), &error))
            std::printf("  PDF NOT WRITTEN: %s\n", qPrintable(error));
        pdfMs = w.nsecsElapsed() / 1e6;
        pdfSize = QFileInfo(out.filePath("list.pdf")).size();
    });
    total.start();
    page.MenuItem2Click();
    ReportPreview::setHandler({});
    {
        QElapsedTimer p;
        p.start();
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewWidget preview(&printer);
        const int perPage = std::max(1, listed / std::max(pages, 1));
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                         [&](QPrinter *pr) { paintPlainLines(*pr, names, perPage); });
        preview.updatePreview();
        plainPreviewMs = p.nsecsElapsed() / 1e6;
        p.restart();
        QPdfWriter writer(out.filePath("plain.pdf"));
        writer.setResolution(600);
        paintPlainLines(writer, names, perPage);
        plainPdfMs = p.nsecsElapsed() / 1e6;
    }
    std::printf("  preview of %d contacts, %d pages, every page painted: %.0f ms (target 3000 ms; rows read after %.0f "
                "ms); the names alone as plain lines: %.0f ms: ratio %.1f; preview pages resident %+lld KiB\n",
                listed, pages, previewMs, rowsMs, plainPreviewMs, previewMs / std::max(plainPreviewMs, 1e-3),
                previewMemory);
    std::printf("  its PDF: %.0f ms, %lld KiB; the plain lines' PDF: %.0f ms: ratio %.1f\n", pdfMs, pdfSize / 1024,
                plainPdfMs, pdfMs / std::max(plainPdfMs, 1e-3));

    const bool ok = moves.medianMs < 16 && doomedMs < 2000 && left == 0 && previewMs < 3000 && pdfSize > 0 &&
                    prompts.texts().size() == 2;
    if (prompts.texts().size() != 2)
        std::printf("  unexpected messages: %s\n", qPrintable(prompts.texts().join(" | ")));
    return reportTargets(ok);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int contacts = sizeArgument(argc, argv, 100000);
    return benchmark(contacts) ? 0 : 1;
}
