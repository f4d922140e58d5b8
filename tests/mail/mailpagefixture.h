#pragma once
// One e-mail page over a fresh database with a fake main window and the folder dialogs, shown offscreen (or on
// the test's X server) with the Inbox chosen, unless `shown` is false; `fill` stores what the test needs before
// the tree is built.

#include "mail/delfldrdlg.h"
#include "mail/foldertree.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "mail/movetofolder.h"

#include "data/maindata.h"
#include "fakemainwindow.h"
#include "testdb.h"

#include <QTest>

#include <functional>

struct MailPageFixture {
    TestDb db;
    FakeMainWindow main{db.path()};
    TForm14 form14;
    TForm16 form16;
    MailPage page;

    // Timer3 (the show after a focus change) and Timer1 (the mark as read) at these intervals.
    explicit MailPageFixture(const std::function<void(const QString &)> &fill = {}, int showMs = 20,
                             int markReadMs = 200, bool shown = true) {
        if (fill)
            fill(db.connectionName());
        Form14 = &form14;
        Form16 = &form16;
        page.Timer3->setInterval(showMs);
        page.Timer1->setInterval(markReadMs);
        main.data().MAILFOLDERS.open();
        page.fillFolderTree();
        page.resize(1100, 800);
        if (shown) {
            page.show();
            (void)QTest::qWaitForWindowExposed(&page);
        }
        QTest::qWait(60); // the Inbox's first message has been shown
    }
    ~MailPageFixture() {
        Form14 = nullptr;
        Form16 = nullptr;
    }
    QString c() const { return db.connectionName(); }
    QTreeWidgetItem *node(const QString &name) { return FolderTree::findNode(page.TreeView1, name); }
    void choose(const QString &name) {
        page.TreeView1->setCurrentItem(node(name));
        QTest::qWait(60);
    }
    QList<qint64> listed() const {
        QList<qint64> keys;
        for (int row = 0; row < page.messages->rowCount(); ++row)
            keys << page.messages->entry(row).MsgKey;
        return keys;
    }
};
