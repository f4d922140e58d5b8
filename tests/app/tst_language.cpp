/*
 * Tests the main window's language switch on a fresh test database. Each test builds a Fixture,
 * which stores a LANG setting, lets the test seed rows, and then creates the startup windows. The
 * test triggers entries of the two language menus and checks the result: snapshots of every shown
 * text, the checked entries, the settings file, the fixed mail folders' names in the database and
 * the message list. collect walks Form2's object tree into a path-keyed Snapshot and
 * firstDifference compares two of them. The Fixture's destructor returns the translations to
 * English so that the next test starts from English.
 */
#include "app/addr.h"
#include "app/folderrename.h"
#include "app/gradbutton.h"
#include "app/localization.h"
#include "calls/melvaro_main.h"
#include "data/maindata.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "platform/appsettings.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

using L10n::Key;

namespace {

// A language whose file cannot be read, such as "de" in startsInTheStoredLanguage, yields an empty
// map, so textIn then gives English for every key.
L10n::Translations translationsOf(const QString &code) {
    return L10n::readLanguageFile(L10n::languageFile(code)).value_or(L10n::Translations{});
}

// A key missing from the language file falls back to its English text, which is also what the
// window is expected to show for it.
QString textIn(const QString &code, Key key) {
    return translationsOf(code).value(key, L10n::englishText(key));
}

// Index i is the fixed folder whose row has AA = i. Index 0 is the tree's root and index i ≥ 1 is
// the root's child i-1, so names[1] is the Inbox and names[5] is the Trash (child 4).
FolderRename::Names folderNamesIn(const QString &code) {
    FolderRename::Names names;
    for (int i = 0; i < FolderRename::FixedFolderCount; ++i)
        names[i] = textIn(code, L10n::FixedFolderKeys[i]);
    return names;
}

// An unreadable or absent file gives an empty array, so two reads of a missing file still compare
// equal.
QByteArray settingsBytes() {
    QFile file(AppSettings::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A main window on a fresh database; `prepare` runs on the fixture's connection before the window's creation,
// and `lang` is the stored LANG setting (never the machine's own language).
struct Fixture {
    // The initial settings file is installed first so that setValue writes LANG into it. A failed
    // write ends the whole run with qFatal, because otherwise the window could start in a language
    // the test did not choose.
    explicit Fixture(const std::function<void(const QString &connection)> &prepare = {},
                     const QString &lang = QStringLiteral("en")) {
        db.dirs().installInitialFile(QStringLiteral("app_stngs.conf"));
        AppSettings settings;
        if (!settings.setValue(SettingsKeys::LANG, lang))
            qFatal("The settings file could not be written");
        if (prepare)
            prepare(db.connectionName());
        createStartupWindows();
    }
    // The windows go before the translations are reset. Later tests' textIn and snapshot then see
    // English, not the last language picked.
    ~Fixture() {
        destroyStartupWindows();
        L10n::resetToEnglish();
    }
    // Members are built before the constructor body runs and destroyed after the destructor body,
    // so the database outlives the windows at both ends.
    TestDb db;
};

// RETURNING hands back the generated key AA, which the tests use to read the row's name or parent
// later.
int addFolder(const QString &connection, const QString &name, const QString &parent) {
    return Db::insertReturning(connection,
                               "INSERT INTO MAILFOLDERS (FLDRNAME, PARENTFLDR) VALUES (:N, :P) RETURNING AA",
                               {{"N", name}, {"P", parent}})
        .toInt();
}

// A blanked message has a NULL MSGID; every message gets subject 's' and is unread. The generated
// MSGAA is returned.
int addMessage(const QString &connection, const QString &folder, bool blanked = false) {
    return Db::insertReturning(
               connection,
               "INSERT INTO EMAILS (MSGID, SUBJECT, ISREAD, FOLDER) VALUES (:ID, 's', '0', :F) RETURNING MSGAA",
               {{"ID", blanked ? QVariant() : QVariant(QStringLiteral("<m@x>"))}, {"F", folder}})
        .toInt();
}

// Reads the stored folder of one message. A message key with no row gives a null variant and so an
// empty string.
QString folderOf(const QString &connection, int msgaa) {
    return Db::scalar(connection, "SELECT FOLDER FROM EMAILS WHERE MSGAA = :K", {{"K", msgaa}}).toString();
}

QString folderName(const QString &connection, int aa) {
    return Db::scalar(connection, "SELECT FLDRNAME FROM MAILFOLDERS WHERE AA = :AA", {{"AA", aa}}).toString();
}

// Searches depth-first through every item, not only the top level, and returns the first whose
// column 0 matches, or nullptr.
QTreeWidgetItem *nodeNamed(QTreeWidget *tree, const QString &name) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

// What the message list shows when it is read again with its own selection.
QList<qint64> messagesListed() {
    // The reload makes the model read the database again for the current folder, so the keys
    // reflect stored rows rather than an earlier listing.
    Form2->ReloadMessageList();
    QList<qint64> keys;
    for (int row = 0; row < Form2->mailPage->messages->rowCount(); ++row)
        keys << Form2->mailPage->messages->entry(row).MsgKey;
    return keys;
}

// Every text the window shows, by the path of its control. `frame` marks what the main window's own switch
// translates (header, menus, e-mail page), where no English text may stay behind.
struct Shown {
    QString text;
    bool frame;
};
using Snapshot = QMap<QString, Shown>;

// Once any ancestor's name is in frameParts, frame stays true for the whole subtree. Empty texts
// are skipped, so a key never maps to an empty text. An entry with checked false is still compared
// on the way back to English but need not change on the switch.
void collect(QObject *object, const QString &path, bool frame, Snapshot &out) {
    static const QStringList frameParts{"BCPanel1",  "MainMenu1",  "data_menu",     "settings_menu",
                                        "help_menu", "PopupMenu4", "TabSheet_Email"};
    frame = frame || frameParts.contains(object->objectName());
    const auto add = [&](const QString &what, const QString &text, bool checked = true) {
        if (!text.isEmpty())
            out.insert(path + QLatin1Char('/') + what, {text, frame && checked});
    };
    // An action's tip is left out when it only repeats its text without the '&'. For example, text
    // "&Open" with tip "Open" records just the text.
    if (auto *action = qobject_cast<QAction *>(object)) {
        add("text", action->text());
        add("tip", action->toolTip() == action->text().remove(QLatin1Char('&')) ? QString() : action->toolTip());
    }
    if (auto *menu = qobject_cast<QMenu *>(object))
        add("title", menu->title());
    if (auto *widget = qobject_cast<QWidget *>(object))
        add("tip", widget->toolTip());
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        add("text", button->text());
    // Hidden labels and boxes hold values for other windows (the shown message's key and charset), not texts.
    if (auto *label = qobject_cast<QLabel *>(object))
        add("text", label->text(), !label->isHidden());
    if (auto *box = qobject_cast<QGroupBox *>(object))
        add("title", box->title());
    if (auto *tabs = qobject_cast<QTabWidget *>(object))
        for (int i = 0; i < tabs->count(); ++i)
            add(QStringLiteral("tab%1").arg(i), tabs->tabText(i));
    // Items of a hidden combo box are recorded but are not required to be translated.
    if (auto *combo = qobject_cast<QComboBox *>(object))
        for (int i = 0; i < combo->count(); ++i)
            add(QStringLiteral("item%1").arg(i), combo->itemText(i), !combo->isHidden());
    // Tree-widget nodes are numbered in iteration order. Other item views record their model's
    // horizontal header titles, and a column the tree header hides is not required to be
    // translated.
    if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        int n = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            add(QStringLiteral("node%1").arg(n++), (*it)->text(0));
    } else if (auto *view = qobject_cast<QAbstractItemView *>(object);
               view && view->model() && !qobject_cast<QHeaderView *>(view)) { // a header shows its view's titles
        QHeaderView *header = nullptr;
        if (auto *treeView = qobject_cast<QTreeView *>(view))
            header = treeView->header();
        for (int c = 0; c < view->model()->columnCount(); ++c)
            add(QStringLiteral("column%1").arg(c), view->model()->headerData(c, Qt::Horizontal).toString(),
                !header || !header->isSectionHidden(c));
    }
    // An unnamed child is keyed by class name and index; the third child, an unnamed QLabel,
    // becomes "QLabel#2". Such paths match across snapshots only while the child order stays the
    // same.
    const QObjectList children = object->children();
    for (int i = 0; i < children.size(); ++i) {
        QObject *child = children[i];
        const QString name = child->objectName().isEmpty()
                                 ? QStringLiteral("%1#%2").arg(QLatin1String(child->metaObject()->className())).arg(i)
                                 : child->objectName();
        collect(child, path + QLatin1Char('/') + name, frame, out);
    }
}

Snapshot snapshot() {
    Snapshot out;
    collect(Form2, QStringLiteral("Form2"), false, out);
    return out;
}

// The first pass finds changed or vanished keys: a vanished key reads as an empty default, and no
// recorded text is empty. The second pass finds new keys. An empty result means the snapshots
// agree, which the tests compare against QString().
QString firstDifference(const Snapshot &expected, const Snapshot &actual) {
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (actual.value(it.key()).text != it->text)
            return QStringLiteral("%1: \"%2\" instead of \"%3\"").arg(it.key(), actual.value(it.key()).text, it->text);
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            return QStringLiteral("%1: \"%2\" appeared").arg(it.key(), it->text);
    return {};
}

// Returns nullptr for an unknown name; the callers dereference the result directly.
QAction *entryNamed(const QString &name) {
    return Form2->findChild<QAction *>(name);
}

// Both menus' entries of each language, main entry first.
const QMap<QString, QStringList> languageEntries{
    {"en", {"MenuItem53", "MenuItem61"}}, {"el", {"MenuItem54", "MenuItem62"}}, {"ru", {"MenuItem55", "MenuItem96"}}};

// Joins in map order (el, en, ru) and then in list order. With only Greek checked the result is
// "MenuItem54,MenuItem62".
QString checkedLanguages() {
    QStringList checked;
    for (auto it = languageEntries.cbegin(); it != languageEntries.cend(); ++it)
        for (const QString &name : *it)
            if (entryNamed(name)->isChecked())
                checked << name;
    return checked.join(QLatin1Char(','));
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    // Cleared before every test so that a value left by an earlier test cannot carry over into the
    // next window.
    void init() { AppExitState = 0; }
    void switchAndBackRestoresEveryEnglishText_data();
    void switchAndBackRestoresEveryEnglishText();
    void pickingTheCheckedLanguageWritesNothing_data();
    void pickingTheCheckedLanguageWritesNothing();
    void startsInTheStoredLanguage_data();
    void startsInTheStoredLanguage();
    void inboxKeepsMessagesAndSubfolders();
    void trashListHidesBlankedMessages();
    void failedRenameStopsTheSwitch();
    void nameDayNamesStayAfterTheCaption();
};

// Each row returns to English through a different menu, so both English entries get exercised.
void TestLanguage::switchAndBackRestoresEveryEnglishText_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("back"); // the English entry clicked to come back
    QTest::newRow("greek-back-by-main-menu") << "el"
                                             << "MenuItem53";
    QTest::newRow("russian-back-by-drop-down") << "ru"
                                               << "MenuItem61";
}

void TestLanguage::switchAndBackRestoresEveryEnglishText() {
    QFETCH(QString, code);
    QFETCH(QString, back);
    Fixture f;
    const Snapshot english = snapshot();
    // Guards against a near-empty snapshot that would let the comparisons below pass trivially.
    QVERIFY(english.size() > 60);

    entryNamed(languageEntries[code][0])->trigger();

    // Picking the main menu's entry must check the drop-down's entry for the same language too.
    QCOMPARE(checkedLanguages(), languageEntries[code].join(QLatin1Char(',')));
    QCOMPARE(AppSettings().value(SettingsKeys::LANG), code);
    // Nothing of the frame stays English, unless the language writes it the same way.
    QSet<QString> same{QStringLiteral("English"), QStringLiteral("Greek"), QStringLiteral("Russian")};
    const L10n::Translations translated = translationsOf(code);
    // Any key whose translation equals its English text joins the exemptions, so such a text may
    // legitimately stay unchanged.
    for (int i = 0; i < L10n::KeyCount; ++i)
        if (translated.value(Key(i)) == L10n::englishText(Key(i)))
            same.insert(L10n::englishText(Key(i)));
    const Snapshot switched = snapshot();
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        if (it->frame && !same.contains(it->text))
            QVERIFY2(switched.value(it.key()).text != it->text, qPrintable(it.key() + ": " + it->text));
    // The switch renames the fixed folder rows in the database as well, AA 0 through
    // FixedFolderCount-1.
    const FolderRename::Names names = folderNamesIn(code);
    for (int i = 0; i < FolderRename::FixedFolderCount; ++i)
        QCOMPARE(folderName(f.db.connectionName(), i), names[i]);

    entryNamed(back)->trigger();

    // On the way back every recorded text must return, not only the frame's, and no new text may
    // appear.
    QCOMPARE(firstDifference(english, snapshot()), QString());
    QCOMPARE(checkedLanguages(), QStringLiteral("MenuItem53,MenuItem61"));
    QCOMPARE(AppSettings().value(SettingsKeys::LANG), QStringLiteral("en"));
    for (int i = 0; i < FolderRename::FixedFolderCount; ++i)
        QCOMPARE(folderName(f.db.connectionName(), i), L10n::englishText(L10n::FixedFolderKeys[i]));
}

void TestLanguage::pickingTheCheckedLanguageWritesNothing_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("picked");
    QTest::newRow("english-main-menu") << "en"
                                       << "MenuItem53";
    QTest::newRow("english-drop-down") << "en"
                                       << "MenuItem61";
    QTest::newRow("greek-main-menu") << "el"
                                     << "MenuItem54";
    QTest::newRow("russian-drop-down") << "ru"
                                       << "MenuItem96";
}

// Picking the language already checked must not rewrite the settings, rename folders or refresh
// the tree.
void TestLanguage::pickingTheCheckedLanguageWritesNothing() {
    QFETCH(QString, code);
    QFETCH(QString, picked);
    Fixture f;
    // A non-English start is reached through the drop-down entry, leaving the main menu's entry
    // for the row that picks it.
    if (code != QLatin1String("en"))
        entryNamed(languageEntries[code][1])->trigger();
    const QByteArray before = settingsBytes();
    const QDateTime written = QFileInfo(AppSettings::filePath()).lastModified();
    // A switch would drop the unread count from the Inbox's caption.
    QTreeWidgetItem *inbox = Form2->mailPage->TreeView1->topLevelItem(0)->child(0);
    // For example "Inbox" becomes "Inbox (3)". A real switch would set the plain folder name
    // again.
    const QString counted = inbox->text(0) + QStringLiteral(" (3)");
    inbox->setText(0, counted);
    // The bytes alone cannot catch a rewrite of identical content. Letting time pass gives a
    // rewrite the chance to move the modification time that is compared below.
    QTest::qWait(20);

    entryNamed(picked)->trigger();

    QCOMPARE(settingsBytes(), before);
    QCOMPARE(QFileInfo(AppSettings::filePath()).lastModified(), written);
    QCOMPARE(inbox->text(0), counted);
    QCOMPARE(checkedLanguages(), languageEntries[code].join(QLatin1Char(',')));
}

void TestLanguage::startsInTheStoredLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("shown"); // the language of the texts
    QTest::newRow("greek") << "el"
                           << "el";
    QTest::newRow("russian") << "ru"
                             << "ru";
    QTest::newRow("language-without-file") << "de"
                                           << "en";
}

void TestLanguage::startsInTheStoredLanguage() {
    QFETCH(QString, lang);
    QFETCH(QString, shown);
    Fixture f({}, lang);
    // LangCode keeps the stored "de" even though the texts are English, because no file exists for
    // that language.
    QCOMPARE(Form2->LangCode, lang);
    QCOMPARE(checkedLanguages(), languageEntries[shown].join(QLatin1Char(',')));
    QCOMPARE(Form2->GradButton22->text(), textIn(shown, Key::pagecontrol1tabsheet1caption));
    QCOMPARE(Form2->MenuItem51->text(), textIn(shown, Key::mainmenu1menuitem51caption));
    const FolderRename::Names names = folderNamesIn(shown);
    QTreeWidgetItem *root = Form2->mailPage->TreeView1->topLevelItem(0);
    QCOMPARE(root->text(0), names[0]);
    for (int i = 1; i < FolderRename::FixedFolderCount; ++i)
        QCOMPARE(root->child(i - 1)->text(0), names[i]);
    // The open folder list carries the names the rows now have.
    Dataset &folders = Form2->data().MAILFOLDERS;
    QVERIFY(folders.isActive());
    for (int i = 0; i < FolderRename::FixedFolderCount; ++i) {
        // The dataset's row with AA = i must carry the translated name as well as the database
        // row.
        QVERIFY(folders.locate(QStringLiteral("AA"), i));
        QCOMPARE(folders.text(QStringLiteral("FLDRNAME")), names[i]);
        QCOMPARE(folderName(f.db.connectionName(), i), names[i]);
    }
}

// The Greek Inbox name is already taken by a user folder, so the switch moves that folder to
// greek[1] + " 2". Inbox's messages and its subfolder stay under the renamed Inbox.
void TestLanguage::inboxKeepsMessagesAndSubfolders() {
    const FolderRename::Names greek = folderNamesIn(QStringLiteral("el"));
    int inInbox = 0, inUserFolder = 0, work = 0, lookalike = 0;
    Fixture f([&](const QString &c) {
        inInbox = addMessage(c, QStringLiteral("Inbox"));
        work = addFolder(c, QStringLiteral("Work"), QStringLiteral("Inbox"));
        lookalike = addFolder(c, greek[1], QStringLiteral("Local folders")); // made while the folders were English
        inUserFolder = addMessage(c, greek[1]);
    });
    QTreeWidget *tree = Form2->mailPage->TreeView1;
    QTreeWidgetItem *inbox = tree->topLevelItem(0)->child(0);
    QCOMPARE(tree->currentItem(), inbox);
    Form2->MenuItem54->trigger();

    QCOMPARE(inbox->text(0), greek[1]);
    // The current folder's listing still holds the Inbox message and not the one in the look-alike
    // folder, which is now renamed.
    QCOMPARE(messagesListed(), QList<qint64>{inInbox});
    QTreeWidgetItem *workNode = nodeNamed(tree, QStringLiteral("Work"));
    QVERIFY(workNode);
    QCOMPARE(workNode->parent(), inbox);
    QCOMPARE(Db::scalar(f.db.connectionName(), "SELECT PARENTFLDR FROM MAILFOLDERS WHERE AA = :AA", {{"AA", work}})
                 .toString(),
             greek[1]);
    const QString moved = folderName(f.db.connectionName(), lookalike);
    QCOMPARE(moved, greek[1] + QStringLiteral(" 2"));
    QVERIFY(nodeNamed(tree, moved));
    QCOMPARE(folderOf(f.db.connectionName(), inUserFolder), moved);

    // Going back renames only the fixed folders: the moved user folder keeps its " 2" name.
    Form2->MenuItem53->trigger();

    QCOMPARE(inbox->text(0), QStringLiteral("Inbox"));
    QCOMPARE(messagesListed(), QList<qint64>{inInbox});
    QCOMPARE(folderOf(f.db.connectionName(), inInbox), QStringLiteral("Inbox"));
    QCOMPARE(folderOf(f.db.connectionName(), inUserFolder), moved);
    QCOMPARE(folderName(f.db.connectionName(), lookalike), moved);
}

void TestLanguage::trashListHidesBlankedMessages() {
    int kept = 0;
    Fixture f([&](const QString &c) {
        kept = addMessage(c, QStringLiteral("Trash"));
        (void)addMessage(c, QStringLiteral("Trash"), true);
    });
    QTreeWidget *tree = Form2->mailPage->TreeView1;
    // Child 4 of the root is the Trash, names[5] in folderNamesIn order.
    tree->setCurrentItem(tree->topLevelItem(0)->child(4));

    Form2->MenuItem55->trigger();

    QCOMPARE(tree->currentItem()->text(0), folderNamesIn(QStringLiteral("ru"))[5]);
    // After the switch the Trash's listing keeps only the message with a MSGID, not the blanked
    // one.
    QCOMPARE(messagesListed(), QList<qint64>{kept});
}

void TestLanguage::failedRenameStopsTheSwitch() {
    const FolderRename::Names greek = folderNamesIn(QStringLiteral("el"));
    int inTrash = 0;
    // The check constraint forbids the Greek Trash name in EMAILS.FOLDER, so moving the Trash's
    // message under the new name fails.
    Fixture f([&](const QString &c) {
        inTrash = addMessage(c, QStringLiteral("Trash"));
        Db::exec(c, QStringLiteral(
                        "ALTER TABLE EMAILS ADD CONSTRAINT NO_GREEK_TRASH CHECK (FOLDER IS NULL OR FOLDER <> '%1')")
                        .arg(greek[5]));
    });
    // Taken before the switch so the selection can be shown unchanged afterwards.
    const MessageQuery::Selection listed = Form2->mailPage->messages->selection();
    Prompts::Script prompts;

    Form2->MenuItem54->trigger();

    // Exactly one error prompt is expected, and its text names the constraint. The folder names
    // and the message's folder then stay English.
    QCOMPARE(prompts.asked().size(), 1);
    QCOMPARE(prompts.asked().first().kind, Prompts::Kind::Error);
    QVERIFY(prompts.asked().first().text.contains(QLatin1String("NO_GREEK_TRASH")));
    for (int i = 0; i < FolderRename::FixedFolderCount; ++i)
        QCOMPARE(folderName(f.db.connectionName(), i), L10n::englishText(L10n::FixedFolderKeys[i]));
    QCOMPARE(folderOf(f.db.connectionName(), inTrash), QStringLiteral("Trash"));
    QCOMPARE(Form2->mailPage->messages->selection(), listed); // the switch ended at the rename
}

void TestLanguage::nameDayNamesStayAfterTheCaption() {
    Fixture f;
    // The names follow the caption after a space, in the form that later language switches must
    // carry over.
    const QString names = QStringLiteral(" Θεόδωρος*, Θεοδώρα*");
    Form2->Label33->setText(L10n::str(Key::form2label33caption) + names);

    Form2->MenuItem62->trigger();

    // Only the caption part is translated; the appended names are kept as they were.
    QCOMPARE(Form2->Label33->text(), textIn(QStringLiteral("el"), Key::form2label33caption) + names);

    // However narrow the window, the caption's head keeps its line in every language; the names wrap below.
    for (QAction *language : {Form2->MenuItem55, Form2->MenuItem53, Form2->MenuItem54}) {
        // Each switch must raise the label's minimum width to at least the trimmed caption's pixel
        // width in its font.
        language->trigger();
        const QString head = L10n::str(Key::form2label33caption).trimmed();
        QVERIFY2(Form2->Label33->minimumWidth() >= Form2->Label33->fontMetrics().horizontalAdvance(head),
                 qPrintable(head));
    }
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
