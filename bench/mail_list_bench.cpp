// The e-mail page over a large mailbox of generated messages (mail_generator.h), offscreen, each figure beside its
// anchor measured in this run and the process's resident memory:
//   - choosing a folder of 100,000 messages until the list has painted its first screen, against the list's
//     first-page statement run alone; target under 100 ms (median of alternating choices, the first apart);
//   - the unread counts of 50 folders over the same 100,000 messages (a tenth unread) rewritten into the tree,
//     against the grouped count alone; target under 50 ms (median of repeated refreshes, the first apart);
//   - the preview of a 5 MB HTML message (about 1 MB of HTML and 20 inline images), from the click that focuses
//     it until its page has loaded with its images, against the same page loaded from a copy of its files;
//     target under 300 ms (median of alternating messages, the first show apart).
//
//     build/bin/mail_list_bench     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "fakemainwindow.h"
#include "mail_generator.h"
#include "paintwatch.h"
#include "testdb.h"

#include "data/dataset.h"
#include "mail/foldertree.h"
#include "mail/folderops.h"
#include "mail/mailpage.h"
#include "mail/mailtables.h"
#include "mail/messagelistmodel.h"
#include "mail/messageview.h"
#include "mail/previewfiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int MessageCount = 100000;
constexpr int FolderCount = 50;
constexpr int Rounds = 11;
constexpr double ListTargetMs = 100, CountsTargetMs = 50, PreviewTargetMs = 300;

QString userFolder(int i) {
    return QStringLiteral("Folder %1").arg(i, 2, 10, QLatin1Char('0'));
}

// An image that does not compress: about 200 KB as PNG.
QByteArray noiseImage(quint32 seed) {
    QImage image(256, 256, QImage::Format_RGB32);
    QRandomGenerator r(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, r.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A message of about 5 MB: 1 MB of HTML naming 20 inline images, in the folder "Large".
qint64 addLargeMessage(const QString &c, quint32 seed) {
    const qint64 key = MailTables::insertMessage(
        c, {{QStringLiteral("FOLDER"), QStringLiteral("Large")},
            {QStringLiteral("SENDER"), QStringLiteral("Μαρία Οικονόμου <maria@example.org>")},
            {QStringLiteral("SUBJECT"), QStringLiteral("Large %1").arg(seed)},
            {QStringLiteral("MSGID"), QStringLiteral("large-%1@example.org").arg(seed)},
            {QStringLiteral("IMEROM"), QDateTime(QDate(2026, 1, 1), QTime(9, int(seed)))},
            {QStringLiteral("ISREAD"), QStringLiteral("1")},
            {QStringLiteral("MSGSIZE"), 5000.0},
            {QStringLiteral("MSGHTMLPART"), MailGenerator::htmlBody(seed, 1024 * 1024, 20)}});
    for (int i = 0; i < 20; ++i)
        MailTables::insertAttachment(c, key, QStringLiteral("image%1.png").arg(i), noiseImage(seed * 100 + i), true);
    return key;
}

void report(const char *what, double firstMs, double medianMs, const char *anchor, double anchorMs, double target,
            bool *ok) {
    std::printf("%s: %.1f ms median (first %.1f ms; target < %.0f ms) | %s: %.1f ms | ratio %.2f | RSS %lld MiB\n",
                what, medianMs, firstMs, target, anchor, anchorMs, anchorMs > 0 ? medianMs / anchorMs : 0.0,
                residentKiB() / 1024);
    std::fflush(stdout);
    if (medianMs >= target)
        *ok = false;
}

} // namespace

int main(int argc, char **argv) {
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDb db;
    db.dirs().createFolders();
    const QString c = db.connectionName();
    bool ok = true;

    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i < FolderCount; ++i)
        FolderOps::createFolder(c, userFolder(i), QStringLiteral("Inbox"));
    FolderOps::createFolder(c, QStringLiteral("Large"), QStringLiteral("Local folders"));
    MailGenerator::store(c, 1, MessageCount, [](int) { return QStringLiteral("Inbox"); });
    const qint64 large[2] = {addLargeMessage(c, 1), addLargeMessage(c, 2)};
    std::printf("generated %d messages (%lld MiB database) in %.1f s\n", MessageCount,
                QFileInfo(db.path()).size() / (1024 * 1024), msSince(timer) / 1000);

    FakeMainWindow main(db.path());
    MailPage page;
    page.resize(1200, 800);
    main.data().MAILFOLDERS.open();
    page.fillFolderTree();
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    QTest::qWait(200);

    // ---- the first screen of the large folder ----
    QTreeWidgetItem *inbox = FolderTree::findNode(page.TreeView1, QStringLiteral("Inbox"));
    QTreeWidgetItem *empty = FolderTree::findNode(page.TreeView1, QStringLiteral("Drafts"));
    QList<double> shown, statement;
    double firstShown = 0;
    for (int round = 0; round < Rounds; ++round) {
        page.TreeView1->setCurrentItem(empty);
        QTest::qWait(50);
        PaintWatch painted(page.VirtualStringTree1->viewport(), [&] { return page.messages->rowCount() > 0; });
        timer.restart();
        page.TreeView1->setCurrentItem(inbox);
        if (!painted.wait(10000)) {
            std::printf("the large folder did not paint\n");
            return 1;
        }
        (round == 0 ? firstShown : shown.emplace_back()) = msSince(timer);
        timer.restart();
        const QList<TCustRec> rows = MessageQuery::fetch(c, {QStringLiteral("Inbox")}, {}, 0, MessageListModel::PageSize);
        statement << msSince(timer);
        if (rows.size() != MessageListModel::PageSize)
            return 1;
    }
    std::printf("rows read for the first screen: %d of %d\n", page.messages->rowCount(), MessageCount);
    report("folder of 100,000 messages, choice to first screen painted", firstShown, median(shown),
           "first-page statement alone", median(statement), ListTargetMs, &ok);

    // ---- unread counts over 50 folders ----
    timer.restart();
    Db::exec(c, QStringLiteral("UPDATE EMAILS SET FOLDER = CASE MOD(MSGAA, 50) WHEN 0 THEN 'Inbox' "
                               "ELSE 'Folder ' || LPAD(MOD(MSGAA, 50), 2, '0') END WHERE FOLDER = 'Inbox'"));
    (void)Db::scalar(c, QStringLiteral("SELECT COUNT(*) FROM EMAILS")); // the old record versions collected
    std::printf("messages spread over %d folders in %.1f s; unread: %s\n", FolderCount, msSince(timer) / 1000,
                qPrintable(Db::scalar(c, QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE ISREAD = '0'")).toString()));
    QList<double> counts, grouped;
    double firstCounts = 0;
    for (int round = 0; round < 2 * Rounds; ++round) {
        timer.restart();
        page.RefreshFolderUnreadCounts();
        (round == 0 ? firstCounts : counts.emplace_back()) = msSince(timer);
        timer.restart();
        const QHash<QString, int> n = FolderOps::unreadCounts(c);
        grouped << msSince(timer);
        if (n.size() != FolderCount)
            return 1;
    }
    report("unread counts of 50 folders over 100,000 messages into the tree", firstCounts, median(counts),
           "grouped count alone", median(grouped), CountsTargetMs, &ok);
    QList<double> wide;
    for (int round = 0; round < Rounds; ++round) {
        timer.restart();
        Dataset rows(QStringLiteral("WideCounts"), c);
        rows.setSql(QStringLiteral("SELECT FOLDER, COUNT(*) FROM EMAILS WHERE ISREAD = '0' GROUP BY FOLDER"));
        rows.open();
        rows.close();
        wide << msSince(timer);
    }
    std::printf("  (the same count over the messages' own rows: %.1f ms median)\n", median(wide));

    // ---- the preview of a 5 MB message ----
    page.TreeView1->setCurrentItem(FolderTree::findNode(page.TreeView1, QStringLiteral("Large")));
    QTest::qWait(100);
    if (page.messages->rowCount() != 2)
        return 1;
    MessageView anchor;
    anchor.resize(page.GeckoBrowser1->size());
    anchor.show();
    QList<QString> copies;
    QList<QStringList> copiedFiles;
    QList<double> previews, anchors;
    double firstPreview = 0;
    for (int round = 0; round < 2 * Rounds; ++round) {
        const int row = round % 2 == 0 ? 1 : 0; // the list starts on row 0, shown
        const QPoint at = page.VirtualStringTree1->visualRect(page.messages->index(row, MessageQuery::Subject)).center();
        QSignalSpy loaded(page.GeckoBrowser1, &MessageView::loadFinished);
        timer.restart();
        QTest::mouseClick(page.VirtualStringTree1->viewport(), Qt::LeftButton, {}, at);
        if (!loaded.wait(20000) || !loaded.first().first().toBool()) {
            std::printf("the large message did not load\n");
            return 1;
        }
        (round == 0 ? firstPreview : previews.emplace_back()) = msSince(timer);
        if (round == 0) {
            QVariant images;
            page.GeckoBrowser1->runJavaScript(
                QStringLiteral("Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length"),
                [&](const QVariant &v) { images = v; });
            (void)QTest::qWaitFor([&] { return images.isValid(); }, 10000);
            std::printf("large message %lld shown with %d of 20 images\n", large[row == 1 ? 1 : 0], images.toInt());
        }
        // The anchor: the same page and images loaded from a copy, alternating between the two messages.
        if (copies.size() < 2) {
            const QString copy = db.dirs().root() + QStringLiteral("/copy%1").arg(copies.size());
            QDir().mkpath(copy);
            QStringList files;
            for (const QFileInfo &f : QDir(PreviewFiles::scratchFolder()).entryInfoList(QDir::Files)) {
                QFile::copy(f.filePath(), copy + QLatin1Char('/') + f.fileName());
                files << copy + QLatin1Char('/') + f.fileName();
            }
            copies << copy + QStringLiteral("/htmlfile.htm");
            copiedFiles << files;
        }
        QSignalSpy anchorLoaded(&anchor, &MessageView::loadFinished);
        timer.restart();
        anchor.showPage(copies.at(round % 2), copiedFiles.at(round % 2));
        if (!anchorLoaded.wait(20000))
            return 1;
        if (round > 0)
            anchors << msSince(timer);
    }
    report("preview of a 5 MB HTML message with 20 inline images, click to page loaded", firstPreview,
           median(previews), "the same page loaded from a copy", median(anchors), PreviewTargetMs, &ok);
    return ok ? 0 : 1;
}
