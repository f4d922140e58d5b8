// The e-mail page's commands offscreen over a real database file, with a fake main window: Delete (to the Trash,
// inside it, and a folder whose name merely holds the Trash's), the read state, the search field, reply and open
// through the editor's opener, the attached files' Open and Save, and the column choices.

#include "mail/foldertree.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "mail/messagelistview.h"
#include "mail/messageview.h"
#include "mail/previewfiles.h"

#include "app/localization.h"
#include "data/maindata.h"
#include "fakemainwindow.h"
#include "mail/accountstore.h"
#include "mail/delfldrdlg.h"
#include "mail/movetofolder.h"
#include "mailpagefixture.h"
#include "mailsamples.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "testdb.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using MailSamples::addFolder;
using MailSamples::addMessage;
using MailSamples::folderOf;

namespace {

// Gives 09:00 on 1 March 2024 minus i minutes, e.g. minute(3) is 08:57. A higher i is older, so
// with the list sorted newest first, the message made with minute(i) lands on row i.
QDateTime minute(int i) {
    return QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(-60 * i);
}

} // namespace

class TestMailCommands : public QObject {
    Q_OBJECT

    struct Fixture : MailPageFixture {
        // Runs the fill callback with the connection name to seed the database before the page is
        // built.
        explicit Fixture(const std::function<void(const QString &)> &fill = {}) : MailPageFixture(fill, 10, 100000) {}
        // Selects whole rows, then moves the current index with NoUpdate so focus changes without
        // touching the selection. Focus can therefore lie outside the selected rows.
        void select(const QList<int> &rows, int focused) {
            QItemSelectionModel *selection = page.VirtualStringTree1->selectionModel();
            selection->clearSelection();
            for (int row : rows)
                selection->select(page.messages->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selection->setCurrentIndex(page.messages->index(focused, 0), QItemSelectionModel::NoUpdate);
        }
        // Reads the MsgKey of the entry at the page's focused row, so the test compares keys
        // rather than row numbers.
        qint64 focusedKey() const { return page.messages->entry(page.focusedRow()).MsgKey; }
        // The field gets focus first because, as placeholderIsGreyText shows, focus empties the
        // placeholder text; Return then starts the search.
        void search(const QString &text) {
            page.EditButton1->setFocus();
            page.EditButton1->setText(text);
            QTest::keyClick(page.EditButton1, Qt::Key_Return);
        }
    };

private slots:
    // Set once before any slot, so every fixture's page reads the same plugin folder setting.
    void initTestCase() { qputenv("MELVARO_PLUGIN_DIR", "/nonexistent"); }

    // ---- delete ----

    void deleteMovesToTheTrash_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QList<int>>("left");
        QTest::addColumn<int>("focusedAfter");
        // With rows 1–3 selected and focus on 3, focus moves to row 4, the next survivor. With the
        // last two deleted there is no later row, so focus goes back to row 2. When focus is
        // outside the selection, only focused row 0 is deleted and the selection is ignored.
        QTest::newRow("middle-three") << "Inbox" << QList<int>{1, 2, 3} << 3 << QList<int>{0, 4} << 4;
        QTest::newRow("the-last-two") << "Inbox" << QList<int>{3, 4} << 4 << QList<int>{0, 1, 2} << 2;
        QTest::newRow("focus-outside-the-selection") << "Inbox" << QList<int>{1, 2} << 0 << QList<int>{1, 2, 3, 4} << 4;
        // A folder whose name holds the Trash's is an ordinary folder: its messages go to the Trash.
        QTest::newRow("trash-2019") << "Trash 2019" << QList<int>{0} << 0 << QList<int>{1, 2, 3, 4} << 1;
    }
    void deleteMovesToTheTrash() {
        QFETCH(QString, folder);
        QFETCH(QList<int>, selected);
        QFETCH(int, focused);
        QFETCH(QList<int>, left);
        QFETCH(int, focusedAfter);
        QList<qint64> keys;
        // Five messages dated minute(0) to minute(4), so keys[i] is also row i of the chosen
        // folder.
        Fixture f([&](const QString &c) {
            addFolder(c, "Trash 2019", "Local folders");
            for (int i = 0; i < 5; ++i)
                keys << addMessage(c, {.folder = folder, .uidl = QString::number(i), .date = minute(i)});
        });
        f.choose(folder);
        QCOMPARE(f.listed(), keys);
        f.select(selected, focused);
        f.page.SpeedButton9->click();
        QList<qint64> expected;
        for (int row : left)
            expected << keys[row];
        QCOMPARE(f.listed(), expected);
        QCOMPARE(f.focusedKey(), keys[focusedAfter]);
        for (qint64 key : keys) {
            // Deleted messages now sit in the Trash and the others stay. MSGID stays non-null for
            // all, showing a move keeps content, and no server deletion is queued.
            QCOMPARE(folderOf(f.c(), key).toString(), expected.contains(key) ? folder : QStringLiteral("Trash"));
            QVERIFY(!Db::scalar(f.c(), "SELECT MSGID FROM EMAILS WHERE MSGAA = :K", {{"K", key}}).isNull());
        }
        QVERIFY(f.main.queuedDeletions.isEmpty());
    }

    void deleteInsideTheTrashBlanksAndQueues() {
        qint64 account = 0;
        QList<qint64> keys;
        Fixture f([&](const QString &c) {
            account = AccountStore::create(c, "Home");
            // DEL_AFTER_TRASH_DEL set to '1' on the account is the setting under which deleting in
            // the Trash queues deletion on the server.
            Db::exec(c, "UPDATE MAIL_ACC_DET SET DEL_AFTER_TRASH_DEL = '1'");
            for (int i = 0; i < 3; ++i)
                keys << addMessage(c, {.folder = "Trash", .uidl = "u" + QString::number(i), .date = minute(i)});
            Db::exec(c, "UPDATE EMAILS SET ACC_AA = :A", {{"A", account}});
            // An attachment on the first message lets the test see that blanking removes attached
            // files too.
            MailTables::insertAttachment(c, keys[0], "a.pdf", "pdf", false);
        });
        f.choose("Trash");
        f.select({0, 1}, 1);
        QTest::keyClick(f.page.VirtualStringTree1, Qt::Key_Delete);
        QCOMPARE(f.listed(), QList<qint64>{keys[2]});
        // The queue starts with an ACCOUNT_NUMBER marker for the account's key, followed by the
        // UIDLs of the deleted rows, u0 and u1.
        QCOMPARE(f.main.queuedDeletions, (QStringList{QStringLiteral("ACCOUNT_NUMBER:%1").arg(account), "u0", "u1"}));
        QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM ATTACHMENTS").toInt(), 0);
        // The row is blanked, not removed: it keeps its folder, and only re-choosing the folder
        // shows it is no longer listed.
        QCOMPARE(folderOf(f.c(), keys[0]).toString(), QStringLiteral("Trash"));
        // Blanked rows are gone from the folder when it is chosen again.
        f.choose("Inbox");
        f.choose("Trash");
        QCOMPARE(f.listed(), QList<qint64>{keys[2]});
    }

    void deleteWithoutAFocusedMessage() {
        Fixture f;
        Prompts::Script prompts;
        f.page.MenuItem32->trigger();
        // With no focused message the command shows only the notice.
        QCOMPARE(prompts.texts(), QStringList{"Select the message(s) you want to delete."});
    }

    void deletingTheLastMessageEmptiesThePreview() {
        Fixture f([](const QString &c) { addMessage(c, {.subject = "only"}); });
        QCOMPARE(f.page.Label26->text(), QStringLiteral("only"));
        f.page.MenuItem32->trigger();
        QCOMPARE(f.page.messages->rowCount(), 0);
        // Deleting the sole message leaves the preview on about:blank and empties the subject
        // label.
        QCOMPARE(f.page.GeckoBrowser1->shownPage(), QStringLiteral("about:blank"));
        QCOMPARE(f.page.Label26->text(), QString());
    }

    // ---- the read state ----

    void readStateFollowsTheCaption_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << "en";
        QTest::newRow("greek") << "el";
        QTest::newRow("russian") << "ru";
    }
    // Each language checks that the caption is chosen when the menu is about to show: the _2 text
    // with two rows selected, the _1 text with one.
    void readStateFollowsTheCaption() {
        QFETCH(QString, language);
        QVERIFY(L10n::loadLanguage(language));
        const auto english = qScopeGuard([] { L10n::resetToEnglish(); });
        QList<qint64> keys;
        Fixture f([&](const QString &c) {
            for (int i = 0; i < 3; ++i)
                keys << addMessage(c, {.read = true, .date = minute(i)});
        });
        f.select({0, 2}, 2);
        emit f.page.PopupMenu7->aboutToShow();
        QCOMPARE(f.page.MenuItem33->text(), L10n::str(L10n::Key::pagecontrol1tabsheet4popupmenu7menuitem33_2));
        f.page.MenuItem33->trigger();
        const auto bold = [&](int row) {
            return f.page.messages->index(row, MessageQuery::From).data(Qt::FontRole).value<QFont>().bold();
        };
        QVERIFY(bold(0));
        QVERIFY(!bold(1));
        QVERIFY(bold(2));
        QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM EMAILS WHERE ISREAD = '0'").toInt(), 2);
        // One selected: the focused entry is the one that changes.
        f.select({1}, 0);
        emit f.page.PopupMenu7->aboutToShow();
        QCOMPARE(f.page.MenuItem33->text(), L10n::str(L10n::Key::pagecontrol1tabsheet4popupmenu7menuitem33_1));
        f.page.MenuItem33->trigger();
        QVERIFY(!bold(0));
        QVERIFY(!bold(1));

        Prompts::Script prompts;
        // Focus remains after clearing the selection, yet the command still gives the notice, so
        // it acts on the selection and not on focus alone.
        f.page.VirtualStringTree1->selectionModel()->clearSelection();
        f.page.MenuItem33->trigger();
        QCOMPARE(prompts.texts(), QStringList{"There are no selected messages"});
    }

    // ---- search ----

    void searchFindsTheTextAsItStands_data() {
        QTest::addColumn<QString>("folder"); // chosen
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // subjects, newest first
        // "αβγ" finds "ΑΒΓ δ", so case folding covers Greek. "50%" and "a_b" miss "500 off" and
        // "axb", so % and _ match only themselves. The HTML markup and recipients are searched,
        // one folder is searched unless the root is chosen, and blanked rows are left out even
        // from the root.
        QTest::newRow("greek-folds-case") << "Inbox"
                                          << "αβγ" << QStringList{"ΑΒΓ δ"};
        QTest::newRow("percent-is-a-character") << "Inbox"
                                                << "50%" << QStringList{"50% off"};
        QTest::newRow("underscore-is-a-character") << "Inbox"
                                                   << "a_b" << QStringList{"a_b"};
        QTest::newRow("in-the-html-markup") << "Inbox"
                                            << "<table" << QStringList{"markup"};
        QTest::newRow("in-the-recipients") << "Inbox"
                                           << "BOB@" << QStringList{"to bob"};
        QTest::newRow("one-folder-only") << "Inbox"
                                         << "elsewhere" << QStringList{};
        QTest::newRow("root-searches-every-folder") << "Local folders"
                                                    << "elsewhere" << QStringList{"elsewhere"};
        QTest::newRow("blanked-rows-left-out") << "Local folders"
                                               << "secret" << QStringList{};
        QTest::newRow("nothing") << "Inbox"
                                 << "zzz" << QStringList{};
    }
    void searchFindsTheTextAsItStands() {
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        Fixture f([](const QString &c) {
            addMessage(c, {.subject = "ΑΒΓ δ", .date = minute(0)});
            addMessage(c, {.subject = "50% off", .date = minute(1)});
            addMessage(c, {.subject = "500 off", .date = minute(2)});
            addMessage(c, {.subject = "a_b", .date = minute(3)});
            addMessage(c, {.subject = "axb", .date = minute(4)});
            addMessage(c, {.subject = "markup", .date = minute(5), .html = "<html><table></table></html>"});
            const qint64 to = addMessage(c, {.subject = "to bob", .date = minute(6)});
            // Recipients are set directly, lower case, so "BOB@" matches only when case is folded.
            Db::exec(c, "UPDATE EMAILS SET TO_RCVRS = 'bob@example.org' WHERE MSGAA = :K", {{"K", to}});
            addMessage(c, {.folder = "Sent", .subject = "elsewhere", .date = minute(7)});
            const qint64 blanked = addMessage(c, {.folder = "Trash", .subject = "x", .text = "secret"});
            // A NULL MSGID marks the row as blanked, which the search must skip.
            Db::exec(c, "UPDATE EMAILS SET MSGID = NULL WHERE MSGAA = :K", {{"K", blanked}});
        });
        f.choose(folder);
        QVERIFY(f.page.EditButton1->text().startsWith("Search in "));
        // The folder's own list is kept to compare with the list after the search is cleared.
        const QList<qint64> before = f.listed();
        f.search(text);
        QStringList subjects;
        for (int row = 0; row < f.page.messages->rowCount(); ++row)
            subjects << f.page.messages->entry(row).Subject;
        QCOMPARE(subjects, found);
        // While a search is active the tag is 1 and the button offers clearing; clearing sets the
        // tag back to 0.
        QCOMPARE(f.page.EditButton1Tag, 1);
        QCOMPARE(f.page.EditButton1Button->toolTip(), QStringLiteral("Clear search"));
        // Focus is checked only when something is found, since an empty list has no row 0.
        if (!found.isEmpty())
            QCOMPARE(f.page.focusedRow(), 0);
        // The button again clears the search: the folder's own list, the field empty.
        f.page.EditButton1Button->trigger();
        QCOMPARE(f.listed(), before);
        QCOMPARE(f.page.EditButton1Tag, 0);
        QCOMPARE(f.page.EditButton1->text(), QString());
    }

    void placeholderIsGreyText() {
        Fixture f;
        QCOMPARE(f.page.EditButton1->text(), QStringLiteral("Search in Inbox"));
        // The placeholder is drawn grey (180, 180, 180), and clicking the button then is no
        // search, so the tag stays 0.
        QCOMPARE(f.page.EditButton1->palette().color(QPalette::Text), QColor(180, 180, 180));
        // The placeholder is no search.
        f.page.EditButton1ButtonClick();
        QCOMPARE(f.page.EditButton1Tag, 0);
        f.page.EditButton1->setFocus();
        // Focus empties the field and turns the text black; losing focus brings back the
        // placeholder, which follows the chosen folder.
        QTRY_COMPARE(f.page.EditButton1->text(), QString());
        QCOMPARE(f.page.EditButton1->palette().color(QPalette::Text), QColor(Qt::black));
        f.page.VirtualStringTree1->setFocus();
        QTRY_COMPARE(f.page.EditButton1->text(), QStringLiteral("Search in Inbox"));
        f.choose("Sent");
        QCOMPARE(f.page.EditButton1->text(), QStringLiteral("Search in Sent"));
    }

    // ---- reply, forward, open ----

    void editorOpensOnTheFocusedMessage() {
        Fixture f([](const QString &c) {
            addMessage(c, {.subject = "first", .date = minute(0)});
            addMessage(c, {.subject = "second", .date = minute(1)});
            addMessage(c, {.folder = "Drafts", .subject = "draft"});
        });
        // Requests made while the fixture was built are cleared so only these commands are
        // counted.
        f.main.requests.clear();
        f.page.SpeedButton3->click();
        f.page.MenuItem29->trigger();
        f.page.SpeedButton7->click();
        QCOMPARE(f.main.requests,
                 (QStringList{"OpenMessageEditor 1 ", "OpenMessageEditor 2 ", "OpenMessageEditor 3 "}));
        f.choose("Drafts");
        f.main.requests.clear();
        f.page.MenuItem27->trigger();
        QCOMPARE(f.main.requests, QStringList{"OpenMessageEditor 4 "});
        // No message: nothing opens.
        f.choose("Spam");
        f.main.requests.clear();
        // In the empty Spam folder none of these five commands sends any request.
        for (QAction *command :
             {f.page.MenuItem27, f.page.MenuItem28, f.page.MenuItem29, f.page.MenuItem30, f.page.MenuItem46})
            command->trigger();
        QCOMPARE(f.main.requests, QStringList());
    }

    // ---- attached files ----

    void attachedFilesOpenAndSave() {
        qint64 key = 0;
        Fixture f([&](const QString &c) {
            key = addMessage(c, {.subject = "with files"});
            MailTables::insertAttachment(c, key, "report.pdf", "%PDF-1.4 report", false);
            MailTables::insertAttachment(c, key, "../../evil.pdf", "%PDF-1.4 evil", false);
            MailTables::insertAttachment(c, key, "run.sh", "#!/bin/sh\necho hi\n", false);
        });
        // QTRY waits until the list holds the message's three files before they are selected.
        QTRY_COMPARE(f.page.ListView1->topLevelItemCount(), 3);
        QStringList opened;
        Shell::setOpener([&](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        const QString tmp = PreviewFiles::attachmentsFolder() + "/tmp";
        Prompts::Script prompts;
        prompts.answer(false); // the script is not opened
        f.page.ListView1->selectAll();
        f.page.MenuItem39->trigger();
        QCOMPARE(opened.size(), 2);
        for (const QString &path : opened) {
            // Each opened file is written into the tmp folder under the attachments folder,
            // without execute bits and unreadable to group and others.
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(tmp).absoluteFilePath());
            QCOMPARE(QFileInfo(path).permissions() &
                         (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther),
                     QFile::Permissions());
        }
        // The first opened file is report.pdf with its stored content. One question is asked,
        // answered no, and run.sh is never written to tmp.
        QCOMPARE(QFileInfo(opened[0]).fileName(), QStringLiteral("report.pdf"));
        QFile first(opened[0]);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("%PDF-1.4 report"));
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked()[0].kind, Prompts::Kind::Question);
        QVERIFY(!QFile::exists(tmp + "/run.sh"));

        // Save under another name writes that file's content.
        QTemporaryDir target;
        QString proposed;
        // The save hook records the proposed name and returns a path in a temporary folder, so no
        // dialog opens.
        MailPage::askSavePath = [&](const QString &name) {
            proposed = name;
            return target.filePath("copy.pdf");
        };
        f.page.ListView1->clearSelection();
        f.page.ListView1->topLevelItem(1)->setSelected(true);
        f.page.ListView1->setCurrentItem(f.page.ListView1->topLevelItem(1));
        f.page.MenuItem40->trigger();
        // The proposed name keeps only the last part of "../../evil.pdf", and the content written
        // is that file's.
        QCOMPARE(proposed, QStringLiteral("evil.pdf"));
        QFile saved(target.filePath("copy.pdf"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 evil"));

        // The message blanked meanwhile: nothing written, and the user is told.
        Db::exec(f.c(), "UPDATE EMAILS SET MSGID = NULL WHERE MSGAA = :K", {{"K", key}});
        opened.clear();
        f.page.ListView1->topLevelItem(0)->setSelected(true);
        f.page.MenuItem39->trigger();
        QCOMPARE(opened, QStringList());
        QCOMPARE(prompts.asked().last().kind, Prompts::Kind::Information);
        // The default opener is restored so later slots do not call this one.
        Shell::setOpener(nullptr);
    }

    // ---- columns ----

    void columnChoices() {
        Fixture f;
        QVERIFY(!f.page.MenuItem65->isChecked());
        // The Account column starts hidden with its entry unchecked; triggering the entry shows
        // it, and MenuItem69 hides the Files column.
        QVERIFY(f.page.VirtualStringTree1->isColumnHidden(MessageQuery::Account));
        f.page.MenuItem65->trigger();
        QVERIFY(!f.page.VirtualStringTree1->isColumnHidden(MessageQuery::Account));
        f.page.MenuItem69->trigger();
        QVERIFY(f.page.VirtualStringTree1->isColumnHidden(MessageQuery::Files));
    }
};

// QTEST_MAIN creates the application and runs the slots in declaration order.
QTEST_MAIN(TestMailCommands)
#include "tst_mailcommands.moc"
