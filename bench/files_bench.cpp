// Files and photos of a contact, each figure beside an anchor measured in the same run, resident memory beside each:
//   - the contacts page's photo strip of a contact with 200 camera-sized JPEGs (4000 by 3000), from showing the
//     "Photos" page until every thumbnail is listed (target under 500 ms), beside reading the same 200 contents
//     from the database without decoding them;
//   - attaching a 100 MB file streamed in pieces (target: resident memory grows by less than 20 MB), and opening
//     it again into the scratch folder, beside the same file stored and read back as one whole array.
//
//     build/bin/files_bench [photos]     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "testdb.h"

#include "contacts/contactdetails.h"
#include "contacts/contactfilepages.h"
#include "contacts/contactfiles.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "data/maindata.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>

#include <cstdio>

namespace {

QByteArray cameraPhoto() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(200, 160, 120));
    g.setColorAt(1, QColor(40, 90, 160));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 180, 200));
        p.drawEllipse(QRect((i * 613) % 3600, (i * 421) % 2600, 400, 300));
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Sets the peak resident figure back to what is resident now, so that a step's peak is its own.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int photos = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    Prompts::setHandler([](const Prompts::Request &r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.text));
        return true;
    });
    TestDb db;
    db.dirs().createFolders();
    const QString c = db.connectionName();
    const QByteArray jpeg = cameraPhoto();
    const qint64 contact = ContactStore(c).insertContact({{"ONOMA", "Photographer"}});
    {
        Transaction t(c);
        for (int i = 0; i < photos; ++i)
            (void)ContactStore(c).addFile({0, contact, QDateTime::currentDateTime(),
                                           QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QVariant(),
                                           FileKind::Photo},
                                          jpeg);
        t.commit();
    }

    MainData data;
    data.connectDatabase();
    ContactsPage page;
    page.resize(1200, 900);
    page.openContacts(data);
    page.show();
    QApplication::processEvents();

    // Anchor: the contents read as the strip reads them, not decoded.
    const qint64 beforeAnchor = residentKiB();
    QElapsedTimer anchorTimer;
    anchorTimer.start();
    qint64 bytes = 0;
    const ContactStore store(data.connectionName());
    for (const ContactFile &f : store.files(contact, FileKind::Photo))
        bytes += store.fileContent(f.aa).size();
    const double anchorMs = double(anchorTimer.nsecsElapsed()) / 1e6;
    const qint64 afterAnchor = residentKiB();

    QElapsedTimer timer;
    timer.start();
    page.PageControl2->setCurrentWidget(page.GroupBox5->TabSheet9);
    const double stripMs = double(timer.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    const qint64 afterStrip = residentKiB();
    const int shown = page.filePages().ListView2->count();

    std::printf("files_bench: %d photos of %lld KiB (4000x3000 JPEG), %lld MB read\n", photos,
                static_cast<long long>(jpeg.size() / 1024), static_cast<long long>(bytes >> 20));
    std::printf("  photo strip shown: %.0f ms (target < 500 ms), %d thumbnails; resident %lld -> %lld MiB\n",
                stripMs, shown, static_cast<long long>(afterAnchor >> 10), static_cast<long long>(afterStrip >> 10));
    std::printf("  anchor, contents read undecoded: %.0f ms; resident %lld -> %lld MiB\n", anchorMs,
                static_cast<long long>(beforeAnchor >> 10), static_cast<long long>(afterAnchor >> 10));
    std::printf("  ratio strip / anchor: %.1f\n", anchorMs > 0 ? stripMs / anchorMs : 0.0);

    // 100 MB streamed, then the same stored whole. Peak resident memory is the figure: it keeps what a
    // moment held.
    const QString bigPath = db.dirs().root() + QStringLiteral("/big.bin");
    {
        QFile big(bigPath);
        big.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i) {
            block[i] = char(i);
            big.write(block);
        }
    }
    const qint64 bigBytes = 100LL << 20;
    QElapsedTimer streamTimer;
    resetPeak();
    const qint64 streamBefore = peakResidentKiB();
    streamTimer.start();
    qint64 streamedKey = 0;
    {
        QFile source(bigPath);
        source.open(QIODevice::ReadOnly);
        streamedKey = store.addFileFrom({0, contact, QDateTime::currentDateTime(), QStringLiteral("big.bin"),
                                         QVariant(), FileKind::File},
                                        source, bigPath);
    }
    const double streamMs = double(streamTimer.nsecsElapsed()) / 1e6;
    streamTimer.restart();
    QString opened;
    Shell::setOpener([&opened](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    ContactFiles::openStored(data.connectionName(), streamedKey, QStringLiteral("big.bin"));
    const double streamOpenMs = double(streamTimer.nsecsElapsed()) / 1e6;
    const qint64 streamGrowth = peakResidentKiB() - streamBefore;
    const bool openedWhole = QFileInfo(opened).size() == bigBytes;

    QElapsedTimer wholeTimer;
    resetPeak();
    const qint64 wholeBefore = peakResidentKiB();
    wholeTimer.start();
    {
        QFile source(bigPath);
        source.open(QIODevice::ReadOnly);
        const qint64 key = store.addFile({0, contact, QDateTime::currentDateTime(), QStringLiteral("big2.bin"),
                                          QVariant(), FileKind::File},
                                         source.readAll());
        const double wholeMs = double(wholeTimer.nsecsElapsed()) / 1e6;
        wholeTimer.restart();
        (void)ContactFiles::writeScratch(QStringLiteral("big2.bin"), store.fileContent(key));
        const double wholeOpenMs = double(wholeTimer.nsecsElapsed()) / 1e6;
        const qint64 wholeGrowth = peakResidentKiB() - wholeBefore;
        std::printf("  100 MB attached streamed: %.0f ms, opened %.0f ms%s; peak resident +%lld MiB (target < 20 MB)\n",
                    streamMs, streamOpenMs, openedWhole ? "" : " (copy INCOMPLETE)",
                    static_cast<long long>(streamGrowth >> 10));
        std::printf("  anchor, stored and read as whole arrays: %.0f ms, opened %.0f ms; peak resident +%lld MiB\n",
                    wholeMs, wholeOpenMs, static_cast<long long>(wholeGrowth >> 10));
        std::printf("  ratio memory streamed / whole: %.2f\n",
                    wholeGrowth > 0 ? double(streamGrowth) / double(wholeGrowth) : 0.0);
    }
    const bool streamOk = openedWhole && streamGrowth < 20 * 1024;
    return shown == photos && stripMs < 500 && streamOk ? 0 : 1;
}
