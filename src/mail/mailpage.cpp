#include "mail/mailpage.h"

#include "app/gradbutton.h"
#include "app/localization.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardItemModel>
#include <QVBoxLayout>

MailPage::MailPage(QWidget *parent)
    : QWidget(parent), TreeView1(new QTreeWidget(this)), VirtualStringTree1(new QTreeView(this)),
      GradButton21(new GradButton(QStringLiteral("Check/Send mail"), this)), GradButton20(new GradButton(QString(), this)),
      PopupMenu11(new QMenu(this))
{
    setObjectName(QStringLiteral("TabSheet_Email"));
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    VirtualStringTree1->setObjectName(QStringLiteral("VirtualStringTree1"));
    GradButton21->setObjectName(QStringLiteral("GradButton21"));
    GradButton20->setObjectName(QStringLiteral("GradButton20"));
    GradButton20->setDropDownMark(true);
    GradButton20->setFixedWidth(20);
    for (GradButton *b : {GradButton21, GradButton20}) {
        b->setBaseColor(QColor(0, 96, 170));
        b->setCaptionColor(Qt::white);
        b->setEnabled(false);
    }
    PopupMenu11->setObjectName(QStringLiteral("PopupMenu11"));
    const QStringList titles{QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Account"),
                             QStringLiteral("Size"), QStringLiteral("Date-time"), QStringLiteral("Priority"),
                             QStringLiteral("Attachments")};
    QAction **items[] = {&MenuItem63, &MenuItem64, &MenuItem65, &MenuItem66, &MenuItem67, &MenuItem68, &MenuItem69};
    for (int i = 0; i < 7; ++i) {
        *items[i] = PopupMenu11->addAction(titles[i]);
        (*items[i])->setObjectName(QStringLiteral("MenuItem%1").arg(63 + i));
        (*items[i])->setCheckable(true);
        (*items[i])->setChecked(true);
    }
    MenuItem37 = new QAction(QStringLiteral("Empty Trash"), this);
    MenuItem37->setObjectName(QStringLiteral("MenuItem37"));

    auto *model = new QStandardItemModel(0, MessageListColumns, VirtualStringTree1);
    model->setHorizontalHeaderLabels({QStringLiteral("MSGAA"), titles[0], titles[1], titles[2], titles[3], titles[4],
                                      titles[5], QStringLiteral("Read"), titles[6]});
    VirtualStringTree1->setModel(model);
    VirtualStringTree1->setRootIsDecorated(false);
    VirtualStringTree1->header()->setSectionsMovable(true);
    VirtualStringTree1->setColumnHidden(0, true);
    VirtualStringTree1->setColumnHidden(7, true);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(GradButton21);
    buttons->addWidget(GradButton20);
    buttons->addStretch();
    auto *splitter = new QSplitter(this);
    splitter->addWidget(TreeView1);
    splitter->addWidget(VirtualStringTree1);
    splitter->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);
}

void MailPage::applyTranslation()
{
    using L10n::Key;
    using L10n::str;
    GradButton21->setText(str(Key::pagecontrol1tabsheet4gradbutton21caption));
    // The button paints its caption inside its own margins; some languages need more than the style's hint.
    GradButton21->setMinimumWidth(QFontMetrics(GradButton21->font()).horizontalAdvance(GradButton21->text()) + 24);
    MenuItem37->setText(str(Key::pagecontrol1tabsheet4popupmenu8menuitem37));

    // The column choices name columns 1 to 6 and 8; the titles of columns 6 and 8 are the same words.
    const QList<QPair<QAction *, Key>> choices{{MenuItem63, Key::pagecontrol1tabsheet4popupmenu12menuitem63},
                                               {MenuItem64, Key::pagecontrol1tabsheet4popupmenu12menuitem64},
                                               {MenuItem65, Key::pagecontrol1tabsheet4popupmenu12menuitem65},
                                               {MenuItem66, Key::pagecontrol1tabsheet4popupmenu12menuitem66},
                                               {MenuItem67, Key::pagecontrol1tabsheet4popupmenu12menuitem67},
                                               {MenuItem68, Key::pagecontrol1tabsheet4popupmenu12menuitem68},
                                               {MenuItem69, Key::pagecontrol1tabsheet4popupmenu12menuitem69}};
    for (const auto &[item, key] : choices)
        item->setText(str(key));
    const QList<QPair<int, Key>> titles{{1, Key::pagecontrol1tabsheet4virtualstringtree1column1caption},
                                        {2, Key::pagecontrol1tabsheet4virtualstringtree1column2caption},
                                        {3, Key::pagecontrol1tabsheet4virtualstringtree1column3caption},
                                        {4, Key::pagecontrol1tabsheet4virtualstringtree1column4caption},
                                        {5, Key::pagecontrol1tabsheet4virtualstringtree1column5caption},
                                        {6, Key::pagecontrol1tabsheet4popupmenu12menuitem68},
                                        {8, Key::pagecontrol1tabsheet4popupmenu12menuitem69}};
    if (QAbstractItemModel *model = VirtualStringTree1->model())
        for (const auto &[column, key] : titles)
            model->setHeaderData(column, Qt::Horizontal, str(key));

    if (QTreeWidgetItem *root = TreeView1->topLevelItem(0)) {
        root->setText(0, str(L10n::FixedFolderKeys[0]));
        for (int i = 1; i < int(L10n::FixedFolderKeys.size()) && i - 1 < root->childCount(); ++i)
            root->child(i - 1)->setText(0, str(L10n::FixedFolderKeys[i]));
    }
}
