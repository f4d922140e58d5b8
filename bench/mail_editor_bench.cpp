// The message editor: a reply to a 5 MB HTML message with 20 inline images, from the opener to the document
// shown in the editing page (median of warm openings, the first apart), beside a new message opened the same
// way; and queuing a message with 20 MB of attachments, from Send to the row committed, as the rise of peak
// resident memory (VmHWM reset first) beside the rise of reading the same files once.
// Targets: the reply under 500 ms, the queuing under 60 MB.
//
//     build/bin/mail_editor_bench     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "eventwait.h"
#include "fakemainwindow.h"
#include "testdb.h"

#include "calendar/editordocument.h"
#include "calendar/htmleditorview.h"
#include "mail/accountstore.h"
#include "mail/email.h"
#include "mail/mailtables.h"
#include "platform/paths.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRandomGenerator>

#include <cstdio>

namespace {

constexpr int kImages = 20;

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray randomBytes(qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (qsizetype i = 0; i + 4 <= size; i += 4) {
        const quint32 v = generator.generate();
        memcpy(out.data() + i, &v, 4);
    }
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

bool pageLoaded(TForm12 *w) {
    return !EditorDocument::pageReading() && w->GeckoBrowser1->url().isLocalFile();
}

// Milliseconds from the opener's call to the page showing the window's document.
double openMs(int mode, const MessageSource *source) {
    QElapsedTimer timer;
    timer.start();
    TForm12 *w = TForm12::OpenMessageEditor(mode, QString(), source);
    if (!w || !waitUntil([w] { return pageLoaded(w); }, 30000))
        qFatal("the editor did not open");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    delete w;
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Prompts::Script prompts;
    TestDb db;
    db.dirs().createFolders();
    const QString c = db.connectionName();
    const qint64 account = AccountStore::create(c, QStringLiteral("Bench"));
    AccountStore::makeDefault(c, account);
    FakeMainWindow main(db.path());
    int status = 0;

    // The source: about 1 MB of HTML and 20 images of 200 KB, stored and written out as the preview does.
    QByteArray html = "\xEF\xBB\xBF<html><head><title>bench</title></head>\r\n<body>\r\n";
    const QByteArray paragraph = "<p>Καλημέρα σας, αυτή είναι μια γραμμή κειμένου για τη μέτρηση.</p>\r\n";
    while (html.size() < 1024 * 1024)
        html += paragraph;
    const QString temp = QDir(Paths::commonDataDir()).filePath(QStringLiteral("temp"));
    QList<QByteArray> images;
    for (int i = 0; i < kImages; ++i) {
        html += "<img src=\"image" + QByteArray::number(i) + ".png\">\r\n";
        images << randomBytes(200 * 1024);
    }
    html += "</body></html>\r\n";
    const qint64 key = MailTables::insertMessage(c, {{"ACC_AA", account},
                                                     {"MSGID", "BENCH@host"},
                                                     {"SENDER", "Ann <ann@x.gr>"},
                                                     {"TO_RCVRS", "bench@x.gr\r\n"},
                                                     {"SUBJECT", "Bench"},
                                                     {"MSGHTMLPART", html},
                                                     {"FOLDER", "Inbox"}});
    for (int i = 0; i < kImages; ++i)
        MailTables::insertAttachment(c, key, QStringLiteral("image%1.png").arg(i), images.at(i), true);
    writeFile(temp + QStringLiteral("/htmlfile.htm"), html);
    for (int i = 0; i < kImages; ++i)
        writeFile(temp + QStringLiteral("/image%1.png").arg(i), images.at(i));
    const MessageSource source = MessageSource::read(c, key);
    std::printf("source message: %.1f MB (HTML %.1f MB, %d inline images)\n",
                double(html.size() + kImages * 200 * 1024) / (1024 * 1024), double(html.size()) / (1024 * 1024),
                kImages);

    const double firstReply = openMs(1, &source);
    QList<double> replies, news;
    for (int round = 0; round < 7; ++round) {
        replies << openMs(1, &source);
        news << openMs(0, nullptr);
    }
    const double reply = median(replies);
    const double blank = median(news);
    std::printf("reply, first opening: %.0f ms\n", firstReply);
    std::printf("reply (median of 7): %.0f ms (target < 500 ms); new message (median of 7): %.0f ms; "
                "ratio %.2f\n",
                reply, blank, blank > 0 ? reply / blank : 0);
    if (reply >= 500)
        status = 1;

    // Queuing 20 MB of attachments: four files of 5 MB, a plain-text body.
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const QString path = db.dirs().root() + QStringLiteral("/attach%1.bin").arg(i);
        writeFile(path, randomBytes(5 * 1024 * 1024));
        files << path;
    }
    resetPeak();
    const qint64 readBase = peakResidentKiB();
    {
        QList<QByteArray> read;
        for (const QString &path : files) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                read << f.readAll();
        }
    }
    const qint64 readRise = peakResidentKiB() - readBase;

    TForm12 *w = TForm12::OpenMessageEditor(0, QStringLiteral("to@x.gr"), nullptr);
    if (!w || !waitUntil([w] { return pageLoaded(w); }, 30000))
        qFatal("the editor did not open");
    w->Edit2->setText(QStringLiteral("20 MB"));
    w->OpenDialog1Files = files;
    w->FillAttachmentList();
    w->RadioButton1->setChecked(true);
    QCoreApplication::processEvents();
    resetPeak();
    const qint64 base = peakResidentKiB();
    QPointer<TForm12> window(w);
    w->SpeedButton4Click();
    waitUntil([window] { return !window; }, 30000);
    const qint64 rise = peakResidentKiB() - base;
    const int queued =
        Db::scalar(c, QStringLiteral("SELECT COUNT(*) FROM ATTACHMENTS WHERE FILENAME LIKE 'attach%'")).toInt();
    std::printf("queuing 20 MB of attachments (%d stored): peak resident memory +%.1f MB (target < 60 MB); reading "
                "the files once: +%.1f MB; ratio %.2f\n",
                queued, double(rise) / 1024, double(readRise) / 1024, readRise > 0 ? double(rise) / readRise : 0);
    if (rise >= 60 * 1024 || queued != 4)
        status = 1;
    return status;
}
