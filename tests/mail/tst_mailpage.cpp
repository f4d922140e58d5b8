// The e-mail page offscreen over a real database file, with a fake main window: the folder tree (its build, the
// node of a name, the counts, the menu), the folder commands through their dialogs, the move of messages, the list
// read a page at a time in the header's order, and how a focus change is shown and marked read. The browser is not
// loaded here (tst_messageview shows pages in the real one): the preview is checked by the page it was asked for.

#include "mail/delfldrdlg.h"
#include "mail/foldertree.h"
#include "mail/mailfolders.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "mail/messageview.h"
#include "mail/movetofolder.h"
#include "mail/previewfiles.h"

#include "data/maindata.h"
#include "fakemainwindow.h"
#include "mailpagefixture.h"
#include "mailsamples.h"
#include "platform/prompts.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

using MailSamples::addFolder;
using MailSamples::addMessage;
using MailSamples::folderOf;

namespace {

// Runs `answer` on the modal dialog once it is open.
void whenModal(std::function<void(QWidget *)> answer) {
    // The timer has no parent and deletes itself once it has answered. whenModal must be called
    // before the call that opens the dialog, because that call blocks in the dialog's own event
    // loop. The timer's 10 ms polls run inside that loop. If no modal dialog ever opens, the timer
    // keeps polling.
    auto *poll = new QTimer;
    // The timer is stopped before `answer` runs. Clicking a button inside `answer` can open a
    // prompt or run a nested loop, and a still-running timer would then answer that second modal
    // widget as well.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start(10);
}

// The tree as "parent/child" paths of folder names, in display order.
QStringList paths(QTreeWidget *tree) {
    // QTreeWidgetItemIterator walks the tree depth-first in display order. Each node's path is
    // rebuilt by climbing its parents, so a Tasks node under work under Inbox gives "Local
    // folders/Inbox/work/Tasks". FolderTree::nameOf is used rather than text(0) because a node's
    // text can carry an unread count, such as "Inbox (2)".
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QStringList path;
        for (QTreeWidgetItem *node = *it; node; node = node->parent())
            path.prepend(FolderTree::nameOf(node));
        out << path.join('/');
    }
    return out;
}

// A null node gives an empty string, which findFolderNode's data uses to mean that no node was
// found.
QString pathOf(const QTreeWidgetItem *node) {
    QStringList path;
    for (; node; node = node->parent())
        path.prepend(FolderTree::nameOf(node));
    return path.join('/');
}

// These are the seven folders every fixture's database starts with; refusedNameKeepsTheDialogOpen
// counts exactly 7 MAILFOLDERS rows. They are listed in display order, because that test compares
// the whole tree against this list.
const QStringList fixedPaths{"Local folders",      "Local folders/Inbox", "Local folders/Sent",
                             "Local folders/Drafts", "Local folders/Spam", "Local folders/Trash",
                             "Local folders/Outgoing"};

} // namespace

// Each slot builds its own Fixture over a fresh database, sets up rows in the fixture's callback,
// and drives the page through its slots, timers, mouse and keys. Prompts::Script, where used,
// records the prompts the code shows and can script their answers.
class TestMailPage : public QObject {
    Q_OBJECT

    struct Fixture : MailPageFixture {
        using MailPageFixture::MailPageFixture;
        // Row indexes use the Subject column. Its cell centre is where click() presses, so a click
        // always lands on a real cell of that row.
        QModelIndex index(int row) const { return page.messages->index(row, MessageQuery::Subject); }
        QPoint at(int row) const { return page.VirtualStringTree1->visualRect(index(row)).center(); }
        void click(int row, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {}) {
            QTest::mouseClick(page.VirtualStringTree1->viewport(), button, keys, at(row));
        }
        // Label36 holds the key of the message shown in the preview, as previewOfAnHtmlMessage
        // checks. keyAt turns a row's MsgKey into the same text so the two can be compared.
        QString shownKey() const { return page.Label36->text(); }
        QString keyAt(int row) const { return QString::number(page.messages->entry(row).MsgKey); }
    };

private slots:
    void initTestCase() {
        // The pages are checked by what was asked for; no browser engine in this offscreen test.
        qputenv("MELVARO_PLUGIN_DIR", "/nonexistent");
    }

    // ---- the tree ----

    void treeBuild_data() {
        // Parent names are matched ignoring ASCII case: "INBOX" finds Inbox and "WORK" finds the
        // new work folder, so Tasks nests two levels down.
        QTest::addColumn<QList<QStringList>>("rows"); // name, parent; stored after the fixed folders
        QTest::addColumn<QStringList>("expected");    // paths after the fixed folders' own
        QTest::newRow("a-to-z-folded") << QList<QStringList>{{"work", "INBOX"}, {"Tasks", "WORK"}}
                                       << QStringList{"Local folders/Inbox/work", "Local folders/Inbox/work/Tasks"};
        // Greek letters are not case-folded. "ΕΡΓΑΣΙΑ" does not find Εργασία, so Έργα is left with
        // no parent and shows at top level as the bare path "Έργα". Σχέδια names its parent
        // exactly and nests under it.
        QTest::newRow("greek-exact")
            << QList<QStringList>{{"Εργασία", "Inbox"}, {"Έργα", "ΕΡΓΑΣΙΑ"}, {"Σχέδια", "Εργασία"}}
            << QStringList{"Έργα", "Local folders/Inbox/Εργασία", "Local folders/Inbox/Εργασία/Σχέδια"};
        // A parent that does not exist puts the folder at top level, and a child of that orphan
        // still nests under it.
        QTest::newRow("parent-missing-goes-top-level")
            << QList<QStringList>{{"Orphan", "Gone"}, {"Child", "Orphan"}} << QStringList{"Orphan", "Orphan/Child"};
    }
    void treeBuild() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, expected);
        Fixture f([&](const QString &c) {
            for (const QStringList &r : rows)
                addFolder(c, r[0], r[1]);
        });
        // removeOne both asserts that each fixed path is present and strips it. The rest is sorted
        // on both sides because only the set of paths is compared here, not their order.
        QStringList tree = paths(f.page.TreeView1);
        for (const QString &fixed : fixedPaths)
            QVERIFY(tree.removeOne(fixed));
        tree.sort();
        expected.sort();
        QCOMPARE(tree, expected);
        // After the build, Inbox is the current node.
        QCOMPARE(f.page.TreeView1->currentItem(), f.node("Inbox"));
    }

    void findFolderNode_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // path, empty for none
        // Lookup ignores ASCII case, so "LOCAL FOLDERS" finds the root.
        QTest::newRow("root") << "LOCAL FOLDERS" << "Local folders";
        QTest::newRow("ascii-case") << "trash" << "Local folders/Trash";
        QTest::newRow("first-in-display-order") << "notes" << "Local folders/Inbox/Notes";
        // An upper-case Greek name does not match Σημειώσεις, so non-ASCII case differences give
        // no match.
        QTest::newRow("greek-case-differs") << "ΣΗΜΕΙΏΣΕΙΣ" << "";
        QTest::newRow("count-is-no-part-of-the-name") << "Inbox (2)" << "";
        QTest::newRow("unknown") << "Nowhere" << "";
    }
    void findFolderNode() {
        QFETCH(QString, name);
        QFETCH(QString, found);
        Fixture f([](const QString &c) {
            addFolder(c, "Notes", "Inbox");
            addFolder(c, "Σημειώσεις", "Inbox");
            addMessage(c, {.folder = "Inbox"});
            addMessage(c, {.folder = "Inbox"});
        });
        // Counts are refreshed first so the Inbox node's text really reads "Inbox (2)". A lookup
        // of "Inbox (2)" then shows that the search compares bare names, not the shown text.
        f.page.RefreshFolderUnreadCounts();
        QCOMPARE(f.node("Inbox")->text(0), QStringLiteral("Inbox (2)"));
        QCOMPARE(pathOf(FolderTree::findNode(f.page.TreeView1, name)), found);
    }

    void countsFollowTheReadState() {
        Fixture f([&](const QString &c) {
            addFolder(c, "Work", "Inbox");
            for (int i = 0; i < 3; ++i)
                addMessage(c, {.folder = "Work"});
            // A message filed in the root folder itself is counted on the root node.
            addMessage(c, {.folder = "Local folders"});
        });
        f.page.RefreshFolderUnreadCounts();
        QCOMPARE(f.node("Work")->text(0), QStringLiteral("Work (3)"));
        QCOMPARE(f.page.TreeView1->topLevelItem(0)->text(0), QStringLiteral("Local folders (1)"));
        // ISREAD is stored as the text '1'. Once all three Work messages are read, the node drops
        // its suffix entirely rather than showing "(0)".
        Db::exec(f.c(), "UPDATE EMAILS SET ISREAD = '1' WHERE FOLDER = 'Work'");
        f.page.RefreshFolderUnreadCounts();
        QCOMPARE(f.node("Work")->text(0), QStringLiteral("Work"));
    }

    // From the rows: rename (MenuItem38) and delete (MenuItem36) are enabled only for user
    // folders, including one under Trash. Empty Trash (MenuItem37) is visible only on Trash
    // itself. Create (MenuItem35) is always enabled.
    void menuFollowsTheChosenFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("emptyTrash");
        QTest::newRow("root") << "Local folders" << false << false;
        QTest::newRow("inbox") << "Inbox" << false << false;
        QTest::newRow("trash") << "Trash" << false << true;
        QTest::newRow("user-folder") << "Work" << true << false;
        QTest::newRow("user-folder-under-trash") << "Old" << true << false;
    }
    void menuFollowsTheChosenFolder() {
        QFETCH(QString, folder);
        QFETCH(bool, own);
        QFETCH(bool, emptyTrash);
        Fixture f([](const QString &c) {
            addFolder(c, "Work", "Inbox");
            addFolder(c, "Old", "Trash");
        });
        f.choose(folder);
        f.page.prepareFolderMenu();
        QCOMPARE(f.page.MenuItem38->isEnabled(), own);
        QCOMPARE(f.page.MenuItem36->isEnabled(), own);
        QCOMPARE(f.page.MenuItem37->isVisible(), emptyTrash);
        QVERIFY(f.page.MenuItem35->isEnabled());
    }

    void emptyTrashWaitsForRunningDeletions() {
        Fixture f([](const QString &c) { addMessage(c, {.folder = "Trash"}); });
        f.choose("Trash");
        Prompts::Script prompts;
        // While the fake main window reports a running deletion, aboutToShow relabels the item.
        // Triggering it then asks nothing and sends no StartEmptyTrash request.
        f.main.deletionThreadRuns = true;
        emit f.page.PopupMenu8->aboutToShow();
        QCOMPARE(f.page.MenuItem37->text(), QStringLiteral("Empty Trash (messages deleting in progress, please wait...)"));
        f.page.MenuItem37->trigger();
        QVERIFY(prompts.asked().isEmpty());
        QVERIFY(!f.main.requests.contains("StartEmptyTrash"));

        f.main.deletionThreadRuns = false;
        emit f.page.PopupMenu8->aboutToShow();
        QCOMPARE(f.page.MenuItem37->text(), QStringLiteral("Empty Trash"));
        // The answer is queued before the trigger, so the one Question prompt is answered yes and
        // the request goes to the main window.
        prompts.answer(true);
        f.page.MenuItem37->trigger();
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked()[0].kind, Prompts::Kind::Question);
        QVERIFY(f.main.requests.contains("StartEmptyTrash"));
    }

    // ---- the folder commands ----

    void createUnderAParentThatShowsACount() {
        // The Inbox holds one unread message, so its node reads "Inbox (1)". The dialog still
        // offers the bare name "Inbox", and the stored PARENTFLDR is that bare name.
        Fixture f([](const QString &c) { addMessage(c, {.folder = "Inbox"}); });
        f.page.RefreshFolderUnreadCounts();
        whenModal([&](QWidget *dialog) {
            QCOMPARE(dialog, &f.form14);
            QVERIFY(f.form14.Edit1->isVisible());
            QCOMPARE(f.form14.windowTitle(), QStringLiteral("Create new folder"));
            QCOMPARE(f.form14.chosenFolder(), QStringLiteral("Inbox"));
            // The padded "  Work " is trimmed, giving a folder named Work.
            f.form14.Edit1->setText("  Work ");
            f.form14.BitBtn1->click();
        });
        f.page.MenuItem35Click();
        QCOMPARE(pathOf(f.node("Work")), QStringLiteral("Local folders/Inbox/Work"));
        QCOMPARE(Db::scalar(f.c(), "SELECT PARENTFLDR FROM MAILFOLDERS WHERE FLDRNAME = 'Work'").toString(),
                 QStringLiteral("Inbox"));
    }

    // Both names are refused and the dialog stays open after each. "spam" matches the fixed Spam
    // folder and fails with InUse. "Bills (2024)" fails with HoldsCount. BitBtn2 then closes the
    // dialog, leaving the 7 fixed rows and an unchanged tree.
    void refusedNameKeepsTheDialogOpen() {
        Fixture f;
        Prompts::Script prompts;
        whenModal([&](QWidget *) {
            f.form14.Edit1->setText("spam");
            f.form14.BitBtn1->click();
            QVERIFY(f.form14.isVisible());
            f.form14.Edit1->setText("Bills (2024)");
            f.form14.BitBtn1->click();
            QVERIFY(f.form14.isVisible());
            f.form14.BitBtn2->click();
        });
        f.page.MenuItem35Click();
        QCOMPARE(prompts.texts(), (QStringList{MailFolders::faultText(MailFolders::NameFault::InUse),
                                               MailFolders::faultText(MailFolders::NameFault::HoldsCount)}));
        QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM MAILFOLDERS").toInt(), 7);
        QCOMPARE(paths(f.page.TreeView1), fixedPaths);
    }

    // The rename box must offer "Work", not the shown text "Work (1)".
    void renameOffersTheBareName() {
        qint64 unread = 0;
        Fixture f([&](const QString &c) {
            addFolder(c, "Work", "Inbox");
            addFolder(c, "Projects", "Work");
            unread = addMessage(c, {.folder = "Work"});
        });
        f.page.RefreshFolderUnreadCounts();
        f.choose("Work");
        QCOMPARE(f.page.TreeView1->currentItem()->text(0), QStringLiteral("Work (1)"));

        whenModal([](QWidget *dialog) {
            auto *box = qobject_cast<QInputDialog *>(dialog);
            QCOMPARE(box->textValue(), QStringLiteral("Work"));
            // Rejecting the box leaves the node's name as it was.
            box->reject();
        });
        f.page.MenuItem38Click();
        QCOMPARE(FolderTree::nameOf(f.page.TreeView1->currentItem()), QStringLiteral("Work"));

        whenModal([](QWidget *dialog) {
            auto *box = qobject_cast<QInputDialog *>(dialog);
            box->setTextValue("Job");
            box->accept();
        });
        f.page.MenuItem38Click();
        // The renamed node keeps its unread count. The message's FOLDER follows the new name, and
        // so does the sub-folder's PARENTFLDR.
        QCOMPARE(f.page.TreeView1->currentItem()->text(0), QStringLiteral("Job (1)"));
        QCOMPARE(folderOf(f.c(), unread).toString(), QStringLiteral("Job"));
        // The list goes on with the renamed folder; its sub-folder hangs under the new name.
        f.page.ReloadMessageList();
        QCOMPARE(f.listed(), QList<qint64>{unread});
        QCOMPARE(Db::scalar(f.c(), "SELECT PARENTFLDR FROM MAILFOLDERS WHERE FLDRNAME = 'Projects'").toString(),
                 QStringLiteral("Job"));
    }

    void moveFolderToTrashTakesItsSubtree() {
        qint64 inProjects = 0;
        Fixture f([&](const QString &c) {
            addFolder(c, "Work", "Inbox");
            addFolder(c, "Projects", "Work");
            inProjects = addMessage(c, {.folder = "Projects"});
        });
        f.choose("Projects");
        // Projects is listed once first, to show its message before the move and again after it,
        // in its new place.
        QCOMPARE(f.listed(), QList<qint64>{inProjects});
        f.choose("Work");
        whenModal([&](QWidget *) {
            // The first choice is checked by default, and accepting it moves the folder into
            // Trash.
            QVERIFY(f.form16.RadioButton1->isVisible());
            QVERIFY(f.form16.RadioButton1->isChecked());
            f.form16.BitBtn1->click();
        });
        f.page.MenuItem36Click();

        // The whole subtree moves and keeps its shape: Projects stays under Work, which now sits
        // under Trash.
        QCOMPARE(pathOf(f.node("Projects")), QStringLiteral("Local folders/Trash/Work/Projects"));
        // The Inbox is chosen and listed, not what the dialog left behind.
        QCOMPARE(f.page.TreeView1->currentItem(), f.node("Inbox"));
        QCOMPARE(f.page.messages->selection().folder, QStringLiteral("Inbox"));
        // The Inbox holds no messages in this fixture, so the list is empty. The moved message is
        // still listed once Projects is chosen.
        QCOMPARE(f.listed(), QList<qint64>());
        f.choose("Projects");
        QCOMPARE(f.listed(), QList<qint64>{inProjects});
    }

    void permanentDeleteInsideTheTrash() {
        qint64 kept = 0;
        QList<qint64> gone;
        Fixture f([&](const QString &c) {
            addFolder(c, "Old", "Trash");
            addFolder(c, "Older", "Old");
            gone << addMessage(c, {.folder = "Old"}) << addMessage(c, {.folder = "Older"});
            MailTables::insertAttachment(c, gone[1], "a.pdf", "pdf", false);
            kept = addMessage(c, {.folder = "Inbox"});
            MailTables::insertAttachment(c, kept, "b.pdf", "pdf", false);
        });
        // Without the choices the dialog shrinks to the question.
        f.form16.prepare(false);
        const int withChoices = f.form16.sizeHint().height();
        f.form16.prepare(true);
        QVERIFY(f.form16.sizeHint().height() < withChoices);

        f.choose("Old");
        whenModal([&](QWidget *) {
            // Old lies under Trash, so the dialog opens without its radio buttons.
            QVERIFY(!f.form16.RadioButton1->isVisible());
            QVERIFY(!f.form16.RadioButton2->isVisible());
            f.form16.BitBtn1->click();
        });
        f.page.MenuItem36Click();

        // Both the folder and its sub-folder go, from the tree and from MAILFOLDERS, which is back
        // to 7 rows. Their messages are gone (folderOf gives null), and so is the attachment of
        // the message in Older. Only the Inbox message's attachment remains, and the Inbox message
        // is what the list shows afterwards.
        QVERIFY(!f.node("Old"));
        QVERIFY(!f.node("Older"));
        QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM MAILFOLDERS").toInt(), 7);
        for (qint64 key : gone)
            QVERIFY(folderOf(f.c(), key).isNull());
        QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM ATTACHMENTS").toInt(), 1);
        QCOMPARE(f.listed(), QList<qint64>{kept});
    }

    void failedDeleteLeavesTreeAndList() {
        Fixture f([](const QString &c) {
            addFolder(c, "Work", "Inbox");
            addFolder(c, "Sub", "Work");
            // The sample database is set to fail on any change that touches the folder name Sub,
            // so the delete of Work's subtree fails part-way.
            MailSamples::failOnFolderName(c, "Sub");
        });
        f.choose("Work");
        Prompts::Script prompts;
        whenModal([&](QWidget *) {
            // The second choice is taken instead of the default.
            f.form16.RadioButton2->setChecked(true);
            f.form16.BitBtn1->click();
        });
        f.page.MenuItem36Click();
        // The failure gives exactly one Error prompt. Sub stays where it was and Work stays
        // current.
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked()[0].kind, Prompts::Kind::Error);
        QCOMPARE(pathOf(f.node("Sub")), QStringLiteral("Local folders/Inbox/Work/Sub"));
        QCOMPARE(f.page.TreeView1->currentItem(), f.node("Work"));
    }

    // ---- moving messages ----

    void moveSelectedMessages_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QList<int>>("left");  // rows of the five that stay
        QTest::addColumn<int>("focusedAfter"); // row of the five focused afterwards
        // With rows 1 to 3 selected and focus on 3, rows 0 and 4 stay, and focus passes to row 4's
        // message, the one after the focused row.
        QTest::newRow("middle-three") << QList<int>{1, 2, 3} << 3 << QList<int>{0, 4} << 4;
        // With the last two rows moved, nothing follows the focused row, so focus falls back to
        // row 2's message, the last one left.
        QTest::newRow("the-last-two") << QList<int>{3, 4} << 4 << QList<int>{0, 1, 2} << 2;
        // From these rows: with focus on row 0 outside the selected rows 1 and 2, only row 0's
        // message moves. Rows 1 to 4 stay, and focus ends on row 4's message.
        QTest::newRow("focus-outside-the-selection") << QList<int>{1, 2} << 0 << QList<int>{1, 2, 3, 4} << 4;
    }
    void moveSelectedMessages() {
        QFETCH(QList<int>, selected);
        QFETCH(int, focused);
        QFETCH(QList<int>, left);
        QFETCH(int, focusedAfter);
        QList<qint64> keys;
        Fixture f([&](const QString &c) {
            addFolder(c, "Work", "Inbox");
            // Each message is a minute older than the one before it. With the list newest first,
            // row i holds keys[i]; for example keys[2] is dated 08:58.
            for (int i = 0; i < 5; ++i) // newest first in the list: row i holds keys[i]
                keys << addMessage(c, {.uidl = QString::number(i), .date = QDateTime(QDate(2024, 3, 1), QTime(9, 0))
                                                                              .addSecs(-60 * i)});
        });
        QCOMPARE(f.listed(), keys);
        QItemSelectionModel *selection = f.page.VirtualStringTree1->selectionModel();
        selection->clearSelection();
        for (int row : selected)
            selection->select(f.index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the focus without changing the selection made above.
        selection->setCurrentIndex(f.index(focused), QItemSelectionModel::NoUpdate);

        whenModal([&](QWidget *) {
            // The create dialog is reused to pick the target folder, and its name field is hidden
            // in this mode.
            QVERIFY(!f.form14.Edit1->isVisible());
            f.form14.TreeView1->setCurrentItem(FolderTree::findNode(f.form14.TreeView1, "Work"));
            f.form14.BitBtn1->click();
        });
        f.page.MenuItem31Click();

        QList<qint64> expected;
        for (int row : left)
            expected << keys[row];
        QCOMPARE(f.listed(), expected);
        QCOMPARE(f.page.messages->entry(f.page.focusedRow()).MsgKey, keys[focusedAfter]);
        // Each message ends in Work unless its row stays, in which case it is still in the Inbox
        // where the fixture put it.
        for (qint64 key : keys)
            QCOMPARE(folderOf(f.c(), key).toString(), QString(expected.contains(key) ? "Inbox" : "Work"));
    }

    void movesThatChangeNothing() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) {
            keys << addMessage(c, {.uidl = "UID 1"}) << addMessage(c, {});
            addFolder(c, "Work", "Inbox");
        });
        Prompts::Script prompts;
        const auto moveTo = [&](const QString &folder) {
            whenModal([&, folder](QWidget *) {
                f.form14.TreeView1->setCurrentItem(FolderTree::findNode(f.form14.TreeView1, folder));
                f.form14.BitBtn1->click();
            });
            f.page.MenuItem31Click();
        };
        f.page.VirtualStringTree1->selectAll();
        // Moving to the folder the messages are already in asks nothing and keeps both listed.
        moveTo("Inbox"); // the folder they are in
        QCOMPARE(f.listed().size(), 2);
        // One message has a UIDL, that is, it was received. A move to Outgoing is then refused
        // with a single Warning, and neither message moves.
        moveTo("Outgoing"); // one of them was received
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked()[0].kind, Prompts::Kind::Warning);
        QCOMPARE(f.listed().size(), 2);
        for (qint64 key : keys)
            QCOMPARE(folderOf(f.c(), key).toString(), QStringLiteral("Inbox"));

        // A failing move shows the database's message and lists what is really there.
        Db::exec(f.c(), "ALTER TABLE EMAILS ADD CONSTRAINT NO_WORK CHECK (FOLDER IS NULL OR FOLDER <> 'Work')");
        f.page.VirtualStringTree1->selectAll();
        moveTo("Work");
        // The rejected move gives an Error prompt. Afterwards the list is reread, and both
        // messages are still there.
        QCOMPARE(prompts.asked().size(), 2);
        QCOMPARE(prompts.asked()[1].kind, Prompts::Kind::Error);
        QCOMPARE(f.listed().size(), 2);
    }

    void movingTheLastMessageEmptiesThePreview() {
        Fixture f([](const QString &c) {
            addMessage(c, {.subject = "only one"});
            addFolder(c, "Work", "Inbox");
        });
        QCOMPARE(f.page.Label26->text(), QStringLiteral("only one"));
        whenModal([&](QWidget *) {
            f.form14.TreeView1->setCurrentItem(FolderTree::findNode(f.form14.TreeView1, "Work"));
            f.form14.BitBtn1->click();
        });
        f.page.MenuItem31Click();
        // Once the last row leaves the list, the subject and sender labels are cleared and the
        // browser is asked for about:blank.
        QCOMPARE(f.page.messages->rowCount(), 0);
        QCOMPARE(f.page.Label26->text(), QString());
        QCOMPARE(f.page.Label2->text(), QString());
        QCOMPARE(f.page.GeckoBrowser1->shownPage(), QStringLiteral("about:blank"));
    }

    // ---- the list ----

    void headerClickTogglesTheDirection() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) {
            // Dates: keys[0] is 2 January, keys[1] is 1 January, keys[2] is 3 January. The senders
            // are zed, amy and bob.
            keys << addMessage(c, {.subject = "b", .sender = "zed", .date = QDateTime(QDate(2024, 1, 2), QTime(8, 0))})
                 << addMessage(c, {.subject = "a", .sender = "amy", .date = QDateTime(QDate(2024, 1, 1), QTime(8, 0))})
                 << addMessage(c, {.subject = "c", .sender = "bob", .date = QDateTime(QDate(2024, 1, 3), QTime(8, 0))});
        });
        QCOMPARE(f.listed(), (QList<qint64>{keys[2], keys[0], keys[1]})); // newest first
        QHeaderView *header = f.page.VirtualStringTree1->header();
        const auto clickHeader = [&](int column) {
            // The click lands 5 px inside the start of the section, so it hits the intended
            // column.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        clickHeader(MessageQuery::DateTime);
        // Clicking Date turns the default newest-first order around, giving oldest first: keys 1,
        // 0, 2.
        QCOMPARE(f.listed(), (QList<qint64>{keys[1], keys[0], keys[2]}));
        clickHeader(MessageQuery::From); // another column: the direction turns all the same
        // Switching to From also turns the direction, from ascending to descending: zed, bob, amy,
        // that is keys 0, 2, 1.
        QCOMPARE(f.listed(), (QList<qint64>{keys[0], keys[2], keys[1]}));
        clickHeader(MessageQuery::From);
        // A second click on From gives ascending order: amy, bob, zed.
        QCOMPARE(f.listed(), (QList<qint64>{keys[1], keys[2], keys[0]}));
        // Choosing a folder keeps the header's order.
        f.choose("Inbox");
        QCOMPARE(f.listed(), (QList<qint64>{keys[1], keys[2], keys[0]}));
        QCOMPARE(header->sortIndicatorSection(), int(MessageQuery::From));
    }

    void largeFolderIsReadAPageAtATime() {
        Fixture f([](const QString &c) {
            // The inserts run in one transaction before the page loads, so the first read sees all
            // of them. For example, with a PageSize of 100 there would be 310 messages.
            Transaction t(c);
            for (int i = 0; i < 3 * MessageListModel::PageSize + 10; ++i)
                addMessage(c, {.subject = QString::number(i)});
            t.commit();
        });
        // Only the first page is read at the start.
        QCOMPARE(f.page.messages->rowCount(), MessageListModel::PageSize);
        QScrollBar *bar = f.page.VirtualStringTree1->verticalScrollBar();
        // Scrolling to the bottom reads exactly one more page. The 50 ms wait then shows that no
        // further page follows without more scrolling.
        bar->setValue(bar->maximum());
        QTRY_COMPARE(f.page.messages->rowCount(), 2 * MessageListModel::PageSize);
        QTest::qWait(50);
        QCOMPARE(f.page.messages->rowCount(), 2 * MessageListModel::PageSize);
        // Next at the last entry read goes on into the next page.
        f.page.VirtualStringTree1->setCurrentIndex(f.index(2 * MessageListModel::PageSize - 1));
        f.page.SpeedButton6Click();
        QCOMPARE(f.page.focusedRow(), 2 * MessageListModel::PageSize);
    }

    void entriesShowTheirFields() {
        Fixture f([](const QString &c) {
            // A size of 12.7 shows as "12 KB": the fraction is dropped, not rounded.
            const qint64 key = addMessage(c, {.read = true, .priority = "MP_high", .size = 12.7});
            MailTables::insertAttachment(c, key, "a.pdf", "pdf", false);
            addMessage(c, {.date = QDateTime(QDate(2024, 2, 1), QTime(9, 0)), .priority = "MP_low"});
        });
        MessageListModel *m = f.page.messages;
        QCOMPARE(m->index(0, MessageQuery::Size).data().toString(), QStringLiteral("12 KB"));
        // The read message's sender is in a normal font; the unread one's is bold.
        QVERIFY(!m->index(0, MessageQuery::From).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(m->index(1, MessageQuery::From).data(Qt::FontRole).value<QFont>().bold());
        // Icons are compared by cache key with the model's own images. This shows that high and
        // low priority get different images.
        QCOMPARE(m->index(0, MessageQuery::Priority).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 m->image(MessageQuery::HighPriorityImage).cacheKey());
        QCOMPARE(m->index(1, MessageQuery::Priority).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 m->image(MessageQuery::LowPriorityImage).cacheKey());
        QCOMPARE(m->index(0, MessageQuery::Files).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 m->image(MessageQuery::AttachmentImage).cacheKey());
        // Only the message with an attachment gets the attachment icon. The priority column shows
        // an icon but no text.
        QVERIFY(m->index(1, MessageQuery::Files).data(Qt::DecorationRole).isNull());
        QVERIFY(m->index(0, MessageQuery::Priority).data().toString().isEmpty());
    }

    // ---- showing the focused message ----

    void keyboardShowsAfterTheDelayAndMarksReadLater() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) {
            for (int i = 0; i < 3; ++i)
                keys << addMessage(c, {.subject = QString::number(i),
                                       .date = QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(-60 * i)});
        });
        QCOMPARE(f.shownKey(), f.keyAt(0));
        // Timer1 is stopped so the message shown at the start is not marked read during the test.
        // Judging by the checks below, Timer1 is the timer that marks the shown message read.
        f.page.Timer1->stop();
        QTest::keyClick(f.page.VirtualStringTree1, Qt::Key_Down);
        // A key press does not show the message at once, only after a delay, so the preview still
        // shows row 0.
        QCOMPARE(f.shownKey(), f.keyAt(0)); // not yet: after the delay
        QTRY_COMPARE(f.shownKey(), f.keyAt(1));
        // Showing row 1 starts Timer1.
        QVERIFY(f.page.Timer1->isActive());
        // Moving on within the time leaves it unread.
        QTest::keyClick(f.page.VirtualStringTree1, Qt::Key_Down);
        QTRY_COMPARE(f.shownKey(), f.keyAt(2));
        QCOMPARE(f.page.messages->entry(1).IsRead, 0);
        QTRY_COMPARE(f.page.messages->entry(2).IsRead, 1);
        QCOMPARE(Db::scalar(f.c(), "SELECT ISREAD FROM EMAILS WHERE MSGAA = :K", {{"K", keys[2]}}).toString(),
                 QStringLiteral("1"));
        QCOMPARE(Db::scalar(f.c(), "SELECT ISREAD FROM EMAILS WHERE MSGAA = :K", {{"K", keys[1]}}).toString(),
                 QStringLiteral("0"));
    }

    void rightClickFocusesWithoutShowing() {
        Fixture f([](const QString &c) {
            for (int i = 0; i < 4; ++i)
                addMessage(c, {.subject = QString::number(i),
                               .date = QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(-60 * i)});
        });
        QCOMPARE(f.shownKey(), f.keyAt(0));
        f.page.Timer1->stop();
        // A right click moves focus to row 2 but neither shows it nor starts Timer1. The 80 ms
        // wait gives any delayed show time to happen.
        f.click(2, Qt::RightButton);
        QTest::qWait(80);
        QCOMPARE(f.page.focusedRow(), 2);
        QCOMPARE(f.shownKey(), f.keyAt(0));
        QVERIFY(!f.page.Timer1->isActive());
        // The next left click shows at once.
        f.click(2);
        QCOMPARE(f.shownKey(), f.keyAt(2));
        // After a right click, keyboard navigation shows again.
        f.click(0, Qt::RightButton);
        QTest::keyClick(f.page.VirtualStringTree1, Qt::Key_Down);
        QTRY_COMPARE(f.shownKey(), f.keyAt(1));
    }

    void leftClickShowsAtOnce() {
        Fixture f([](const QString &c) {
            addMessage(c, {.subject = "first"});
            addMessage(c, {.subject = "second", .date = QDateTime(QDate(2024, 2, 1), QTime(9, 0))});
        });
        f.click(1);
        QCOMPARE(f.page.Label26->text(), QStringLiteral("second"));
        // A left click shows at once and leaves Timer1Tag at 0.
        QCOMPARE(f.page.Timer1Tag, 0);
    }

    void previousAndNext() {
        Fixture f([](const QString &c) {
            for (int i = 0; i < 3; ++i)
                addMessage(c, {.subject = QString::number(i),
                               .date = QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(-60 * i)});
        });
        // Previous on the first row, and Next on the last, leave the focus where it is.
        f.page.SpeedButton5Click(); // at the first entry already
        QCOMPARE(f.page.focusedRow(), 0);
        f.page.SpeedButton6Click();
        QCOMPARE(f.page.focusedRow(), 1);
        // Next shows the message at once, without the keyboard delay, and leaves exactly one row
        // selected.
        QCOMPARE(f.shownKey(), f.keyAt(1)); // at once
        QCOMPARE(f.page.VirtualStringTree1->selectionModel()->selectedRows().size(), 1);
        f.page.SpeedButton6Click();
        f.page.SpeedButton6Click(); // at the last entry already
        QCOMPARE(f.page.focusedRow(), 2);
        f.page.SpeedButton5Click();
        QCOMPARE(f.shownKey(), f.keyAt(1));
    }

    void commandRefocusShowsNothing() {
        Fixture f([](const QString &c) {
            addMessage(c, {.subject = "first"});
            addMessage(c, {.subject = "second", .date = QDateTime(QDate(2024, 2, 1), QTime(9, 0))});
        });
        // focusWithoutShowing moves the focus but keeps the preview on row 0.
        f.page.focusWithoutShowing(1);
        QTest::qWait(80);
        QCOMPARE(f.page.focusedRow(), 1);
        QCOMPARE(f.shownKey(), f.keyAt(0));
        // The next change is shown again.
        QTest::keyClick(f.page.VirtualStringTree1, Qt::Key_Up);
        QTest::keyClick(f.page.VirtualStringTree1, Qt::Key_Down);
        QTRY_COMPARE(f.shownKey(), f.keyAt(1));
    }

    void reloadWithoutFocusShowsAndMarksNothing() {
        Fixture f([](const QString &c) {
            addMessage(c, {.subject = "first"});
            addMessage(c, {.subject = "second", .date = QDateTime(QDate(2024, 2, 1), QTime(9, 0))});
        });
        QVERIFY(f.page.Timer1->isActive());
        // Key down starts Timer3, which the delayed show of keyboard moves runs on, while Timer1
        // is also running for row 0.
        QTest::keyClick(f.page.VirtualStringTree1, Qt::Key_Down);
        QVERIFY(f.page.Timer3->isActive());
        // A reload with no row focused afterwards stops both: 300 ms later row 0 is still shown,
        // and no message is marked read.
        f.page.ReloadMessageList(); // as the receiving thread does; nobody focuses an entry
        QTest::qWait(300);
        QCOMPARE(f.shownKey(), f.keyAt(0));
        QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM EMAILS WHERE ISREAD = '1'").toInt(), 0);
    }

    // The three seconds count only while the message is seen: the program's start shows the newest Inbox
    // message into a page nobody looks at, which leaves it unread; a page hidden within the time (another page
    // chosen, the window hidden) leaves it unread too, and each time it is seen again the message gets its full
    // time.
    void markedReadOnlyWhileSeen() {
        qint64 key = 0;
        // Here the page starts hidden, as the later show() calls require. The other two arguments
        // are the fixture's own settings.
        Fixture f([&](const QString &c) { key = addMessage(c, {.subject = "newest"}); }, 20, 300, false);
        const auto isRead = [&] {
            return Db::scalar(f.c(), "SELECT ISREAD FROM EMAILS WHERE MSGAA = :K", {{"K", key}}).toString();
        };
        // The newest message is written into the preview even while the page is hidden, but Timer1
        // is not started.
        QTRY_COMPARE(f.shownKey(), QString::number(key)); // written into the preview all the same
        QVERIFY(!f.page.Timer1->isActive());
        // The pause gives any running mark-read timer time to fire. The unread result shows that
        // none ran.
        QTest::qWait(900);
        QCOMPARE(isRead(), QStringLiteral("0"));

        f.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.page));
        // Showing the page starts Timer1 and hiding it stops Timer1. Each new showing starts a
        // fresh count.
        QVERIFY(f.page.Timer1->isActive());
        f.page.hide();
        QVERIFY(!f.page.Timer1->isActive());
        QTest::qWait(900);
        QCOMPARE(isRead(), QStringLiteral("0"));

        f.page.show();
        QVERIFY(f.page.Timer1->isActive());
        QTRY_COMPARE(isRead(), QStringLiteral("1"));
        QCOMPARE(f.page.messages->entry(0).IsRead, 1);
        // Read now: seen again, nothing more to mark.
        f.page.hide();
        f.page.show();
        // A message that is already read starts no timer when the page is shown again.
        QVERIFY(!f.page.Timer1->isActive());
    }

    void previewOfAnHtmlMessage() {
        qint64 key = 0;
        Fixture f([&](const QString &c) {
            key = addMessage(c, {.sender = "Ann <ann@x.gr>",
                                 .html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                         "charset=windows-1253\"></head><body><img src=\"Logo.PNG\"></body></html>"});
            MailTables::insertAttachment(c, key, "Logo.PNG", "png", true);
            // Logo.PNG is stored inline (the last argument true), while report.pdf, 2500 bytes
            // long, is not.
            MailTables::insertAttachment(c, key, "report.pdf", QByteArray(2500, 'x'), false);
            addMessage(c, {.subject = "plain", .date = QDateTime(QDate(2024, 2, 1), QTime(9, 0)), .text = "hello\r\n"});
        });
        MailPage &p = f.page;
        QCOMPARE(p.Label2->text(), QStringLiteral("Ann <ann@x.gr>"));
        QCOMPARE(p.Label36->text(), QString::number(key));
        // The charset comes from the meta declaration, in upper case. The box shows the same
        // charset with its language.
        QCOMPARE(p.Label37->text(), QStringLiteral("WINDOWS-1253"));
        QCOMPARE(p.ComboBox1->currentText(), QStringLiteral("WINDOWS-1253 (Greek)"));
        QVERIFY(p.ComboBox1->isVisible());
        QCOMPARE(p.GeckoBrowser1->shownPage(), PreviewFiles::htmlPagePath());
        QVERIFY(p.ListView1->isVisible());
        QCOMPARE(p.ListView1->topLevelItemCount(), 1);
        // Only the attachment that is not inline is listed. Its 2500 bytes show as "-2 KB-".
        QCOMPARE(p.ListView1->topLevelItem(0)->text(0), QStringLiteral("report.pdf (-2 KB-)"));
        // The shown row is the main window's current EMAILS row, for the viewer and the editor's opener.
        p.ShowSelectedMessage();
        QCOMPARE(f.main.data().EMAILS.asInt("MSGAA"), key);

        // Another charset: the declaration changes, the image's name keeps its case.
        p.ComboBox1->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, since Qt sends that signal only for a user's
        // choice. The test emits it itself to reach the page's handler.
        emit p.ComboBox1->activated(1);
        QFile page(PreviewFiles::htmlPagePath());
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray bytes = page.readAll();
        // The page file is rewritten with the new charset in its meta declaration, and the image
        // reference keeps its original case.
        QVERIFY(bytes.contains("charset=ISO-8859-7\">"));
        QVERIFY(bytes.contains("src=\"Logo.PNG\""));
        QCOMPARE(p.Label37->text(), QStringLiteral("ISO-8859-7"));

        // A plain message: the box goes, the charset label stays.
        f.click(1);
        QCOMPARE(p.Label26->text(), QStringLiteral("plain"));
        QVERIFY(!p.ComboBox1->isVisible());
        // The charset label keeps the last value, while the box is hidden and the text page is
        // shown instead.
        QCOMPARE(p.Label37->text(), QStringLiteral("ISO-8859-7"));
        QCOMPARE(p.GeckoBrowser1->shownPage(), PreviewFiles::textPagePath());
        QVERIFY(!p.ListView1->isVisible());
    }

    void unwritableScratchKeepsThePreview() {
        Fixture f([](const QString &c) {
            addMessage(c, {.subject = "first", .html = "<p>1</p>"});
            addMessage(c, {.subject = "second", .date = QDateTime(QDate(2024, 2, 1), QTime(9, 0)), .html = "<p>2</p>"});
        });
        QCOMPARE(f.page.Label26->text(), QStringLiteral("first"));
        // A directory with a child now takes the name .htmlfile.htm.part in the scratch folder, so
        // writing the HTML page for the second message fails.
        QVERIFY(QDir().mkpath(PreviewFiles::scratchFolder() + "/.htmlfile.htm.part/x"));
        Prompts::Script prompts;
        f.click(1);
        // The failure gives one prompt that names the file. The preview keeps showing the first
        // message, both its subject and its key.
        QCOMPARE(prompts.asked().size(), 1);
        QVERIFY(prompts.asked()[0].text.contains("htmlfile.htm"));
        QCOMPARE(f.page.Label26->text(), QStringLiteral("first"));
        QCOMPARE(f.shownKey(), f.keyAt(0));
    }

};

// QTEST_MAIN creates the QApplication and runs every private slot in turn. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMailPage)
#include "tst_mailpage.moc"
