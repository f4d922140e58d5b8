/*
 * Builds the folder dialog in code: a label and a name field seen only in create mode, a second
 * label, the folder tree and an OK and Cancel row, at a fixed 340 by 420 size. Each showing
 * translates the labels again, clears the name, rebuilds the tree from the main connection and
 * selects the first child of the first top-level node. OK closes the dialog only when the opener's
 * onOk allows it.
 */
#include "mail/movetofolder.h"

#include "app/dialogbuttons.h"
#include "app/localization.h"
#include "data/database.h"
#include "mail/foldertree.h"
#include "mail/mailfolders.h"
#include "platform/prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm14 *Form14 = nullptr;

TForm14::TForm14(QWidget *parent)
    : QDialog(parent), Label1(new QLabel(this)), Edit1(new QLineEdit(this)), Label2(new QLabel(this)),
      TreeView1(new QTreeWidget(this)), BitBtn1(new QPushButton(QStringLiteral("&OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("Form14"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(200); // FLDRNAME
    Label2->setObjectName(QStringLiteral("Label2"));
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // Enter in the name field or the tree presses OK.
    BitBtn1->setDefault(true);
    applyTranslation();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addWidget(Label2);
    layout->addWidget(TreeView1, 1);
    layout->addLayout(closingButtonRow(BitBtn1, BitBtn2));
    setFixedSize(340, 420);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm14::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm14::applyTranslation() {
    Label1->setText(L10n::str(L10n::Key::form14label1caption));
    Label2->setText(L10n::str(L10n::Key::form14label2caption));
}

void TForm14::setCreateMode(bool create) {
    Label1->setVisible(create);
    Edit1->setVisible(create);
}

// Uses isHidden rather than isVisible, so the mode set by setCreateMode is reported even while the
// dialog itself is not shown.
bool TForm14::createMode() const {
    return !Edit1->isHidden();
}

QString TForm14::newFolderName() const {
    return Edit1->text().trimmed();
}

QString TForm14::chosenFolder() const {
    return FolderTree::nameOf(TreeView1->currentItem());
}

void TForm14::showEvent(QShowEvent *event) {
    // The base runs first, and then the contents are refreshed at every showing, not only the
    // first.
    QDialog::showEvent(event);
    FormShow();
}

void TForm14::FormShow() {
    applyTranslation();
    Edit1->clear();
    try {
        FolderTree::build(TreeView1, FolderOps::readFolders(Db::mainConnectionName),
                          MailFolders::fixedName(MailFolders::Root));
    } catch (const DbError &e) {
        TreeView1->clear();
        Prompts::error(e.message());
    }
    // The second node: the Inbox.
    if (QTreeWidgetItem *root = TreeView1->topLevelItem(0); root && root->childCount() > 0)
        TreeView1->setCurrentItem(root->child(0));
    // In create mode the cursor starts in the name field; in move mode it stays on the selected
    // Inbox.
    if (createMode())
        Edit1->setFocus();
}

void TForm14::BitBtn1Click() {
    // Without a handler, OK closes the dialog at once.
    if (!onOk || onOk())
        accept();
}
