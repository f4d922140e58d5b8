// The formatting toolbar shared by the appointment editor and the message editor: which command each
// control sends, its hint, and the boxes and colour buttons.

#include "calendar/htmleditorbar.h"

#include "app/localization.h"
#include <QComboBox>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

Q_DECLARE_METATYPE(HtmlEditorBar::Kind)

namespace {

// Gathers, in emission order, the address of the EditorCommand carried as the first argument of
// each commandRequested signal that the spy recorded. Comparing the whole list checks both which
// commands were sent and that no extra ones were sent.
QStringList addresses(const QSignalSpy &spy) {
    QStringList out;
    for (const QList<QVariant> &call : spy)
        out << call.at(0).value<EditorCommand>().address();
    return out;
}

} // namespace

// Qt Test case for HtmlEditorBar. QTEST_MAIN runs each private slot in declaration order, and a
// slot ending in _data supplies the rows for the slot of the same name without that suffix.
class TestHtmlEditorBar : public QObject {
    Q_OBJECT

private slots:
    void buttons_data();
    void buttons();
    void imageOnlyInTheMessageEditor();
    void boxNames_data();
    void boxNames();
    void sizeBoxFollowsTheSizeButtons_data();
    void sizeBoxFollowsTheSizeButtons();
    void boxesSendTheChosenValue();
    void fontBoxFilledWithTheSecondSelected();
    void colourButtons();
    void linkAddressIsSentAsItStands();
    void pictureIsInsertedByItsFileUrl();
    void hintsCanBeTranslated();
    void narrowWindowWrapsTheBar();
    void hintsFromTheStringTable_data();
    void hintsFromTheStringTable();
};

// One row per toolbar button: its object name, the tooltip it must show, and the command address
// one click must send. The createLink row expects the address that the askLinkAddress stub in
// buttons() returns.
void TestHtmlEditorBar::buttons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("address");

    const struct {
        const char *name, *hint, *address;
    } rows[] = {
        {"SpeedButton8", "Bold", "javascript: cmnd('bold',null)"},
        {"SpeedButton9", "Italic", "javascript: cmnd('italic',null)"},
        {"SpeedButton10", "Underline", "javascript: cmnd('underline',null)"},
        {"SpeedButton13", "Strikethrough", "javascript: cmnd('strikethrough',null)"},
        {"SpeedButton11", "Increase font", "javascript: cmnd('increasefontsize',null)"},
        {"SpeedButton12", "Decrease font", "javascript: cmnd('decreasefontsize',null)"},
        {"SpeedButton27", "Remove format", "javascript: cmnd('removeFormat',null)"},
        {"SpeedButton23", "List with Numbers", "javascript: cmnd('insertorderedlist',null)"},
        {"SpeedButton24", "List with Dots", "javascript: cmnd('insertunorderedlist',null)"},
        {"SpeedButton25", "Indent", "javascript: cmnd('indent',null)"},
        {"SpeedButton26", "Outdent", "javascript: cmnd('outdent',null)"},
        {"SpeedButton15", "Undo", "javascript: cmnd('undo',null)"},
        {"SpeedButton16", "Redo", "javascript: cmnd('redo',null)"},
        {"SpeedButton17", "Subscript", "javascript: cmnd('subscript',null)"},
        {"SpeedButton18", "Superscript", "javascript: cmnd('superscript',null)"},
        {"SpeedButton19", "Justify left", "javascript: cmnd('justifyleft',null)"},
        {"SpeedButton20", "Justify center", "javascript: cmnd('justifycenter',null)"},
        {"SpeedButton21", "Justify right", "javascript: cmnd('justifyright',null)"},
        {"SpeedButton22", "Justify full", "javascript: cmnd('justifyfull',null)"},
        {"SpeedButton28", "Insert hyperlink", "javascript: cmnd('createLink','http://example.test/')"},
        {"SpeedButton29", "Remove hyperlink", "javascript: cmnd('UnLink',null)"},
    };
    // The object name is also used as the row tag, so a failure report names the button.
    for (const auto &r : rows)
        QTest::newRow(r.name) << r.name << r.hint << r.address;
}

void TestHtmlEditorBar::buttons() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(QString, address);
    // Both editors carry the same entry under the same name.
    for (HtmlEditorBar::Kind kind : {HtmlEditorBar::Kind::Appointment, HtmlEditorBar::Kind::Message}) {
        // Each row is checked against both kinds of bar, so the two editors must agree on the
        // name, the hint and the command.
        HtmlEditorBar bar(kind);
        // This stub replaces the dialog that asks for a link address, so clicking SpeedButton28
        // sends createLink with this value instead of waiting for the user. The other buttons
        // never call it.
        bar.askLinkAddress = [] { return QStringLiteral("http://example.test/"); };
        QCOMPARE(bar.objectName(), QStringLiteral("Panel1"));
        auto *button = bar.findChild<QToolButton *>(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), hint);
        // Buttons must not take keyboard focus when clicked.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QSignalSpy spy(&bar, &HtmlEditorBar::commandRequested);
        button->click();
        // QStringList(address) is a one-element list, so each click must send exactly one command.
        QCOMPARE(addresses(spy), QStringList(address));
    }
}

// SpeedButton14, the image button, exists only in the Message bar. The appointment bar must have
// no child with that name at all, not merely a hidden one.
void TestHtmlEditorBar::imageOnlyInTheMessageEditor() {
    HtmlEditorBar appointment(HtmlEditorBar::Kind::Appointment);
    QVERIFY(!appointment.findChild<QToolButton *>("SpeedButton14"));
    HtmlEditorBar message(HtmlEditorBar::Kind::Message);
    auto *image = message.findChild<QToolButton *>("SpeedButton14");
    QVERIFY(image);
    QCOMPARE(image->toolTip(), QStringLiteral("Insert image"));
}

// The two kinds name their boxes differently: ComboBox9 and ComboBox10 for appointments, ComboBox1
// and ComboBox2 for messages.
void TestHtmlEditorBar::boxNames_data() {
    QTest::addColumn<HtmlEditorBar::Kind>("kind");
    QTest::addColumn<QString>("fontBox");
    QTest::addColumn<QString>("sizeBox");
    QTest::newRow("appointment-editor") << HtmlEditorBar::Kind::Appointment << "ComboBox9"
                                        << "ComboBox10";
    QTest::newRow("message-editor") << HtmlEditorBar::Kind::Message << "ComboBox1"
                                    << "ComboBox2";
}

void TestHtmlEditorBar::boxNames() {
    QFETCH(HtmlEditorBar::Kind, kind);
    QFETCH(QString, fontBox);
    QFETCH(QString, sizeBox);
    HtmlEditorBar bar(kind);
    auto *font = bar.findChild<QComboBox *>(fontBox);
    auto *size = bar.findChild<QComboBox *>(sizeBox);
    // Both lookups are checked before either box is used.
    QVERIFY(font && size);
    QCOMPARE(font->toolTip(), QStringLiteral("Font"));
    QCOMPARE(font->maxVisibleItems(), 20);
    QCOMPARE(size->toolTip(), QStringLiteral("Font size"));
    // The size box lists seven sizes, and maxVisibleItems of 7 shows them all without scrolling.
    QCOMPARE(size->maxVisibleItems(), 7);
    QStringList items;
    for (int i = 0; i < size->count(); ++i)
        items << size->itemText(i);
    QCOMPARE(items, QStringList({"1", "2", "3", "4", "5", "6", "7"}));
    // The starting size is "3", the middle of the range 1 to 7.
    QCOMPARE(size->currentText(), QStringLiteral("3"));
    QCOMPARE(bar.findChild<QToolButton *>("ColorButton1")->toolTip(), QStringLiteral("Text color"));
    QCOMPARE(bar.findChild<QToolButton *>("ColorButton2")->toolTip(), QStringLiteral("Marking text color"));
}

// The rows cover one step each way and the two limits. At "7", increase leaves "7"; at "1",
// decrease leaves "1". The command is sent in every row, including the limit cases.
void TestHtmlEditorBar::sizeBoxFollowsTheSizeButtons_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("address");
    const QString grow = "javascript: cmnd('increasefontsize',null)";
    const QString shrink = "javascript: cmnd('decreasefontsize',null)";
    QTest::newRow("increase-from-3") << "3"
                                     << "SpeedButton11"
                                     << "4" << grow;
    QTest::newRow("increase-at-7-stays") << "7"
                                         << "SpeedButton11"
                                         << "7" << grow;
    QTest::newRow("decrease-from-3") << "3"
                                     << "SpeedButton12"
                                     << "2" << shrink;
    QTest::newRow("decrease-at-1-stays") << "1"
                                         << "SpeedButton12"
                                         << "1" << shrink;
}

void TestHtmlEditorBar::sizeBoxFollowsTheSizeButtons() {
    QFETCH(QString, start);
    QFETCH(QString, button);
    QFETCH(QString, after);
    QFETCH(QString, address);
    HtmlEditorBar bar(HtmlEditorBar::Kind::Appointment);
    bar.sizeBox()->setCurrentText(start);
    QSignalSpy spy(&bar, &HtmlEditorBar::commandRequested);
    // mid(11) drops the 11-character prefix "SpeedButton", so "SpeedButton11" gives 11 and
    // "SpeedButton12" gives 12, the number that bar.button() takes.
    bar.button(button.mid(11).toInt())->click();
    // For example, start "3" with button 11 must give "4", while start "7" with the same button
    // must stay "7".
    QCOMPARE(bar.sizeBox()->currentText(), after);
    // Moving the selection sends no size command of its own.
    QCOMPARE(addresses(spy), QStringList(address));
}

void TestHtmlEditorBar::boxesSendTheChosenValue() {
    HtmlEditorBar bar(HtmlEditorBar::Kind::Message);
    // Made-up family names keep the test independent of the installed fonts. The apostrophe in the
    // third name tests quoting.
    bar.fontBox()->addItems({"Alpha Sans", "Beta Serif", "Gamma's Mono"});
    // Index 1 is "Beta Serif", so one Down key later the box is on "Gamma's Mono".
    bar.fontBox()->setCurrentIndex(1);
    QSignalSpy spy(&bar, &HtmlEditorBar::commandRequested);
    // A choice by the program sends nothing; a choice by the user does.
    bar.sizeBox()->setCurrentIndex(5);
    QCOMPARE(spy.count(), 0);
    bar.fontBox()->setFocus();
    // Keyboard input counts as a user choice. Down moves the font box to "Gamma's Mono", and Up
    // moves the size box from "6" to "5".
    QTest::keyClick(bar.fontBox(), Qt::Key_Down);
    bar.sizeBox()->setFocus();
    QTest::keyClick(bar.sizeBox(), Qt::Key_Up);
    // The address form puts the value between single quotes and leaves the apostrophe in the name
    // as it is.
    QCOMPARE(addresses(spy),
             QStringList({"javascript: cmnd('fontname','Gamma's Mono')", "javascript: cmnd('FontSize','5')"}));
    // The script form uses double quotes, so the apostrophe needs no escape. The raw literal keeps
    // the expected text exactly as written.
    const QString script = QString::fromUtf8(R"(cmnd("fontname","Gamma's Mono"))");
    QCOMPARE(spy.at(0).at(0).value<EditorCommand>().script(), script);
}

void TestHtmlEditorBar::fontBoxFilledWithTheSecondSelected() {
    HtmlEditorBar bar(HtmlEditorBar::Kind::Appointment);
    QSignalSpy spy(&bar, &HtmlEditorBar::commandRequested);
    // The box is expected to hold exactly the families that QFontDatabase reports. At least two
    // are needed so that index 1 exists.
    const QStringList families = QFontDatabase::families();
    QVERIFY2(families.size() >= 2, "the test machine has fewer than two fonts");
    bar.fillFontBox();
    // The count check below shows the second fill replaced the items rather than appending a
    // second copy.
    bar.fillFontBox(); // shown a second time: filled afresh, not twice
    QCOMPARE(bar.fontBox()->count(), families.size());
    QCOMPARE(bar.fontBox()->currentIndex(), 1);
    QCOMPARE(bar.fontBox()->currentText(), families.at(1));
    QCOMPARE(spy.count(), 0);
}

void TestHtmlEditorBar::colourButtons() {
    HtmlEditorBar bar(HtmlEditorBar::Kind::Appointment);
    // Defaults before any dialog: black text and yellow marking.
    QCOMPARE(bar.textColour(), QColor(Qt::black));
    QCOMPARE(bar.markingColour(), QColor(Qt::yellow));

    QList<QColor> answers;
    QList<QColor> offered;
    // The stub records the colour the bar offers and returns the next queued answer. An invalid
    // QColor() stands for a cancelled dialog.
    bar.askColour = [&](const QColor &current) {
        offered << current;
        return answers.takeFirst();
    };
    QSignalSpy spy(&bar, &HtmlEditorBar::commandRequested);
    auto *text = bar.findChild<QToolButton *>("ColorButton1");
    auto *marking = bar.findChild<QToolButton *>("ColorButton2");

    // There are five answers for the five clicks below, used in order.
    answers << QColor(0xc0, 0x1c, 0x28) << QColor(0xc0, 0x1c, 0x28) << QColor() << QColor(Qt::yellow)
            << QColor(0x26, 0xa2, 0x69);
    text->click();    // a new colour: sent
    text->click();    // the same colour again: sent again, for the text now selected
    text->click();    // cancelled: nothing
    marking->click(); // the yellow offered at first, confirmed: sent
    marking->click(); // a new colour
    // Five clicks give four commands, because the cancelled third click sends nothing. Colours are
    // written as upper-case #RRGGBB; for example, QColor(0xc0,0x1c,0x28) becomes #C01C28.
    QCOMPARE(addresses(spy),
             QStringList({"javascript: cmnd('forecolor','#C01C28')", "javascript: cmnd('forecolor','#C01C28')",
                          "javascript: cmnd('hiliteColor','#FFFF00')", "javascript: cmnd('hiliteColor','#26A269')"}));
    // Each button offers the colour it last kept. Text offers black, then #C01C28 twice, since the
    // cancel did not change it. Marking offers yellow, then yellow again, since the confirmed
    // yellow replaced it.
    QCOMPARE(offered,
             QList<QColor>({Qt::black, QColor(0xc0, 0x1c, 0x28), QColor(0xc0, 0x1c, 0x28), Qt::yellow, Qt::yellow}));
    // After the cancel, the text colour is still the last one chosen.
    QCOMPARE(bar.textColour(), QColor(0xc0, 0x1c, 0x28));
    QCOMPARE(bar.markingColour(), QColor(0x26, 0xa2, 0x69));
}

void TestHtmlEditorBar::linkAddressIsSentAsItStands() {
    HtmlEditorBar bar(HtmlEditorBar::Kind::Appointment);
    // The first address has an apostrophe, a double quote and a trailing backslash. The empty
    // QString stands for a cancelled dialog.
    QStringList answers = {"http://example.test/it's\"here\\", QString()};
    bar.askLinkAddress = [&] { return answers.takeFirst(); };
    QSignalSpy spy(&bar, &HtmlEditorBar::commandRequested);
    bar.button(28)->click();
    // Unlike the colour and picture dialogs, a cancelled link dialog still sends a command.
    bar.button(28)->click(); // cancelled: still sent, with an empty address
    QCOMPARE(spy.count(), 2);
    const auto link = spy.at(0).at(0).value<EditorCommand>();
    QCOMPARE(link.name(), QStringLiteral("createLink"));
    // value() holds the address exactly as entered, with no escaping.
    QCOMPARE(link.value(), std::optional<QString>("http://example.test/it's\"here\\"));
    // The script form escapes the double quote and the backslash with backslashes inside double
    // quotes. The apostrophe is left bare.
    const QString script = QString::fromUtf8(R"(cmnd("createLink","http://example.test/it's\"here\\"))");
    QCOMPARE(link.script(), script);
    // An empty address appears as two adjacent single quotes in the address form.
    QCOMPARE(spy.at(1).at(0).value<EditorCommand>().address(), QStringLiteral("javascript: cmnd('createLink','')"));
}

void TestHtmlEditorBar::pictureIsInsertedByItsFileUrl() {
    HtmlEditorBar bar(HtmlEditorBar::Kind::Message);
    QStringList answers = {"/home/ann/Pictures/Καλοκαίρι 1.png", QString()};
    // The stub returns a path containing non-ASCII letters and a space, then an empty string,
    // which stands for a cancelled file dialog.
    bar.askPictureFile = [&] { return answers.takeFirst(); };
    QSignalSpy commands(&bar, &HtmlEditorBar::commandRequested);
    QSignalSpy pictures(&bar, &HtmlEditorBar::pictureInserted);
    bar.button(14)->click();
    bar.button(14)->click(); // cancelled: nothing
    // Only the first click reports a picture. The cancelled click emits neither signal.
    QCOMPARE(pictures.count(), 1);
    // pictureInserted carries the local path as chosen.
    QCOMPARE(pictures.at(0).at(0).toString(), QStringLiteral("/home/ann/Pictures/Καλοκαίρι 1.png"));
    QCOMPARE(addresses(commands),
             QStringList("javascript: cmnd('insertimage','file:///home/ann/Pictures/Καλοκαίρι 1.png')"));
}

void TestHtmlEditorBar::hintsCanBeTranslated() {
    HtmlEditorBar bar(HtmlEditorBar::Kind::Message);
    QStringList asked;
    // The lookup receives the object name and the English hint and returns the hint wrapped in
    // guillemets. The test can therefore see both what was asked for and what was set.
    const auto lookup = [&](const QString &name, const QString &english) {
        asked << name + "=" + english;
        return QStringLiteral("«") + english + QStringLiteral("»");
    };
    bar.applyHints(lookup);
    // The second call must ask for "Bold" again, not "«Bold»". The English text is kept apart from
    // the tooltip, so applying hints twice does not wrap them twice.
    bar.applyHints(lookup); // the English text is looked up again, not the translation
    QCOMPARE(bar.button(8)->toolTip(), QStringLiteral("«Bold»"));
    QCOMPARE(bar.fontBox()->toolTip(), QStringLiteral("«Font»"));
    QVERIFY(asked.contains("SpeedButton14=Insert image"));
    QVERIFY(asked.contains("ColorButton2=Marking text color"));
    QCOMPARE(asked.count("SpeedButton8=Bold"), 2);
    // Every control with a hint: 22 buttons, two colour buttons and two boxes.
    QCOMPARE(asked.size(), 2 * 26);
}

void TestHtmlEditorBar::narrowWindowWrapsTheBar() {
    HtmlEditorBar bar(HtmlEditorBar::Kind::Message);
    // A width of 4000 fits every control on one row. Its height is the baseline for the narrow
    // case.
    const int oneRow = bar.heightForWidth(4000);
    const int narrow = 420;
    // At 420 pixels the bar must need more height than one row, so it wraps its controls onto
    // further rows.
    const int height = bar.heightForWidth(narrow);
    QVERIFY(height > oneRow);
    bar.setGeometry(0, 0, narrow, height);
    bar.show();
    // Positions are read only after the window is exposed, once the layout has placed the
    // children.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Every control stays whole inside the bar; none overlaps another.
    QList<QWidget *> controls;
    // Only widgets carrying the englishHint property are counted. For the message bar there must
    // be exactly 26 of them.
    for (QWidget *w : bar.findChildren<QWidget *>())
        if (w->property("englishHint").isValid())
            controls << w;
    QCOMPARE(controls.size(), 26);
    for (QWidget *w : controls) {
        // mapTo gives each control's top-left corner in bar coordinates, so nested controls are
        // compared in one frame.
        const QRect r(w->mapTo(&bar, QPoint(0, 0)), w->size());
        QVERIFY2(bar.rect().contains(r), qPrintable(w->objectName()));
        // Every pair is compared. The object names in the failure message identify which two
        // controls overlap.
        for (QWidget *other : controls) {
            const QRect o(other->mapTo(&bar, QPoint(0, 0)), other->size());
            QVERIFY2(other == w || !r.intersects(o), qPrintable(w->objectName() + " " + other->objectName()));
        }
    }
}

void TestHtmlEditorBar::hintsFromTheStringTable_data() {
    QTest::addColumn<HtmlEditorBar::Kind>("kind");
    QTest::newRow("appointment-editor") << HtmlEditorBar::Kind::Appointment;
    QTest::newRow("message-editor") << HtmlEditorBar::Kind::Message;
}

void TestHtmlEditorBar::hintsFromTheStringTable() {
    QFETCH(HtmlEditorBar::Kind, kind);
    HtmlEditorBar bar(kind);
    QVERIFY(L10n::loadLanguage("el"));
    bar.applyTranslation();
    L10n::resetToEnglish();
    QCOMPARE(bar.button(8)->toolTip(), QStringLiteral("Έντονα"));
    QCOMPARE(bar.fontBox()->toolTip(), QStringLiteral("Γραμματοσειρά"));
    QCOMPARE(bar.sizeBox()->toolTip(), QStringLiteral("Μέγεθος γραμματοσειράς"));
    QCOMPARE(bar.findChild<QToolButton *>("ColorButton2")->toolTip(), QStringLiteral("Χρώμα επισήμανσης κειμένου"));
    bar.applyTranslation(); // back in English
    QCOMPARE(bar.button(8)->toolTip(), QStringLiteral("Bold"));
    QCOMPARE(bar.sizeBox()->toolTip(), QStringLiteral("Font size"));
}

// QTEST_MAIN builds main() with the application object the widgets need. The moc include supplies
// the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestHtmlEditorBar)
#include "tst_htmleditorbar.moc"
