// The main window's language: the language menu, the frame's texts and the switch that re-applies every
// window's texts and renames the fixed mail folders.
#include "app/addr.h"

#include "app/folderrename.h"
#include "app/gradbutton.h"
#include "app/localization.h"
#include "calendar/calendarpage.h"
#include "calendar/namedays.h"
#include "calendar/randevu.h"
#include "calls/callsoptions.h"
#include "calls/callspage.h"
#include "calls/melvaro_main.h"
#include "contacts/contactspage.h"
#include "contacts/epafi.h"
#include "contacts/importdata.h"
#include "contacts/selcontact.h"
#include "data/maindata.h"
#include "mail/email.h"
#include "mail/foldertree.h"
#include "mail/mailaccounts.h"
#include "mail/mailpage.h"
#include "mail/mailpageprogress.h"
#include "mail/movetofolder.h"
#include "mail/viewmail.h"
#include "platform/appsettings.h"
#include "platform/prompts.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <initializer_list>

namespace {

using L10n::Key;
using L10n::str;

// A page without applyTranslation() has no texts of the table yet; it is called once the page has one.
template <class Page> void applyPageTranslation(Page *page) {
    if constexpr (requires { page->applyTranslation(); })
        page->applyTranslation();
}

struct Caption {
    QObject *control;
    Key key;
};

void setCaption(QObject *control, Key key) {
    const QString text = str(key);
    if (auto *menu = qobject_cast<QMenu *>(control))
        menu->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(control))
        action->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(text);
}

// A menu entry or sub-menu by name inside one menu: some names recur in other menus of the window.
QObject *entry(QObject *menu, const char *name) {
    return menu->findChild<QObject *>(QLatin1String(name));
}

// Wider captions push the buttons' designed widths out; they never shrink below them.
void fitWidth(QAbstractButton *button, int designWidth, int besideText) {
    const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text()) + besideText;
    button->setFixedWidth(qMax(designWidth, needed));
}

// Nodes of user folders that the rename gave a free name; the root and its first six children are the fixed
// folders and have their captions already.
void renameUserFolderNodes(QTreeWidget *tree, const QList<FolderRename::Renamed> &renamed) {
    QTreeWidgetItem *root = tree->topLevelItem(0);
    const auto isFixedNode = [root](QTreeWidgetItem *node) {
        return node == root ||
               (node->parent() == root && root->indexOfChild(node) < FolderRename::FixedFolderCount - 1);
    };
    QList<QTreeWidgetItem *> done;
    for (const FolderRename::Renamed &r : renamed) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem *node = *it;
            if (isFixedNode(node) || done.contains(node) || FolderTree::nameOf(node) != r.from)
                continue;
            FolderTree::setName(node, r.to);
            done.append(node);
            break;
        }
    }
}

// Step of the switch that changes the database; false when it failed (the failure has been shown).
bool renameFixedFolders(TForm2 &window) {
    MainData &d = window.data();
    try {
        const FolderRename::Result result =
            FolderRename::renameFixedFolders(d.connectionName(), FolderRename::currentNames());
        renameUserFolderNodes(window.mailPage->TreeView1, result.userFolders);
        // The folder dialogs read the open dataset: it must carry the names the rows now have.
        if (d.MAILFOLDERS.isActive() && !(result.fixedFolders.isEmpty() && result.userFolders.isEmpty()))
            d.MAILFOLDERS.refresh();
        return true;
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return false;
    }
}

// One language entry of the two menus. `fromMain` tells whether the click came from the main menu's entry:
// the click has checked the clicked entry already, so the state before it is read from the other one.
void chooseLanguage(TForm2 &window, QAction *main, QAction *twin, bool fromMain, const QString &code) {
    const bool wasChecked = fromMain ? twin->isChecked() : main->isChecked();
    main->setChecked(true);
    twin->setChecked(true);
    if (wasChecked)
        return;
    window.LangCode = code;
    AppSettings settings;
    if (!settings.setValue(SettingsKeys::LANG, code))
        Prompts::error(L10n::fileNotSaved(settings.writeFailure()));
    window.perevod();
    window.update();
}

} // namespace

void TForm2::MenuItem53Click() {
    chooseLanguage(*this, MenuItem53, MenuItem61, sender() == MenuItem53, QStringLiteral("en"));
}

void TForm2::MenuItem54Click() {
    chooseLanguage(*this, MenuItem54, MenuItem62, sender() == MenuItem54, QStringLiteral("el"));
}

void TForm2::MenuItem55Click() {
    chooseLanguage(*this, MenuItem55, MenuItem96, sender() == MenuItem55, QStringLiteral("ru"));
}

void TForm2::perevod() {
    // A language without a file keeps the texts as they are: the English defaults, or the last language.
    (void)L10n::loadLanguage(LangCode);

    if (Form1)
        Form1->applyTranslation();

    applyTranslation();
    contactsPage->fillCategoryFilter();
    if (!renameFixedFolders(*this))
        return; // the windows after this one keep their texts
    // The message list's selection follows the chosen folder's new name; the list is not read again here.
    mailPage->followChosenFolderName();

    // The update window (Form20) follows the accounts and calls options once it exists; the name-day window
    // takes the month name of its date label.
    for (FormBase *form : std::initializer_list<FormBase *>{Form9, Form11, Form12, Form14, Form15, Form3, Form17,
                                                            Form18, Form19, Form21})
        if (form)
            form->applyTranslation();
}

void TForm2::applyTranslation() {
    const QList<Caption> captions{
        // Header
        {BCButton1, Key::mainmenu1menuitem25caption},
        {BCButton2, Key::mainmenu1menuitem34caption},
        {BCButton3, Key::mainmenu1menuitem5caption},
        {GradButton1, Key::menubutton4caption},
        {GradButton22, Key::pagecontrol1tabsheet1caption},
        {GradButton23, Key::pagecontrol1tabsheet2caption},
        {GradButton24, Key::pagecontrol1tabsheet3caption},
        {GradButton25, Key::pagecontrol1tabsheet4caption},
        // Main menu
        {entry(MainMenu1, "MenuItem1"), Key::mainmenu1menuitem25caption},
        {entry(MainMenu1, "MenuItem12"), Key::mainmenu1menuitem11caption},
        {MenuItem13, Key::mainmenu1menuitem47caption},
        {MenuItem14, Key::mainmenu1menuitem48caption},
        {MenuItem15, Key::mainmenu1menuitem49caption},
        {MenuItem24, Key::mainmenu1menuitem50caption},
        {MenuItem51, Key::mainmenu1menuitem51caption},
        {MenuItem9, Key::mainmenu1menuitem9caption},
        {MenuItem26, Key::mainmenu1menuitem26caption},
        {entry(MainMenu1, "MenuItem3"), Key::mainmenu1menuitem34caption},
        {MenuItem4, Key::mainmenu1menuitem4caption},
        {MenuItem90, Key::mainmenu1menuitem90caption},
        {MenuItem101, Key::mainmenu1menuitem101caption},
        {entry(MainMenu1, "MenuItem52"), Key::mainmenu1menuitem52caption},
        {MenuItem56, Key::mainmenu1menuitem56caption},
        {MenuItem57, Key::mainmenu1menuitem57caption},
        {entry(MainMenu1, "MenuItem6"), Key::mainmenu1menuitem5caption},
        {MenuItem7, Key::mainmenu1menuitem7caption},
        {MenuItem8, Key::mainmenu1menuitem8caption},
        // The header's drop-down menus: twins of the main menu's entries
        {entry(data_menu, "data_menuImportContacts"), Key::mainmenu1menuitem51caption},
        {entry(data_menu, "data_menuBackUps"), Key::mainmenu1menuitem9caption},
        {MenuItem58, Key::mainmenu1menuitem4caption},
        {MenuItem59, Key::mainmenu1menuitem90caption},
        {MenuItem102, Key::mainmenu1menuitem101caption},
        {entry(settings_menu, "MenuItem60"), Key::mainmenu1menuitem52caption},
        {entry(settings_menu, "settings_menuAccounts"), Key::mainmenu1menuitem56caption},
        {entry(settings_menu, "settings_menuCallsOptions"), Key::mainmenu1menuitem57caption},
        {entry(help_menu, "help_menuUsing"), Key::mainmenu1menuitem7caption},
        {entry(help_menu, "help_menuAbout"), Key::mainmenu1menuitem8caption},
        {entry(PopupMenu4, "PopupMenu4Appointment"), Key::form2popupmenu4menuitem13caption},
        {entry(PopupMenu4, "PopupMenu4Task"), Key::form2popupmenu4menuitem14caption},
        {entry(PopupMenu4, "PopupMenu4Contact"), Key::form2popupmenu4menuitem23caption},
        {entry(PopupMenu4, "PopupMenu4Email"), Key::mainmenu1menuitem50caption},
    };
    for (const Caption &c : captions)
        if (c.control)
            setCaption(c.control, c.key);

    for (GradButton *b : {GradButton22, GradButton23, GradButton24, GradButton25})
        fitWidth(b, 140, b->iconSize().width() + 30);
    fitWidth(GradButton1, 110, GradButton1->iconSize().width() + 36);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{BCButton1, BCButton2, BCButton3})
        fitWidth(b, 64, 12);

    // Today's names, which the name-day run put after the caption's ":", stay.
    const QString current = Label33->text();
    const qsizetype colon = current.indexOf(QLatin1Char(':'));
    Label33->setText(str(Key::form2label33caption) + (colon < 0 ? QString() : current.mid(colon + 1)));
    // The caption's head always fits on its line; the names may wrap below it or hide, shown in the hint.
    Label33->setMinimumWidth(Label33->fontMetrics().horizontalAdvance(str(Key::form2label33caption).trimmed()) + 8);

    // The status bar holds no text of the table: panel 0 shows the messages of the moment, and the modem
    // picture's hint follows the modem's state.
    contactsPage->applyTranslation();
    applyPageTranslation(callsPage);
    applyPageTranslation(calendarPage);
    mailPage->applyTranslation();
    Panel6->applyTranslation();
}
