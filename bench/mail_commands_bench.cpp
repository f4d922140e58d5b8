// The e-mail page's commands over a large mailbox of generated messages (mail_generator.h), offscreen, each figure
// beside its anchor measured in this run and the process's resident memory:
//   - Delete (to the Trash) of 10,000 selected messages, from the command until the list has painted again and
//     the counts are refreshed, against the same change run as one statement; target under 1 s;
//   - "Move to folder" of 10,000 selected messages, the same way; target under 1 s;
//   - the blanking of 10,000 messages inside the Trash, reported beside (no target);
//   - a search over 100,000 messages from the button until the first screen of results has painted, for a word
//     in few messages and for one in none, against the first screen by the comparison over every row (no
//     index); target under 200 ms. The index's signing of the generated messages is reported before.
//
//     build/bin/mail_commands_bench     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "fakemainwindow.h"
#include "mail_generator.h"
#include "paintwatch.h"
#include "testdb.h"

#include "mail/delfldrdlg.h"
#include "mail/folderops.h"
#include "mail/foldertree.h"
#include "mail/mailpage.h"
#include "mail/mailtables.h"
#include "mail/messagelistmodel.h"
#include "mail/messagelistview.h"
#include "mail/movetofolder.h"
#include "mail/searchindex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int MessageCount = 100000;
constexpr int Selected = 10000;
constexpr double CommandTargetMs = 1000, SearchTargetMs = 200;

void report(const char *what, double ms, const char *anchor, double anchorMs, double target, bool *ok) {
    std::printf("%s: %.1f ms", what, ms);
    if (target > 0)
        std::printf(" (target < %.0f ms)", target);
    std::printf(" | %s: %.1f ms | ratio %.2f | RSS %lld MiB\n", anchor, anchorMs, anchorMs > 0 ? ms / anchorMs : 0.0,
                residentKiB() / 1024);
    std::fflush(stdout);
    if (target > 0 && ms >= target)
        *ok = false;
}

// The search's first screen by its condition over every row of the folder, as without the index.
QString everyRowSearch() {
    QStringList any;
    for (const char *column : {"SENDER", "ORG", "TO_RCVRS", "CC_RCVRS", "BCC_RCVRS", "SUBJECT", "MSGTEXTPART",
                               "MSGHTMLPART"})
        any << QStringLiteral("POSITION(:P IN UPPER(E.%1)) > 0").arg(QLatin1String(column));
    return QStringLiteral("SELECT FIRST %1 E.MSGAA FROM EMAILS E WHERE E.MSGID IS NOT NULL AND E.FOLDER = :F AND (%2) "
                          "ORDER BY E.FOLDER DESC, E.IMEROM DESC, E.MSGAA DESC")
        .arg(MessageListModel::PageSize)
        .arg(any.join(QStringLiteral(" OR ")));
}

// The first `count` entries of the list read in and selected, the first one focused.
bool selectFirst(MailPage &page, int count) {
    while (page.messages->rowCount() < count && page.messages->hasMore())
        page.messages->fetchNextPage();
    if (page.messages->rowCount() < count)
        return false;
    QItemSelectionModel *selection = page.VirtualStringTree1->selectionModel();
    selection->select(QItemSelection(page.messages->index(0, 0), page.messages->index(count - 1, 0)),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(page.messages->index(0, 0), QItemSelectionModel::NoUpdate);
    return true;
}

// Runs the command and waits for the list's next paint; the time in ms, or -1.
double timed(MailPage &page, const std::function<void()> &command) {
    PaintWatch painted(page.VirtualStringTree1->viewport(), [] { return true; });
    QElapsedTimer timer;
    timer.start();
    command();
    page.VirtualStringTree1->viewport()->update();
    return painted.wait(20000) ? msSince(timer) : -1;
}

void choose(MailPage &page, const QString &folder) {
    page.TreeView1->setCurrentItem(FolderTree::findNode(page.TreeView1, folder));
    QTest::qWait(50);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestDb db;
    db.dirs().createFolders();
    const QString c = db.connectionName();
    bool ok = true;

    QElapsedTimer timer;
    timer.start();
    FolderOps::createFolder(c, QStringLiteral("Archive"), QStringLiteral("Inbox"));
    FolderOps::createFolder(c, QStringLiteral("Spare"), QStringLiteral("Inbox"));
    // A word in few messages (every 5,000th subject) that the search must find among all the others.
    MailGenerator::store(c, 1, MessageCount, [](int) { return QStringLiteral("Inbox"); });
    Db::exec(c, QStringLiteral("UPDATE EMAILS SET SUBJECT = SUBJECT || ' Ξεχωριστό' WHERE MOD(MSGAA, 5000) = 0"));
    std::printf("generated %d messages in %.1f s\n", MessageCount, msSince(timer) / 1000);

    FakeMainWindow main(db.path());
    TForm14 form14;
    TForm16 form16;
    Form14 = &form14;
    Form16 = &form16;
    MailPage page;
    page.Timer3->setInterval(100000); // the preview is no part of these figures
    page.resize(1200, 800);
    main.data().MAILFOLDERS.open();
    page.fillFolderTree();
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    QTest::qWait(200);

    // ---- Delete to the Trash ----
    if (!selectFirst(page, Selected))
        return 1;
    QList<qint64> keys;
    for (int row = 0; row < Selected; ++row)
        keys << page.messages->entry(row).MsgKey;
    const double deleted = timed(page, [&] { page.MenuItem32Click(); });
    timer.restart();
    Db::exec(c, QStringLiteral("UPDATE EMAILS SET FOLDER = 'Inbox' WHERE FOLDER = 'Trash'"));
    const double oneStatement = msSince(timer);
    report("Delete of 10,000 selected to the Trash, command to list painted and counts", deleted,
           "the same rows moved by one statement", oneStatement, CommandTargetMs, &ok);

    // ---- Move to folder ----
    choose(page, QStringLiteral("Spare"));
    choose(page, QStringLiteral("Inbox"));
    if (!selectFirst(page, Selected))
        return 1;
    QTimer::singleShot(0, &form14, [&] {
        form14.TreeView1->setCurrentItem(FolderTree::findNode(form14.TreeView1, QStringLiteral("Archive")));
        form14.BitBtn1->click();
    });
    const double moved = timed(page, [&] { page.MenuItem31Click(); });
    timer.restart();
    Db::exec(c, QStringLiteral("UPDATE EMAILS SET FOLDER = 'Trash' WHERE FOLDER = 'Archive'"));
    report("Move to folder of 10,000 selected, command to list painted and counts", moved,
           "the same rows moved by one statement", msSince(timer), CommandTargetMs, &ok);

    // ---- blanking inside the Trash ----
    choose(page, QStringLiteral("Trash"));
    if (!selectFirst(page, Selected))
        return 1;
    const double blanked = timed(page, [&] { page.MenuItem32Click(); });
    report("Delete of 10,000 inside the Trash (blanked), command to list painted", blanked,
           "Delete of 10,000 to the Trash", deleted, 0, &ok);

    // ---- search ----
    choose(page, QStringLiteral("Local folders"));
    Db::exec(c, QStringLiteral("UPDATE EMAILS SET FOLDER = 'Inbox' WHERE FOLDER <> 'Inbox' AND MSGID IS NOT NULL"));
    choose(page, QStringLiteral("Inbox"));
    timer.restart();
    const int signedRows = SearchIndex::catchUp(c);
    std::printf("search index: %d messages signed in %.1f s (once, before the first search)\n", signedRows,
                msSince(timer) / 1000);
    for (const QString &word : {QStringLiteral("ξεχωριστό"), QStringLiteral("qwxzv")}) {
        page.EditButton1->setText(word);
        PaintWatch painted(page.VirtualStringTree1->viewport(), [] { return true; });
        timer.restart();
        page.EditButton1ButtonClick();
        page.VirtualStringTree1->viewport()->update();
        if (!painted.wait(60000))
            return 1;
        const double searched = msSince(timer);
        const int found = page.messages->rowCount();
        timer.restart();
        const int compared = int(queryRows(c, everyRowSearch(), {{"F", "Inbox"}, {"P", word.toUpper()}}).size());
        const double statement = msSince(timer);
        std::printf("search for \"%s\": %d found (the comparison over every row: %d)\n", qPrintable(word), found,
                    compared);
        report("search over 100,000 messages, button to first screen painted", searched,
               "the first screen by the comparison over every row", statement, SearchTargetMs, &ok);
        page.EditButton1ButtonClick(); // clears it
    }
    std::printf("peak RSS %lld MiB\n", peakResidentKiB() / 1024);
    Form14 = nullptr;
    Form16 = nullptr;
    return ok ? 0 : 1;
}
