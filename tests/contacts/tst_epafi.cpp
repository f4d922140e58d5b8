// The contact editor offscreen on a real database: opening for a new contact, for a call's number and for a
// stored contact; what a stored contact shows; the save with its transaction (nothing half-stored, a second OK
// never stores twice), the calls of the number taken over, and the main window's lists afterwards.

#include "startupwindows.h"
#include "testdb.h"
#include "testimage.h"

#include "app/addr.h"
#include "calls/melvaro_main.h"
#include "contacts/contactlist.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "data/maindata.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// The main window and the start-up windows the editor works with, on a fresh database.
struct Fixture {
    // The prepare callback runs on the fresh database before the start-up windows are built, so
    // the main window's lists load the seeded rows when they first open. Seeding after
    // `createStartupWindows` would leave those lists without the rows. `AppExitState` is reset
    // first so a state left by an earlier test cannot reach the new windows.
    explicit Fixture(const std::function<void(const QString &connection)> &prepare = {}) {
        AppExitState = 0;
        if (prepare)
            prepare(db.connectionName());
        StartupWindows windows;
        windows.contactEditor = true;
        createStartupWindows(windows);
    }
    // The destructor body runs before the members are destroyed, so the start-up windows are torn
    // down while `db` and its connection still exist.
    ~Fixture() { destroyStartupWindows(); }
    // This is the test database's own connection. The tests query it directly to see what the
    // editor actually stored.
    QString c() const { return db.connectionName(); }

    // `db` is declared first, so it is constructed before the constructor body. That is why
    // `prepare` can already use its connection.
    TestDb db;
    // The tests read back the prompts shown during a test through `texts()` and `asked()`, to
    // count error messages and compare their wording.
    Prompts::Script prompts;
};

// Returns the new contact's key. The tests keep it to open that contact later or to read its row
// back.
qint64 addContact(const QString &connection, const QVariantMap &columns) {
    return ContactStore(connection).insertContact(columns);
}

// `contact` defaults to 0, which the tests treat as a call belonging to no contact, as the queries
// on `CONTCODE <> 0` show.
void addCall(const QString &connection, const QDateTime &at, const QString &number, qint64 contact = 0) {
    Db::exec(connection, "INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (:T, :N, :C)",
             {{"T", at}, {"N", number}, {"C", contact}});
}

// Converts the single value of a query to `qint64`. It serves both for `COUNT(*)` and for fetching
// one key with `SELECT AA`.
qint64 count(const QString &connection, const QString &sql, const QVariantMap &values = {}) {
    return Db::scalar(connection, sql, values).toLongLong();
}

// Reads the stored row as a map of column name to value. Untouched columns come back null, which
// the tests check with `isNull()`.
QVariantMap contactRow(const QString &connection, qint64 aa) {
    return ContactStore(connection).readContact(aa);
}

// Returns null unless exactly one editor is open. So `QVERIFY(e)` also proves that no second or
// stray editor window was created.
TForm3 *onlyEditor() {
    const QList<TForm3 *> open = openContactEditors();
    return open.size() == 1 ? open.first() : nullptr;
}

// Looks up the line edit the editor binds to a database column. The tests type into it as a user
// would.
QLineEdit *edit(TForm3 *f, const QString &column) {
    return f->fieldEdit(column);
}

// Clicks `BitBtn1` with the mouse, so the save runs through the button's connection. The double-OK
// test also calls `OKButtonClick` directly.
void ok(TForm3 *f) {
    QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
}

// A trigger that refuses updates of a table while the switch table holds a row: a real failure of the database
// in the middle of a save.
void addFailSwitch(const QString &connection, const QString &table) {
    // The switch table stays empty during start-up. A test arms the trigger by inserting a row and
    // disarms it by deleting it, without dropping the trigger.
    Db::exec(connection, "CREATE TABLE FAIL_SWITCH (X INTEGER)");
    Db::exec(connection, "CREATE EXCEPTION E_REFUSED 'refused by the test'");
    // The trigger fires only before updates. Inserting a new contact still works, while a later
    // update of the same table inside the save raises `E_REFUSED`.
    Db::exec(connection, QStringLiteral("CREATE TRIGGER T_REFUSE FOR %1 BEFORE UPDATE AS BEGIN "
                                        "IF (EXISTS (SELECT 1 FROM FAIL_SWITCH)) THEN EXCEPTION E_REFUSED; END")
                             .arg(table));
}

} // namespace

// Each test builds its own `Fixture`, so every case starts from an empty database and newly
// created windows.
class TestEpafi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void newContact();
    void newContactForCall_data();
    void newContactForCall();
    void editAndSaveKeepsThePosition_data();
    void editAndSaveKeepsThePosition();
    void storedContactShowsItsOwnData();
    void nameDayCaption_data();
    void nameDayCaption();
    void remindBoxes_data();
    void remindBoxes();
    void emptyNameKeepsTheWindowAndASecondOkStoresOnce();
    void failingStepLeavesTheDatabaseUnchanged_data();
    void failingStepLeavesTheDatabaseUnchanged();
    void twoEditorsAtOnce();
    void birthdayFromTheCalendarOrEmpty();
    void failedOpeningDoesNotLeakItsRequest();
};

// With the US English locale, dates show as month/day/year, for example 3/14/1980. Name-day
// captions read like "23 April, Thu.".
void TestEpafi::initTestCase() {
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Resets the exit state after every test, including one that failed before its `Fixture` went
// away, so it cannot leak into the next test.
void TestEpafi::cleanup() {
    AppExitState = 0;
}

// The stored call has the same number typed into the new contact. This shows that typing a number
// does not take over calls; only opening from a call does that.
void TestEpafi::newContact() {
    const QDateTime at(QDate(2026, 3, 5), QTime(9, 5));
    Fixture f([&](const QString &c) { addCall(c, at, "2101234567"); });
    // Opens the editor for a new contact; the tests expect mode 0.
    Form2->GradButton2Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    // Each editor gets its own object name, "contactform" followed by a number, so several editors
    // can be told apart.
    QVERIFY(QRegularExpression("^contactform\\d+$").match(e->objectName()).hasMatch());
    QCOMPARE(e->windowTitle(), QStringLiteral("Melvaro - New contact"));
    QCOMPARE(e->mode(), 0);
    QCOMPARE(e->Label39->text(), QStringLiteral("Label39"));
    QCOMPARE(e->PageControl1->currentWidget(), e->TabSheet7); // the Notes page
    QCOMPARE(e->MyRollOut1Button->text(), QStringLiteral("Press to select"));
    // The editor works on a connection of its own, separate from the main window's connection.
    QVERIFY(e->connectionName() != Db::mainConnectionName);

    edit(e, "ONOMA")->setText(QStringLiteral("Νίκος Παπαδόπουλος"));
    edit(e, "COMPANY")->setText("Acme");
    edit(e, "TIL1_WORK")->setText("2101234567"); // the number of the stored call: still no call changes hands
    edit(e, "YOUTUBEURL")->setText("https://example.org/channel");
    // The birthday edit is read in US order: "3/14/1980" must be stored as 14 March 1980.
    e->DBEdit30->setText("3/14/1980");
    QPointer<TForm3> guard(e);
    ok(e);
    // The window goes away only after the click has returned. `QTRY_VERIFY` keeps processing
    // events until the `QPointer` turns null.
    QTRY_VERIFY(guard.isNull());

    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES"), 1);
    const qint64 key = count(f.c(), "SELECT AA FROM EPAFES");
    const QVariantMap row = contactRow(f.c(), key);
    QCOMPARE(row.value("ONOMA").toString(), QStringLiteral("Νίκος Παπαδόπουλος"));
    QCOMPARE(row.value("COMPANY").toString(), QStringLiteral("Acme"));
    QCOMPARE(row.value("YOUTUBEURL").toString(), QStringLiteral("https://example.org/channel"));
    QCOMPARE(row.value("BIRTHDAY").toDate(), QDate(1980, 3, 14));
    // Fields left untouched are stored as NULL, not as empty strings.
    QVERIFY(row.value("ANNIVERSARY").isNull());
    QVERIFY(row.value("PROFESSION").isNull());
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM INCOMING WHERE CONTCODE <> 0"), 0);
    // After the save the main window's contacts list is reloaded and shows the new row.
    QCOMPARE(Form2->contactsPage->list().recordCount(), 1);
    QCOMPARE(Form2->contactsPage->list().textAt(0, "ONOMA"), QStringLiteral("Νίκος Παπαδόπουλος"));
}

void TestEpafi::newContactForCall_data() {
    // Each row pairs a call's number with the phone field it should land in. A number starting
    // with 69 goes to the mobile field. A 69 further inside, as in 2106912345, still counts as a
    // landline. A withheld call fills no field.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("column"); // empty: the contact gets no number
    QTest::newRow("mobile-69") << "6912345678"
                               << "KINITO1_WORK";
    QTest::newRow("landline-21") << "2101234567"
                                 << "TIL1_WORK";
    QTest::newRow("69-further-inside") << "2106912345"
                                       << "TIL1_WORK";
    QTest::newRow("withheld") << "NO NUMBER"
                              << "";
}

void TestEpafi::newContactForCall() {
    QFETCH(QString, number);
    QFETCH(QString, column);
    const QDate day(2026, 3, 5);
    // Four calls in all: two of the tested number and two of another number, interleaved by time.
    // This lets the test check that only the tested number's calls change hands.
    Fixture f([&](const QString &c) {
        addCall(c, QDateTime(day, QTime(8, 0)), "2310000000");
        addCall(c, QDateTime(day, QTime(9, 0)), number);
        addCall(c, QDateTime(day, QTime(10, 0)), "2310000000");
        addCall(c, QDateTime(day, QTime(11, 0)), number); // newest: the calls list's current row
    });
    // The newest call must be row 0 and current, because the editor takes its number from the
    // current call.
    QCOMPARE(Form2->data().INCOMING.textAt(0, "NMBR"), number);
    // Opens a new contact for the current call. The tag stays 0, so the editor runs as a new
    // contact, not as an edit.
    Form2->GradButton9Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Melvaro - New contact"));
    QCOMPARE(Form2->PopupMenu10Tag, 0);
    for (const QString &phone : QStringList{"TIL1_WORK", "KINITO1_WORK"})
        QCOMPARE(edit(e, phone)->text(), phone == column ? number : QString());
    // `Label39` shows the call's number only when the number was placed in a field; otherwise it
    // keeps its default text.
    QCOMPARE(e->Label39->text(), column.isEmpty() ? QStringLiteral("Label39") : number);

    edit(e, "ONOMA")->setText("Caller");
    QPointer<TForm3> guard(e);
    ok(e);
    QTRY_VERIFY(guard.isNull());
    const qint64 key = count(f.c(), "SELECT AA FROM EPAFES WHERE ONOMA = 'Caller'");
    QVERIFY(key > 0);
    // A number placed in a field moves both of its calls to the new contact. The withheld calls
    // keep `CONTCODE` 0, so the query still finds 2 of them either way.
    const qint64 expected = column.isEmpty() ? 0 : key;
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM INCOMING WHERE NMBR = :N AND CONTCODE = :K",
                   {{"N", number}, {"K", expected}}),
             2);
    // Calls of the other number must remain without a contact.
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM INCOMING WHERE NMBR <> :N AND CONTCODE <> 0", {{"N", number}}), 0);

    // The calls list was refreshed: every call of the number shows the name now.
    const PagedList &calls = Form2->data().INCOMING;
    // All four calls are still listed, so the refresh reloaded the list rather than filtering it.
    QCOMPARE(calls.rowCount(), 4);
    for (int row = 0; row < calls.rowCount(); ++row) {
        const bool mine = calls.textAt(row, "NMBR") == number && !column.isEmpty();
        QCOMPARE(calls.textAt(row, "ONOMA"), mine ? QStringLiteral("Caller") : QString());
    }
}

void TestEpafi::editAndSaveKeepsThePosition_data() {
    // The kept position is a row number, not a contact. Renaming Beta to Zeta sorts the list as
    // Alpha, Gamma, Zeta, so position 2 then holds Gamma.
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("currentAfter"); // the contact at the kept position
    QTest::newRow("same-name") << "Beta"
                               << "Beta";
    QTest::newRow("renamed-to-the-end") << "Zeta"
                                        << "Gamma";
}

void TestEpafi::editAndSaveKeepsThePosition() {
    QFETCH(QString, newName);
    QFETCH(QString, currentAfter);
    qint64 beta = 0;
    Fixture f([&](const QString &c) {
        addContact(c, {{"ONOMA", "Alpha"}});
        beta = addContact(c, {{"ONOMA", "Beta"}, {"COMPANY", "Acme"}, {"TIL1_HOME", "2100000001"}});
        addContact(c, {{"ONOMA", "Gamma"}});
    });
    ContactList &list = Form2->contactsPage->list();
    // Contacts sort by name, so row index 1 is Beta. The edit button opens the current contact of
    // this list.
    list.setCurrentRow(1);
    QCOMPARE(list.currentKey(), beta);
    Form2->GradButton3Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    QCOMPARE(e->mode(), 1);
    QCOMPARE(e->windowTitle(), QStringLiteral("Melvaro - Contact: Beta"));
    QCOMPARE(edit(e, "COMPANY")->text(), QStringLiteral("Acme"));
    QCOMPARE(edit(e, "TIL1_HOME")->text(), QStringLiteral("2100000001"));

    edit(e, "ONOMA")->setText(newName);
    edit(e, "COMPANY")->setText("Acme Two");
    // Clearing a phone field must store NULL, not an empty string.
    edit(e, "TIL1_HOME")->clear();
    QPointer<TForm3> guard(e);
    ok(e);
    QTRY_VERIFY(guard.isNull());
    // Still three contacts: editing updated Beta's row in place and inserted none.
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES"), 3);
    const QVariantMap row = contactRow(f.c(), beta);
    QCOMPARE(row.value("ONOMA").toString(), newName);
    QCOMPARE(row.value("COMPANY").toString(), QStringLiteral("Acme Two"));
    QVERIFY(row.value("TIL1_HOME").isNull());
    // `recNo` counts from one, so 2 is the row chosen before the edit. The same-name case proves
    // it, since Beta stays there.
    QCOMPARE(list.recNo(), 2);
    QCOMPARE(list.textAt(list.currentRow(), "ONOMA"), currentAfter);
    // The main data set's current record follows the list. With an unchanged name it also shows
    // the new company without reopening.
    QCOMPARE(Form2->data().EPAFES.text("ONOMA"), currentAfter);
    if (newName == currentAfter)
        QCOMPARE(Form2->data().EPAFES.text("COMPANY"), QStringLiteral("Acme Two"));
}

void TestEpafi::storedContactShowsItsOwnData() {
    qint64 maria = 0;
    qint64 other = 0;
    qint64 photo = 0;
    const QDateTime future(QDate(2030, 1, 2), QTime(10, 30));
    Fixture f([&](const QString &c) {
        // Aaron sorts first and becomes the list's current row. The editor must therefore load
        // Maria by the key in the tag, not by the list's position.
        other = addContact(c, {{"ONOMA", "Aaron"}});
        maria = addContact(c, {{"ONOMA", "Maria"}, {"BIRTHDAY", QDate(1990, 2, 28)}});
        ContactStore store(c);
        // "Work" and "work" differ only in case, and only the exact linked name may be ticked.
        for (const QString &name : QStringList{"Friends", "Work", "work"})
            store.addCategory(name);
        store.linkCategory(maria, "Work");
        store.linkCategory(other, "Friends");
        // A 60×60 red image stored as Maria's photo, so the test can check the shown picture by
        // the colour of its centre pixel.
        photo = store.addFile({0, maria, QDateTime(QDate(2026, 1, 1), QTime(12, 0)), QStringLiteral("face.png"),
                               QVariant(), FileKind::Photo},
                              encodedImage(Qt::red, {60, 60}));
        store.setPicture(maria, photo);
        // Two appointments for Maria and one for Aaron. Only Maria's two may appear in her list.
        for (const auto &[subject, when] : {std::pair{"Dentist", future}, std::pair{"Lawyer", future.addDays(1)}})
            Db::exec(c, "INSERT INTO RANDEVU (TYPE, CONTCODE, SUBJECT, STARTDATE) VALUES ('App.', :K, :S, :D)",
                     {{"K", maria}, {"S", QString::fromUtf8(subject)}, {"D", when}});
        Db::exec(c, "INSERT INTO RANDEVU (TYPE, CONTCODE, SUBJECT, STARTDATE) VALUES ('App.', :K, 'Not hers', :D)",
                 {{"K", other}, {"D", future}});
    });
    QCOMPARE(Form2->contactsPage->list().currentKey(), other); // the contacts page stands elsewhere
    // The tag carries the key of the contact to open; `MenuItem41Click` opens that contact for
    // editing.
    Form2->PopupMenu10Tag = int(maria);
    Form2->MenuItem41Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Melvaro - Contact: Maria"));
    QCOMPARE(e->DBEdit30->text(), QStringLiteral("2/28/1990"));
    QCOMPARE(e->DBEdit31->text(), QString());

    QStringList ticked, all;
    for (int i = 0; i < e->CheckListBox1->count(); ++i) {
        all << e->CheckListBox1->item(i)->text();
        if (e->CheckListBox1->item(i)->checkState() == Qt::Checked)
            ticked << e->CheckListBox1->item(i)->text();
    }
    QCOMPARE(all, (QStringList{"Friends", "Work", "work"}));
    QCOMPARE(ticked, QStringList{"Work"});

    QSet<QString> rows;
    for (int i = 0; i < e->ListView3->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = e->ListView3->topLevelItem(i);
        // Column 2 holds the appointment's key. It must be positive, and the column stays hidden.
        QVERIFY(item->text(2).toLongLong() > 0);
        rows << item->text(0) + " | " + item->text(1);
    }
    // The rows are compared as a set, so the order of the list is not tested.
    QCOMPARE(rows, (QSet<QString>{Dates::formatShortDateTime(future) + " | Dentist",
                                  Dates::formatShortDateTime(future.addDays(1)) + " | Lawyer"}));
    QVERIFY(e->ListView3->isColumnHidden(2));

    const QImage shown = e->Image3->pixmap().toImage();
    QVERIFY(!shown.isNull());
    QCOMPARE(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::red));

    // Saving without a change keeps the picture and the categories (none of the pending lists ran).
    QPointer<TForm3> guard(e);
    ok(e);
    QTRY_VERIFY(guard.isNull());
    // Saving without changes keeps `PIC_AA` pointing at the same photo and keeps the linked
    // categories.
    QCOMPARE(contactRow(f.c(), maria).value("PIC_AA").toLongLong(), photo);
    QCOMPARE(ContactStore(f.c()).contactCategories(maria), QStringList{"Work"});

    // A contact without a picture shows the program's neutral one.
    Form2->PopupMenu10Tag = int(other);
    Form2->MenuItem41Click();
    e = onlyEditor();
    QVERIFY(e);
    const QImage none = e->Image3->pixmap().toImage();
    QVERIFY(!none.isNull());
    // The neutral picture must not be red, which also shows that Maria's photo was not carried
    // over to this editor.
    QVERIFY(QColor(none.pixel(none.width() / 2, none.height() / 2)) != QColor(Qt::red));
}

void TestEpafi::nameDayCaption_data() {
    // A name day shows as the name, a dash and its date in the "d MMMM, ddd." form. 23 April 2026
    // is a Thursday. A trailing asterisk is kept as it is, and with no name day the button asks to
    // select one.
    QTest::addColumn<QVariant>("nameDay");
    QTest::addColumn<QString>("caption");
    QTest::newRow("with-name-day") << QVariant(QStringLiteral("Γεώργιος"))
                                   << QStringLiteral("Γεώργιος - 23 April, Thu.");
    QTest::newRow("movable-feast-mark") << QVariant(QStringLiteral("Γεώργιος*"))
                                        << QStringLiteral("Γεώργιος* - 23 April, Thu.");
    QTest::newRow("none") << QVariant() << QStringLiteral("Press to select");
}

void TestEpafi::nameDayCaption() {
    QFETCH(QVariant, nameDay);
    QFETCH(QString, caption);
    qint64 key = 0;
    Fixture f([&](const QString &c) {
        // The name-day date is stored only together with a name day, so the "none" row has both
        // columns null.
        key = addContact(c, {{"ONOMA", "Γιώργος"},
                             {"NAMEDAY", nameDay},
                             {"NAMEDAYDATE", nameDay.isNull() ? QVariant() : QVariant(QDate(2026, 4, 23))}});
    });
    Form2->PopupMenu10Tag = int(key);
    Form2->MenuItem41Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Melvaro - Contact: Γιώργος"));
    QCOMPARE(e->MyRollOut1Button->text(), caption);
}

void TestEpafi::remindBoxes_data() {
    // ISSET and REMITTED tick the box of their type, while ISNOTSET and CANCELLED do not. Birth.,
    // Anniv. and ND map to `CheckBox1`, `CheckBox2` and `CheckBox3`. An App. reminder ticks none
    // of them.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("birthday-set") << "Birth."
                                  << "ISSET" << true;
    QTest::newRow("birthday-snoozed") << "Birth."
                                      << "REMITTED" << true;
    QTest::newRow("birthday-not-set") << "Birth."
                                      << "ISNOTSET" << false;
    QTest::newRow("birthday-cancelled") << "Birth."
                                        << "CANCELLED" << false;
    QTest::newRow("anniversary-snoozed") << "Anniv."
                                         << "REMITTED" << true;
    QTest::newRow("name-day-set") << "ND"
                                  << "ISSET" << true;
    QTest::newRow("appointment-is-no-celebration") << "App."
                                                   << "ISSET" << false;
}

void TestEpafi::remindBoxes() {
    QFETCH(QString, type);
    QFETCH(QString, state);
    QFETCH(bool, ticked);
    qint64 key = 0;
    Fixture f([&](const QString &c) {
        key = addContact(c, {{"ONOMA", "Eleni"}});
        const qint64 other = addContact(c, {{"ONOMA", "Other"}});
        Db::exec(c, "INSERT INTO RANDEVU (TYPE, CONTCODE, RMDSTATE) VALUES (:T, :K, :S)",
                 {{"T", type}, {"K", key}, {"S", state}});
        // Another contact's set reminders tick nothing here.
        for (const QString &t : QStringList{"Birth.", "Anniv.", "ND"})
            Db::exec(c, "INSERT INTO RANDEVU (TYPE, CONTCODE, RMDSTATE) VALUES (:T, :K, 'ISSET')",
                     {{"T", t}, {"K", other}});
    });
    Form2->PopupMenu10Tag = int(key);
    Form2->MenuItem41Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    // Each box must be ticked only when its own type is the seeded type and the state ticks. All
    // other boxes stay unticked.
    const QHash<QString, QCheckBox *> boxes{{"Birth.", e->CheckBox1}, {"Anniv.", e->CheckBox2}, {"ND", e->CheckBox3}};
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        QCOMPARE(it.value()->isChecked(), it.key() == type && ticked);
}

void TestEpafi::emptyNameKeepsTheWindowAndASecondOkStoresOnce() {
    Fixture f;
    Form2->GradButton2Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    edit(e, "COMPANY")->setText("Acme");
    edit(e, "KINITO2_HOME")->setText("6900000000");
    ok(e);
    // A missing name stops the save with this one prompt. The window stays open, the typed fields
    // are kept and nothing is stored.
    QCOMPARE(f.prompts.texts(), QStringList{"You should give some name to contact."});
    QCOMPARE(onlyEditor(), e);
    QCOMPARE(edit(e, "COMPANY")->text(), QStringLiteral("Acme"));
    QCOMPARE(edit(e, "KINITO2_HOME")->text(), QStringLiteral("6900000000"));
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES"), 0);

    // `keyClicks` types the name through key events rather than `setText`, as a user would.
    QTest::keyClicks(edit(e, "ONOMA"), "Named");
    QPointer<TForm3> guard(e);
    ok(e);
    // A second OK reaching the window before it is gone stores the same contact again, never a second one.
    if (guard)
        guard->OKButtonClick();
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES"), 1);
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES WHERE ONOMA = 'Named' AND KINITO2_HOME = '6900000000'"), 1);
    QCOMPARE(f.prompts.texts().size(), 1);
}

void TestEpafi::failingStepLeavesTheDatabaseUnchanged_data() {
    // Four ways a save can fail. An update of the calls can be refused after the contact was
    // inserted. An update of a stored contact can be refused. A 250-character name can be too long
    // for its column. "13/45/2026" is not a valid date.
    QTest::addColumn<QString>("failure");
    QTest::newRow("calls-update-refused") << "calls";
    QTest::newRow("contact-update-refused") << "stored";
    QTest::newRow("name-too-long") << "long-name";
    QTest::newRow("date-that-is-no-date") << "bad-date";
}

void TestEpafi::failingStepLeavesTheDatabaseUnchanged() {
    QFETCH(QString, failure);
    const QString number = "6977777777";
    qint64 stored = 0;
    Fixture f([&](const QString &c) {
        addCall(c, QDateTime(QDate(2026, 5, 1), QTime(12, 0)), number);
        stored = addContact(c, {{"ONOMA", "Stored"}, {"COMPANY", "Old"}});
        if (failure == "calls")
            addFailSwitch(c, "INCOMING");
        if (failure == "stored")
            addFailSwitch(c, "EPAFES");
    });
    const bool switched = failure == "calls" || failure == "stored";
    // The switch is armed only after the fixture, once the start-up windows have loaded.
    if (switched)
        Db::exec(f.c(), "INSERT INTO FAIL_SWITCH (X) VALUES (1)");

    // The "stored" case edits the existing contact. The others open a new contact from the single
    // call, so the save also has calls to take over.
    if (failure == "stored") {
        Form2->PopupMenu10Tag = int(stored);
        Form2->MenuItem41Click();
    } else {
        Form2->GradButton9Click();
    }
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    const QString name = failure == "long-name" ? QString(250, QLatin1Char('x')) : QStringLiteral("New name");
    edit(e, "ONOMA")->setText(name);
    edit(e, "COMPANY")->setText("New company");
    if (failure == "bad-date")
        e->DBEdit30->setText("13/45/2026");
    ok(e);

    // Each failure shows exactly one error prompt. For the bad date, the prompt quotes what was
    // typed.
    QCOMPARE(f.prompts.asked().size(), 1);
    QCOMPARE(f.prompts.asked().first().kind, Prompts::Kind::Error);
    if (failure == "bad-date")
        QVERIFY(f.prompts.texts().first().contains("13/45/2026"));
    QCOMPARE(onlyEditor(), e);
    QCOMPARE(edit(e, "ONOMA")->text(), name);
    QCOMPARE(edit(e, "COMPANY")->text(), QStringLiteral("New company"));
    // After a failed insert the editor stays in mode 0. A retry therefore inserts again rather
    // than updating a row that was rolled back.
    QCOMPARE(e->mode(), failure == "stored" ? 1 : 0);
    // Still only the seeded contact with its old company, and no call linked: nothing of the
    // failed save remains.
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES"), 1);
    QCOMPARE(contactRow(f.c(), stored).value("COMPANY").toString(), QStringLiteral("Old"));
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM INCOMING WHERE CONTCODE <> 0"), 0);

    // Put right, the same window stores the contact once.
    if (switched)
        Db::exec(f.c(), "DELETE FROM FAIL_SWITCH");
    if (failure == "long-name")
        edit(e, "ONOMA")->setText("Short");
    if (failure == "bad-date")
        e->DBEdit30->setText("12/24/2001");
    QPointer<TForm3> guard(e);
    ok(e);
    QTRY_VERIFY(guard.isNull());
    // The retry succeeds without a second prompt.
    QCOMPARE(f.prompts.asked().size(), 1);
    // The stored contact is updated in place, so the count stays at 1. In the other cases a new
    // contact is added, giving 2.
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES"), failure == "stored" ? 1 : 2);
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES WHERE COMPANY = 'New company'"), 1);
    if (failure != "stored") {
        const qint64 key = count(f.c(), "SELECT AA FROM EPAFES WHERE COMPANY = 'New company'");
        // Even the cases that failed on the name or the date take over the call once the retry
        // succeeds.
        QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM INCOMING WHERE CONTCODE = :K", {{"K", key}}), 1);
    }
    if (failure == "bad-date")
        QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES WHERE BIRTHDAY = '2001-12-24'"), 1);
}

void TestEpafi::twoEditorsAtOnce() {
    Fixture f;
    Form2->GradButton2Click();
    Form2->GradButton2Click();
    const QList<TForm3 *> open = openContactEditors();
    QCOMPARE(open.size(), 2);
    // The two editors need different object names and different connections, so neither save
    // touches the other editor's state.
    QVERIFY(open[0]->objectName() != open[1]->objectName());
    QVERIFY(open[0]->connectionName() != open[1]->connectionName());
    for (TForm3 *e : open)
        QVERIFY(e->objectName().startsWith("contactform"));
    edit(open[0], "ONOMA")->setText("First");
    edit(open[1], "ONOMA")->setText("Second");
    edit(open[1], "DOY")->setText("Tax office B");
    QPointer<TForm3> a(open[0]), b(open[1]);
    ok(b);
    QTRY_VERIFY(b.isNull());
    QVERIFY(a);
    // Saving the second editor left the first one open with its typed name intact.
    QCOMPARE(edit(a, "ONOMA")->text(), QStringLiteral("First"));
    ok(a);
    QTRY_VERIFY(a.isNull());
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES"), 2);
    // `DOY` was typed only in the second editor. The first contact's NULL shows that the input did
    // not cross over.
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES WHERE ONOMA = 'First' AND DOY IS NULL"), 1);
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM EPAFES WHERE ONOMA = 'Second' AND DOY = 'Tax office B'"), 1);
    QCOMPARE(Form2->contactsPage->list().recordCount(), 2);
}

void TestEpafi::birthdayFromTheCalendarOrEmpty() {
    Fixture f;
    Form2->GradButton2Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    const QDate chosen(2026, 3, 5);
    // The click below blocks while the calendar dialog runs modally. This zero-delay timer fires
    // inside that loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [chosen] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *calendar = dialog->findChild<QCalendarWidget *>("Calendar");
        QVERIFY(calendar);
        // With an empty birthday edit, the calendar opens on today's date.
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        calendar->setSelectedDate(chosen);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(e->SpeedButton5, Qt::LeftButton);
    // The chosen date is written back in US order: 5 March 2026 shows as "3/5/2026".
    QCOMPARE(e->DBEdit30->text(), QStringLiteral("3/5/2026"));
    // Cancelling the calendar keeps what the edit holds; an empty anniversary stays empty.
    QTimer::singleShot(0, [] {
        // The timer checks the dialog is actually there before rejecting it, so the test does not
        // crash if none opened.
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QTest::mouseClick(e->SpeedButton6, Qt::LeftButton);
    QCOMPARE(e->DBEdit31->text(), QString());
    edit(e, "ONOMA")->setText("Dated");
    QPointer<TForm3> guard(e);
    ok(e);
    QTRY_VERIFY(guard.isNull());
    const QVariantMap row = contactRow(f.c(), count(f.c(), "SELECT AA FROM EPAFES"));
    // The date picked in the calendar was stored, while the cancelled anniversary stayed NULL.
    QCOMPARE(row.value("BIRTHDAY").toDate(), chosen);
    QVERIFY(row.value("ANNIVERSARY").isNull());
}

void TestEpafi::failedOpeningDoesNotLeakItsRequest() {
    Fixture f;
    // 4711 is a key the fresh database does not contain, so opening this contact must fail.
    Form2->PopupMenu10Tag = 4711; // no such contact
    Form2->MenuItem41Click();
    // The failed opening leaves no editor open, shows one error prompt and resets the tag to 0.
    QTRY_COMPARE(openContactEditors().size(), 0);
    QCOMPARE(f.prompts.asked().size(), 1);
    QCOMPARE(f.prompts.asked().first().kind, Prompts::Kind::Error);
    QCOMPARE(Form2->PopupMenu10Tag, 0);
    // Because the tag was reset, the same menu item now opens a new contact in mode 0 rather than
    // retrying the missing key.
    Form2->MenuItem41Click();
    TForm3 *e = onlyEditor();
    QVERIFY(e);
    QCOMPARE(e->mode(), 0);
    QCOMPARE(e->windowTitle(), QStringLiteral("Melvaro - New contact"));
}

// `QTEST_MAIN` creates the application and runs the slots in order. The moc include is needed
// because the `Q_OBJECT` class is declared in this source file.
QTEST_MAIN(TestEpafi)
#include "tst_epafi.moc"
