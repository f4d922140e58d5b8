// The appointments page offscreen against a fake main window, on a real database file: the date filters with
// their titles and looks, the kinds and their columns, the search and its box, the sort, the context menu,
// opening an entry or its contact, both deletes with their questions and the focus afterwards, and printing
// the list as shown (PDFs read back).

#include "fakemainwindow.h"
#include "testdb.h"
#include "testpdf.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "calendar/appointmentlist.h"
#include "calendar/calendarpage.h"
#include "data/maindata.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "report/report.h"
#include "report/reportpreview.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Randevu;

namespace {

// Drives a shown CalendarPage on a real test database, with a FakeMainWindow that records the
// requests the page makes of it and a Prompts::Script that answers the page's questions and
// records them. init fixes the clock at 10:00 on Thursday 1 May 2025, builds a new database, main
// window, script and page, waits until the page is active and puts 1 May in the calendar; cleanup
// takes them down page first. add() inserts rows and keeps each key under its subject in m_keys,
// fixture() places rows at the edges of that week and month, and shown() reads the list's subjects
// in their current order. printWith puts in a preview handler that writes each report to a PDF in
// m_out and keeps its text.
QDateTime at(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, n, s));
}

// Questions and notice compared as exact texts with what the script recorded.
const QString deleteSelectedQuestion = QStringLiteral("Are you sure you wish to delete the selected appointment?");
const QString deleteSeriesQuestion =
    QStringLiteral("Are you sure you wish to delete all the sequence (periodic) of appointments?");
const QString nothingSelected = QStringLiteral("There are no selected appointments for deleting");

// What printWith keeps of one previewed report.
struct Previewed {
    QString path;
    bool missing = false;
    // The PDF's text, or writePdf's error message when the PDF could not be written.
    QString pdfText;
};

} // namespace

class TestCalendarPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dateFilters_data();
    void dateFilters();
    void typedDateThatIsNoDate();
    void kinds_data();
    void kinds();
    void search_data();
    void search();
    void clearingTheSearch();
    void kindDuringASearchClearsIt();
    void searchBoxPlaceholder();
    void sortAndHeaderClicks();
    void readAsScrolled();
    void contextMenuByType_data();
    void contextMenuByType();
    void openAndViewContact();
    void entryDeletedElsewhereIsNotOpened();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deleteSelectedThenFocusOnTheNext();
    void deleteSeriesLeavesTheListAtOnce();
    void deleteFailureOrRowsGoneMeanwhile();
    void deleteMenuOffersEntriesOnlyWithRows();
    void printTheListAsShown_data();
    void printTheListAsShown();
    void printNothingOrWithoutTemplate();
    void languageSwitch();

private:
    QString c() const { return m_db->connectionName(); }
    // created defaults to an invalid time, which add replaces with the start less 30 days; a null
    // notes stores NULL.
    qint64 add(const QString &type, const QString &subject, const QDateTime &start, const QDateTime &end,
               const QString &name = QStringLiteral("Νίκος Αλεξίου"), const QDateTime &created = QDateTime(),
               const QString &notes = QString());
    void fixture();
    QStringList shown() const;
    QList<int> visibleColumns() const;
    // Looks a button up by object name; it gives null when no child has that name.
    GradButton *button(const QString &name) const { return m_page->findChild<GradButton *>(name); }
    void selectRows(const QList<int> &rows);
    void clickHeader(int column);
    void search(const QString &text);
    QList<Previewed> printWith(const std::function<void()> &command);

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FakeMainWindow> m_main;
    std::unique_ptr<Prompts::Script> m_prompts;
    std::unique_ptr<CalendarPage> m_page;
    QHash<QString, qint64> m_keys;
    // One directory for the whole run; PDF names restart at list0.pdf in each call of printWith.
    QTemporaryDir m_out;
};

void TestCalendarPage::initTestCase() {
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestCalendarPage::init() {
    // The page is built after the language is reset, so its captions start in English.
    L10n::resetToEnglish();
    // The Today filter follows this clock, not the calendar's date.
    Clock::setFixed(at(2025, 5, 1, 10));
    m_db = std::make_unique<TestDb>();
    m_main = std::make_unique<FakeMainWindow>(m_db->path());
    m_prompts = std::make_unique<Prompts::Script>();
    m_page = std::make_unique<CalendarPage>();
    m_page->resize(1100, 700);
    m_page->show();
    m_page->activateWindow();
    // The box's placeholder comes and goes with focus, which needs the window active.
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    // The page starts with the calendar on the clock's day.
    m_page->Calendar1->setSelectedDate(QDate(2025, 5, 1));
}

void TestCalendarPage::cleanup() {
    ReportPreview::setHandler({});
    // The page goes before the script, main window and database it uses.
    m_page.reset();
    m_prompts.reset();
    m_main.reset();
    m_db.reset();
    m_keys.clear();
    Clock::setFixed(QDateTime());
    L10n::resetToEnglish();
}

qint64 TestCalendarPage::add(const QString &type, const QString &subject, const QDateTime &start, const QDateTime &end,
                             const QString &name, const QDateTime &created, const QString &notes) {
    // A task gets no contact code and no name; every other type gets code 5 and the name.
    const bool task = type == TypeTask;
    const qint64 key =
        Db::insertReturning(c(),
                            "INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, CRETIME, SN, "
                            "APPNOTES) VALUES (:T, :K, :N, :S, :B, :E, :C, 1, :A) RETURNING APP_AA",
                            {{"T", type},
                             {"K", task ? QVariant() : QVariant(5)},
                             {"N", task ? QVariant() : QVariant(name)},
                             {"S", subject},
                             {"B", start},
                             {"E", end},
                             {"C", created.isValid() ? created : start.addDays(-30)},
                             {"A", notes.isNull() ? QVariant() : QVariant(notes.toUtf8())}})
            .toLongLong();
    // A later row with the same subject replaces the key kept for it.
    m_keys.insert(subject, key);
    return key;
}

// Rows at the boundaries of the week (Monday 28 April to Sunday 4 May 2025) and of April and May.
void TestCalendarPage::fixture() {
    // Ends inside the week but starts the day before it, so the week does not list it: the week
    // filter goes by the start.
    add(TypeAppointment, "Sunday before", at(2025, 4, 27, 23, 59), at(2025, 4, 28, 0, 30));
    add(TypeAppointment, "Monday", at(2025, 4, 28, 8), at(2025, 4, 28, 9));
    // Starts on 30 April and ends on 1 May: April's by its start, and matched by the day filter on
    // either day.
    add(TypeAppointment, "Across midnight", at(2025, 4, 30, 23), at(2025, 5, 1, 1));
    add(TypeAppointment, "Sunday", at(2025, 5, 4, 18), at(2025, 5, 4, 19));
    add(TypeAppointment, "Next Monday", at(2025, 5, 5, 9), at(2025, 5, 5, 10));
    // Starts one minute before June and ends in June, so it belongs to May.
    add(TypeAppointment, "Last of May", at(2025, 5, 31, 23, 59), at(2025, 6, 1, 0, 15));
    add(TypeAppointment, "First of June", at(2025, 6, 1), at(2025, 6, 1, 1));
    // Tasks and celebrations, which the default Appointments kind leaves out: the "all" row lists
    // the seven appointments only.
    add(TypeTask, "Errand", at(2025, 5, 2, 9), at(2025, 5, 2, 10));
    add(TypeTask, "Old errand", at(2024, 1, 2, 9), at(2024, 1, 2, 10));
    add(TypeBirthday, "Birthday: 2/5/1980", at(2025, 5, 2), at(2025, 5, 2));
    add(TypeNameDay, "Name-day: 21/5", at(2025, 5, 21), at(2025, 5, 21));
}

QStringList TestCalendarPage::shown() const {
    QStringList out;
    // Only the rows read so far, in the list's current sort.
    for (const TCustRec2 &r : m_page->list().records())
        out << r.subject;
    return out;
}

QList<int> TestCalendarPage::visibleColumns() const {
    QList<int> out;
    for (int column = 0; column < AppointmentList::ColumnCount; ++column)
        if (!m_page->VirtualStringTree2->isColumnHidden(column))
            out << column;
    return out;
}

void TestCalendarPage::selectRows(const QList<int> &rows) {
    QItemSelectionModel *selection = m_page->VirtualStringTree2->selectionModel();
    selection->clearSelection();
    // Column 1 stands for the whole row, as the Rows flag selects every column.
    for (int row : rows)
        selection->select(m_page->list().index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        selection->setCurrentIndex(m_page->list().index(rows.last(), 1), QItemSelectionModel::NoUpdate);
}

void TestCalendarPage::clickHeader(int column) {
    QHeaderView *header = m_page->VirtualStringTree2->header();
    // Ten pixels into the section at half the header's height, which lands inside any section
    // wider than that.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
}

void TestCalendarPage::search(const QString &text) {
    // Focusing the box first clears its placeholder, so the text set next is what the button
    // searches for.
    m_page->EditButton2->setFocus();
    m_page->EditButton2->setText(text);
    // The same button runs a search and, when one is shown, clears it.
    m_page->EditButton2Button->trigger();
}

QList<Previewed> TestCalendarPage::printWith(const std::function<void()> &command) {
    QList<Previewed> out;
    // The handler fills out by reference; it is removed before returning so it can never run once
    // out is gone.
    ReportPreview::setHandler([&](const Report &report) {
        Previewed p;
        p.path = report.path();
        p.missing = report.isMissing();
        // Numbered by the reports already kept, so several reports from one command get their own
        // files.
        const QString pdf = m_out.filePath(QStringLiteral("list%1.pdf").arg(out.size()));
        QString error;
        p.pdfText = report.writePdf(pdf, &error) ? pdfText(pdf) : error;
        out << p;
    });
    command();
    ReportPreview::setHandler({});
    return out;
}

// ---- filters ----

void TestCalendarPage::dateFilters_data() {
    QTest::addColumn<QDate>("calendar");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("chosen");

    // 1 May 2025 is a Thursday, inside the week of Monday 28 April to Sunday 4 May.
    const QDate thursday(2025, 5, 1);
    // The calendar is on 20 June, yet Today lists the entry that ends on 1 May, the clock's day,
    // and the calendar moves back to 1 May.
    QTest::newRow("today") << QDate(2025, 6, 20) << "GradButton13"
                           << "Today" << QStringList{"Across midnight"} << "GradButton13";
    // The week's appointments with the latest start first.
    QTest::newRow("week-monday-to-sunday")
        << thursday << "GradButton14"
        << "Current week" << QStringList{"Sunday", "Across midnight", "Monday"} << "GradButton14";
    // On Sunday 4 May the week is still the one from Monday 28 April, so a week ends on Sunday.
    QTest::newRow("week-of-a-sunday") << QDate(2025, 5, 4) << "GradButton14"
                                      << "Current week" << QStringList{"Sunday", "Across midnight", "Monday"}
                                      << "GradButton14";
    // An entry from 30 April to 1 May belongs to April only, by its start.
    QTest::newRow("month-may") << thursday << "GradButton15"
                               << "Current month" << QStringList{"Last of May", "Next Monday", "Sunday"}
                               << "GradButton15";
    // A calendar date in April gives April; the month follows the calendar, not the clock.
    QTest::newRow("month-april") << QDate(2025, 4, 3) << "GradButton15"
                                 << "Current month" << QStringList{"Across midnight", "Monday", "Sunday before"}
                                 << "GradButton15";
    // All lists every appointment of every date, and no task or celebration.
    QTest::newRow("all") << thursday << "GradButton16"
                         << "All" << QStringList{"First of June",   "Last of May", "Next Monday",  "Sunday",
                                                 "Across midnight", "Monday",      "Sunday before"}
                         << "GradButton16";
    // A day matches the entries that start or end on it; the chosen look stays where it was.
    QTest::newRow("day-of-the-start") << QDate(2025, 4, 30) << "pick"
                                      << "Selected date: 30/4/2025" << QStringList{"Across midnight"} << "GradButton13";
    QTest::newRow("day-of-the-end") << QDate(2025, 5, 1) << "pick"
                                    << "Selected date: 1/5/2025" << QStringList{"Across midnight"} << "GradButton13";
    // 29 April holds neither a start nor an end, so nothing is listed.
    QTest::newRow("day-spanned-but-neither") << QDate(2025, 4, 29) << "pick"
                                             << "Selected date: 29/4/2025" << QStringList{} << "GradButton13";
    // The typed text is read month first, 5/4/2025 as 4 May, while the title shows day/month.
    QTest::newRow("quick-go-to-date") << QDate(2025, 1, 1) << "5/4/2025"
                                      << "Selected date: 4/5/2025" << QStringList{"Sunday"} << "GradButton13";
}

void TestCalendarPage::dateFilters() {
    QFETCH(QDate, calendar);
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QStringList, expected);
    QFETCH(QString, chosen);
    fixture();
    m_page->GradButton13Click(); // the design's chosen button, and a list to change
    {
        // Blocked so that moving the calendar filters nothing yet; for a pick it is set one day
        // off, so that the unblocked change to the row's date really changes the date and signals.
        const QSignalBlocker blocker(m_page->Calendar1);
        m_page->Calendar1->setSelectedDate(command == QLatin1String("pick") ? calendar.addDays(1) : calendar);
    }
    if (command == QLatin1String("pick")) {
        m_page->Calendar1->setSelectedDate(calendar);
    } else if (command.startsWith(QLatin1String("GradButton"))) {
        QTest::mouseClick(button(command), Qt::LeftButton);
    } else {
        // Any other command is a text typed into the date box, then the go button.
        m_page->Edit2->setText(command);
        QTest::mouseClick(m_page->GradButton17, Qt::LeftButton);
        QCOMPARE(m_page->Calendar1->selectedDate(), QDate(2025, 5, 4));
    }
    // No filter asks or warns about anything.
    QCOMPARE(m_prompts->texts(), QStringList());
    QCOMPARE(m_page->Label27->text(), title);
    QCOMPARE(shown(), expected);
    for (const char *name : {"GradButton13", "GradButton14", "GradButton15", "GradButton16"}) {
        GradButton *b = button(QString::fromLatin1(name));
        const bool isChosen = chosen == QLatin1String(name);
        // The chosen button is 229 wide against 219 for the rest, and its colours swap with
        // theirs.
        QCOMPARE(b->width(), isChosen ? 229 : 219);
        QCOMPARE(b->baseColor(), isChosen ? QColor(0xF4, 0xF3, 0xEA) : QColor(0x00, 0x60, 0xFF));
        QCOMPARE(b->captionColor(), isChosen ? QColor(Qt::black) : QColor(Qt::white));
    }
    // After Today the calendar shows the clock's day again.
    if (command == QLatin1String("GradButton13"))
        QCOMPARE(m_page->Calendar1->selectedDate(), QDate(2025, 5, 1));
}

void TestCalendarPage::typedDateThatIsNoDate() {
    fixture();
    // The week as the filter to keep.
    m_page->GradButton14Click();
    const QStringList before = shown();
    // A month 31, a word and an empty box: none of them is a date.
    for (const QString &text : {QStringLiteral("31/31/2025"), QStringLiteral("tomorrow"), QString()}) {
        m_page->Edit2->setText(text);
        QTest::mouseClick(m_page->GradButton17, Qt::LeftButton);
        QCOMPARE(m_prompts->asked().last().kind, Prompts::Kind::Error);
        // The error text is the one Dates makes for the typed text.
        QCOMPARE(m_prompts->texts().last(), Dates::notADateMessage(text));
        QCOMPARE(m_page->Label27->text(), QStringLiteral("Current week"));
        QCOMPARE(m_page->dateRange(), ListRange::Week);
        QCOMPARE(shown(), before);
    }
    // One error for each of the three texts.
    QCOMPARE(m_prompts->asked().size(), 3);
}

void TestCalendarPage::kinds_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<bool>("restored");
    using C = AppointmentList::Column;
    // Every kind in the week of 1 May; the name day on 21 May lies outside it.
    const QStringList all{"Sunday", "Errand", "Birthday: 2/5/1980", "Across midnight", "Monday"};
    // Chosen by a click, or checked by the window's stored properties without the handler.
    for (const bool restored : {false, true}) {
        const char *how = restored ? "restored" : "clicked";
        QTest::addRow("appointments %s", how)
            << "RadioButton2" << QStringList{"Sunday", "Across midnight", "Monday"}
            << QList<int>{C::StartColumn, C::EndColumn, C::NameColumn, C::SubjectColumn} << restored;
        QTest::addRow("tasks %s", how) << "RadioButton3" << QStringList{"Errand"}
                                       << QList<int>{C::StartColumn, C::EndColumn, C::SubjectColumn} << restored;
        QTest::addRow("celebrations %s", how)
            << "RadioButton12" << QStringList{"Birthday: 2/5/1980"}
            << QList<int>{C::TypeColumn, C::StartColumn, C::EndColumn, C::NameColumn} << restored;
        QTest::addRow("all %s", how) << "RadioButton13" << all
                                     << QList<int>{C::TypeColumn, C::StartColumn, C::EndColumn, C::SubjectColumn}
                                     << restored;
    }
}

void TestCalendarPage::kinds() {
    QFETCH(QString, radio);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, columns);
    QFETCH(bool, restored);
    fixture();
    // The week of 1 May.
    m_page->GradButton14Click();
    auto *r = m_page->findChild<QRadioButton *>(radio);
    if (r == m_page->RadioButton2) {
        // Another kind first, so that this one becomes chosen.
        m_page->RadioButton3->setChecked(true);
    }
    if (restored) {
        {
            // Blocked so that only syncFromRestoredProperties brings the page in line with the
            // checked button.
            const QSignalBlocker blocker(r);
            r->setChecked(true);
        }
        m_page->syncFromRestoredProperties();
    } else {
        QTest::mouseClick(r, Qt::LeftButton);
    }
    QVERIFY(r->isChecked());
    // The label takes the kind's text, and the box's placeholder names it.
    QCOMPARE(m_page->Label50->text(), r->text());
    QCOMPARE(m_page->EditButton2->text(), "Search in " + r->text());
    QCOMPARE(shown(), expected);
    QCOMPARE(visibleColumns(), columns);
}

// ---- search ----

void TestCalendarPage::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    // Greek capitals with an accent match the name in any case; 2019 and 2030 rows show the date
    // filter plays no part.
    QTest::newRow("name-any-case") << "ΑΛΕΞΊΟΥ"
                                   << "RadioButton2" << QStringList{"Greek notes", "Γιατρός", "Old appointment"};
    QTest::newRow("subject-lower-case") << "γιατρός"
                                        << "RadioButton2" << QStringList{"Γιατρός"};
    // Text inside the notes is found through their markup.
    QTest::newRow("notes") << "σημείωση"
                           << "RadioButton13" << QStringList{"Greek notes", "Task with notes"};
    // Under Appointments the task with the same note is not listed.
    QTest::newRow("a-task-never-under-appointments") << "σημείωση"
                                                     << "RadioButton2" << QStringList{"Greek notes"};
    QTest::newRow("tasks-only") << "ΣΗΜΕΊΩΣΗ"
                                << "RadioButton3" << QStringList{"Task with notes"};
    // % and _ count as plain characters, so "50 percent" does not match.
    QTest::newRow("wildcards-are-text") << "50%_"
                                        << "RadioButton13" << QStringList{"50%_off"};
    // A quote in the search text is searched for like any other character.
    QTest::newRow("quote") << "o'clock"
                           << "RadioButton13" << QStringList{"Five o'clock"};
}

void TestCalendarPage::search() {
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    add(TypeAppointment, "Old appointment", at(2019, 3, 1, 9), at(2019, 3, 1, 10));
    add(TypeAppointment, "Γιατρός", at(2025, 5, 3, 9), at(2025, 5, 3, 10));
    // The note is stored with markup and Greek capitals.
    add(TypeAppointment, "Greek notes", at(2030, 1, 1, 9), at(2030, 1, 1, 10), "Νίκος Αλεξίου", {},
        "<p>Μια ΣΗΜΕΊΩΣΗ εδώ</p>");
    add(TypeTask, "Task with notes", at(2025, 5, 2, 9), at(2025, 5, 2, 10), {}, {}, "<p>σημείωση</p>");
    add(TypeTask, "50%_off", at(2025, 5, 2, 9), at(2025, 5, 2, 10));
    add(TypeTask, "50 percent", at(2025, 5, 2, 9), at(2025, 5, 2, 10));
    add(TypeTask, "Five o'clock", at(2025, 5, 2, 9), at(2025, 5, 2, 10));
    // Today's filter first, so any row of another day shows the search covers every date.
    m_page->GradButton13Click();
    auto *r = m_page->findChild<QRadioButton *>(kind);
    r->setChecked(true);
    search(text);
    QCOMPARE(m_prompts->texts(), QStringList());
    QVERIFY(m_page->searchShown());
    // While a search is shown EditButton2Tag is 1 and the button offers to clear it.
    QCOMPARE(m_page->EditButton2Tag, 1);
    QCOMPARE(m_page->EditButton2Button->toolTip(), QStringLiteral("Clear search"));
    // Every date, the latest start first.
    QCOMPARE(shown(), expected);
    // The sort indicator is on Start, latest first.
    QCOMPARE(m_page->VirtualStringTree2->header()->sortIndicatorSection(), int(AppointmentList::StartColumn));
    QCOMPARE(m_page->VirtualStringTree2->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestCalendarPage::clearingTheSearch() {
    fixture();
    m_page->GradButton14Click();
    // Both Mondays match, including the one after the week.
    search("monday");
    QCOMPARE(shown(), (QStringList{"Next Monday", "Monday"}));
    // A refresh asked for meanwhile shows the search again, not the filter.
    add(TypeAppointment, "Monday again", at(2025, 7, 7, 9), at(2025, 7, 7, 10));
    m_page->RefreshAppointmentList();
    QCOMPARE(shown(), (QStringList{"Monday again", "Next Monday", "Monday"}));

    // The button now clears the search.
    m_page->EditButton2Button->trigger();
    QVERIFY(!m_page->searchShown());
    QCOMPARE(m_page->EditButton2Button->toolTip(), QStringLiteral("Search"));
    QCOMPARE(m_page->EditButton2->text(), QString());
    // The box still has focus from search(), so it stays empty in black instead of showing the
    // placeholder.
    QCOMPARE(m_page->EditButton2->palette().color(QPalette::Text), QColor(Qt::black));
    // Clearing shows All: its title, GradButton16 as the chosen button, and the seven fixture
    // appointments plus the new one.
    QCOMPARE(m_page->dateRange(), ListRange::All);
    QCOMPARE(m_page->Label27->text(), QStringLiteral("All"));
    QCOMPARE(button("GradButton16")->width(), 229);
    QCOMPARE(m_page->list().rowCount(), 8);

    // Enter in the box is the button: a search, then its clearing.
    m_page->EditButton2->setText("June");
    // Return runs the search and Enter then clears it, both through the button.
    QTest::keyClick(m_page->EditButton2, Qt::Key_Return);
    QCOMPARE(shown(), QStringList{"First of June"});
    QTest::keyClick(m_page->EditButton2, Qt::Key_Enter);
    QVERIFY(!m_page->searchShown());
    // A date button during a search shows its filter and ends the search.
    search("monday");
    m_page->GradButton15Click();
    QVERIFY(!m_page->searchShown());
    // The month of May as the button shows it, without any search.
    QCOMPARE(shown(), (QStringList{"Last of May", "Next Monday", "Sunday"}));
}

void TestCalendarPage::kindDuringASearchClearsIt() {
    fixture();
    m_page->GradButton13Click();
    search("errand");
    // "errand" is only in tasks, which Appointments leaves out.
    QCOMPARE(shown(), QStringList());
    QTest::mouseClick(m_page->RadioButton3, Qt::LeftButton);
    // Every task of every date, and the box shows the kind's placeholder.
    QVERIFY(!m_page->searchShown());
    QCOMPARE(shown(), (QStringList{"Errand", "Old errand"}));
    QCOMPARE(m_page->EditButton2->text(), QStringLiteral("Search in Tasks"));
    QCOMPARE(m_page->EditButton2->palette().color(QPalette::Text), QColor(Qt::gray));
    // The range is All, which is why the 2024 errand is listed.
    QCOMPARE(m_page->dateRange(), ListRange::All);
}

void TestCalendarPage::searchBoxPlaceholder() {
    fixture();
    m_page->GradButton16Click();
    QLineEdit *box = m_page->EditButton2;
    // The placeholder is the box's own text in gray, not a Qt placeholder.
    QCOMPARE(box->text(), QStringLiteral("Search in Appointments"));
    QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::gray));
    // The placeholder is never searched for.
    m_page->EditButton2Button->trigger();
    QVERIFY(!m_page->searchShown());
    box->setFocus();
    // Focus arrives through the event loop, so it is waited for.
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(box->text(), QString());
    QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::black));
    // Nor is a typed text that begins like it, nor an empty box.
    QTest::keyClicks(box, "Search in Sunday");
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!m_page->searchShown());
    box->clear();
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!m_page->searchShown());
    m_page->VirtualStringTree2->setFocus();
    // Leaving the box empty brings back the placeholder in gray.
    QTRY_COMPARE(box->text(), QStringLiteral("Search in Appointments"));
    QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::gray));
    // The seven appointments under All are still shown.
    QCOMPARE(m_page->list().rowCount(), 7);
}

// ---- sort ----

void TestCalendarPage::sortAndHeaderClicks() {
    add(TypeAppointment, "b subject", at(2025, 5, 1, 9), at(2025, 5, 3, 9), "beta");
    add(TypeAppointment, "A subject", at(2025, 5, 2, 9), at(2025, 5, 2, 10), "Alpha");
    add(TypeAppointment, "_ subject", at(2025, 5, 3, 9), at(2025, 5, 3, 10), "_under");
    add(TypeAppointment, "c subject", at(2025, 4, 1, 9), at(2025, 4, 1, 10), "Ωmega");
    m_page->GradButton16Click();
    QHeaderView *header = m_page->VirtualStringTree2->header();
    // Latest start first: 3 May, 2 May, 1 May, then 1 April.
    QCOMPARE(shown(), (QStringList{"_ subject", "A subject", "b subject", "c subject"}));

    // Each click turns the direction over, also on another column.
    clickHeader(AppointmentList::NameColumn);
    QCOMPARE(header->sortIndicatorSection(), int(AppointmentList::NameColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Names ascending: Alpha, beta, then _under after the letters, and Ωmega last as a non-ASCII
    // name.
    QCOMPARE(shown(), (QStringList{"A subject", "b subject", "_ subject", "c subject"}));
    clickHeader(AppointmentList::SubjectColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The subjects descending: "_" after the letters comes first.
    QCOMPARE(shown(), (QStringList{"_ subject", "c subject", "b subject", "A subject"}));
    clickHeader(AppointmentList::EndColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Ends ascending: 1 April, 2 May 10:00, 3 May 9:00, 3 May 10:00.
    QCOMPARE(shown(), (QStringList{"c subject", "A subject", "b subject", "_ subject"}));
    clickHeader(AppointmentList::StartColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Back on Start, descending gives the database's order again.
    QCOMPARE(shown(), (QStringList{"_ subject", "A subject", "b subject", "c subject"}));
    // A right click sorts nothing.
    QTest::mouseClick(header->viewport(), Qt::RightButton, {},
                      QPoint(header->sectionViewportPosition(AppointmentList::NameColumn) + 10, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), int(AppointmentList::StartColumn));

    // After a refresh: the latest start first, and the designed widths.
    clickHeader(AppointmentList::NameColumn);
    // A sort and widths of the test's own, which the refresh must replace.
    header->resizeSection(AppointmentList::StartColumn, 180);
    header->resizeSection(AppointmentList::NameColumn, 40);
    m_page->GradButton16Click();
    QCOMPARE(header->sortIndicatorSection(), int(AppointmentList::StartColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(shown(), (QStringList{"_ subject", "A subject", "b subject", "c subject"}));
    // The dates as wide as their text needs, at least 100.
    const int dates = header->sectionSize(AppointmentList::StartColumn);
    // The date column is narrower than the 180 set by the test, but never below 100.
    QVERIFY(dates >= 100 && dates < 180);
    const QString start = m_page->list().data(m_page->list().index(0, AppointmentList::StartColumn)).toString();
    // The widest start text still fits in the column.
    QVERIFY(m_page->VirtualStringTree2->fontMetrics().horizontalAdvance(start) < dates);
    QCOMPARE(header->sectionSize(AppointmentList::EndColumn), dates);
    QCOMPARE(header->sectionSize(AppointmentList::NameColumn), 250);
    // Columns can still be moved by dragging.
    QVERIFY(header->sectionsMovable());
}

void TestCalendarPage::readAsScrolled() {
    // One entry an hour from 1 January, so "Entry 299" starts last and is listed first.
    for (int i = 0; i < 300; ++i)
        add(TypeAppointment, QStringLiteral("Entry %1").arg(i), at(2025, 1, 1, 9).addSecs(3600 * i),
            at(2025, 1, 1, 10).addSecs(3600 * i));
    // Pages of 40, so 300 rows take several reads.
    m_page->list().setPageSize(40);
    m_page->GradButton16Click();
    // A screenful and a little more: what the view shows.
    QTreeView *tree = m_page->VirtualStringTree2;
    // The rows that fit in the view at once.
    const int screen = tree->viewport()->height() / tree->sizeHintForRow(0);
    // More than a screenful is read, but no more than two pages past it.
    QVERIFY2(m_page->list().rowCount() > screen && m_page->list().rowCount() <= screen + 80,
             qPrintable(QString::number(m_page->list().rowCount())));
    const int before = m_page->list().rowCount();
    // Scrolled to the end of what is read: the next page follows, and the one after it on the next scroll.
    tree->scrollToBottom();
    // Fetching follows the scroll through the event loop, so the test waits for it.
    QTRY_VERIFY(m_page->list().rowCount() > before);
    QCOMPARE(shown().first(), QStringLiteral("Entry 299"));
    // Each scroll to the bottom must read one more page, or the wait fails.
    while (!m_page->list().atEnd()) {
        const int held = m_page->list().rowCount();
        tree->scrollToBottom();
        QTRY_VERIFY(m_page->list().rowCount() > held);
    }
    QCOMPARE(m_page->list().rowCount(), 300);
    QCOMPARE(shown().last(), QStringLiteral("Entry 0"));
}

// ---- context menu, open ----

void TestCalendarPage::contextMenuByType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("contact");
    // The TYPE values as stored; Open is offered for appointments and tasks, the contact for every
    // type but a task.
    QTest::newRow("appointment") << "App." << true << true;
    QTest::newRow("task") << "Task" << true << false;
    QTest::newRow("birthday") << "Birth." << false << true;
    QTest::newRow("anniversary") << "Anniv." << false << true;
    QTest::newRow("name-day") << "ND" << false << true;
}

void TestCalendarPage::contextMenuByType() {
    QFETCH(QString, type);
    QFETCH(bool, open);
    QFETCH(bool, contact);
    // All kinds, so every type is listed.
    m_page->RadioButton13->setChecked(true);
    // An empty list leaves the menu as it was.
    m_page->MenuItem18->setVisible(false);
    // The menu's aboutToShow is emitted by hand; the page sets its items from it.
    emit m_page->PopupMenu6->aboutToShow();
    QVERIFY(!m_page->MenuItem18->isVisible());

    add(type, "Entry", at(2025, 5, 1, 9), at(2025, 5, 1, 10));
    m_page->GradButton13Click();
    // With a row selected the items follow that row's type.
    selectRows({0});
    emit m_page->PopupMenu6->aboutToShow();
    QCOMPARE(m_page->MenuItem18->isVisible(), open);
    QCOMPARE(m_page->MenuItem19->isVisible(), contact);
    // Delete is offered for every type.
    QVERIFY(m_page->PopupMenu6Delete->isVisible());
}

void TestCalendarPage::openAndViewContact() {
    const QDateTime created = at(2025, 4, 1, 12, 30, 45);
    // A creation time with seconds, which the open request must carry.
    const qint64 app = add(TypeAppointment, "Appointment", at(2025, 5, 1, 9), at(2025, 5, 1, 10), "Νίκος", created);
    add(TypeTask, "Task", at(2025, 5, 1, 8), at(2025, 5, 1, 9));
    m_page->RadioButton13->setChecked(true);
    m_page->GradButton13Click();
    QCOMPARE(shown(), (QStringList{"Appointment", "Task"}));

    // Nothing focused: nothing opens.
    m_page->MenuItem18->trigger();
    QCOMPARE(m_main->requests, QStringList());

    QTreeView *tree = m_page->VirtualStringTree2;
    const QRect cell = tree->visualRect(m_page->list().index(0, AppointmentList::StartColumn));
    // A double click: its first click focuses the row, its second opens it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    // The request names the entry's key and its creation time to the second.
    QCOMPARE(m_main->requests, QStringList{"OpenAppointmentEditor " + QString::number(app) + " 2025-04-01T12:30:45"});

    // The entry's own contact becomes current on the contacts page, then opens.
    m_main->requests.clear();
    m_page->MenuItem19->trigger();
    // Contact 5 is made current, then opened.
    QCOMPARE(m_main->requests, (QStringList{"locateContact 5", "editCurrentContact"}));
    m_main->requests.clear();
    // The fake main window now reports the contact as not found, so nothing is opened after the
    // search.
    m_main->contactFound = false;
    m_page->MenuItem19->trigger();
    QCOMPARE(m_main->requests, QStringList{"locateContact 5"});
    // A task has no contact.
    m_main->requests.clear();
    selectRows({1});
    m_page->MenuItem19->trigger();
    QCOMPARE(m_main->requests, QStringList());
    // No message for any of these.
    QCOMPARE(m_prompts->texts(), QStringList());
}

void TestCalendarPage::entryDeletedElsewhereIsNotOpened() {
    const qint64 gone = add(TypeAppointment, "Gone", at(2025, 5, 1, 9), at(2025, 5, 1, 10));
    add(TypeAppointment, "Stays", at(2025, 5, 1, 8), at(2025, 5, 1, 9));
    m_page->GradButton13Click();
    selectRows({0});
    // Removed straight from the database while the page still lists it.
    Db::exec(c(), "DELETE FROM RANDEVU WHERE APP_AA = :K", {{"K", gone}});
    m_page->MenuItem18->trigger();
    QCOMPARE(m_main->requests, QStringList());
    QCOMPARE(m_prompts->texts(), QStringList());
    // Nothing is opened, nothing is said, and the list is read again without the row.
    QCOMPARE(shown(), QStringList{"Stays"});
}

// ---- delete ----

void TestCalendarPage::deleteAsksFirst_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("question");
    // Two deletes from the menu bar and the same two from the list's menu, found by object name.
    QTest::newRow("selected-only") << "MenuItem10" << deleteSelectedQuestion;
    QTest::newRow("all-the-sequence") << "MenuItem12" << deleteSeriesQuestion;
    QTest::newRow("list-menu-selected-only") << "PopupMenu6DeleteSelected" << deleteSelectedQuestion;
    QTest::newRow("list-menu-all-the-sequence") << "PopupMenu6DeleteSeries" << deleteSeriesQuestion;
}

void TestCalendarPage::deleteAsksFirst() {
    QFETCH(QString, command);
    QFETCH(QString, question);
    fixture();
    m_page->GradButton16Click();
    QAction *action = m_page->findChild<QAction *>(command);
    QVERIFY(action);
    const int rows = m_page->list().rowCount();

    selectRows({0});
    // Answering no leaves the list and all eleven fixture rows.
    m_prompts->answer(false);
    action->trigger();
    QCOMPARE(m_prompts->texts(), QStringList{question});
    QCOMPARE(m_page->list().rowCount(), rows);
    QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM RANDEVU").toInt(), 11);

    // Yes with nothing selected: the question, then the fixed notice, and nothing else.
    selectRows({});
    m_prompts->answer(true);
    action->trigger();
    QCOMPARE(m_prompts->texts(), (QStringList{question, question, nothingSelected}));
    // The notice is information, not an error.
    QCOMPARE(m_prompts->asked().last().kind, Prompts::Kind::Information);
    QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM RANDEVU").toInt(), 11);
    QCOMPARE(m_main->requests, QStringList());
}

void TestCalendarPage::deleteSelectedThenFocusOnTheNext() {
    fixture();
    m_page->GradButton16Click();
    // First of June, Last of May, Next Monday, Sunday, Across midnight, Monday, Sunday before
    selectRows({1, 3});
    m_prompts->answer(true);
    m_page->MenuItem10->trigger();
    QCOMPARE(shown(), (QStringList{"First of June", "Next Monday", "Across midnight", "Monday", "Sunday before"}));
    // 11 rows less the 2 deleted.
    QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM RANDEVU").toInt(), 9);
    // The row after the last selected one is focused and selected.
    QTreeView *tree = m_page->VirtualStringTree2;
    // The row after the last selected one, "Sunday", is "Across midnight".
    QCOMPARE(m_page->list().record(tree->currentIndex().row()).subject, QStringLiteral("Across midnight"));
    QCOMPARE(tree->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(tree->selectionModel()->selectedRows().first().row(), tree->currentIndex().row());
    // The main window is asked once to refresh the contact's appointments.
    QCOMPARE(m_main->requests, QStringList{"RefreshContactAppointments"});

    // The last row deleted: the first row is focused.
    selectRows({4});
    m_prompts->answer(true);
    m_page->MenuItem10->trigger();
    QCOMPARE(tree->currentIndex().row(), 0);
    QCOMPARE(shown().size(), 4);
}

void TestCalendarPage::deleteSeriesLeavesTheListAtOnce() {
    // The four weekly rows share one creation time to the second, on 1, 8, 15 and 22 May.
    const QDateTime series = at(2025, 3, 1, 9, 15, 30);
    for (int k = 0; k < 4; ++k)
        add(TypeAppointment, QStringLiteral("Weekly %1").arg(k + 1), at(2025, 5, 1 + 7 * k, 9),
            at(2025, 5, 1 + 7 * k, 10), "Νίκος", series);
    // Created one second later, so it is no part of the weekly series.
    add(TypeAppointment, "Single", at(2025, 5, 2, 9), at(2025, 5, 2, 10), "Νίκος", at(2025, 3, 1, 9, 15, 31));
    // Celebration rows of one contact written in one second go together.
    const QDateTime saved = at(2025, 2, 2, 8, 0, 0);
    add(TypeBirthday, "Birthday: 3/5/1980", at(2025, 5, 3), at(2025, 5, 3), "Νίκος", saved);
    add(TypeNameDay, "Name-day: 25/5", at(2025, 5, 25), at(2025, 5, 25), "Νίκος", saved);
    // Saved one second after the other two celebrations, so it does not go with them.
    add(TypeAnniversary, "Anniversary: 30/5", at(2025, 5, 30), at(2025, 5, 30), "Νίκος", saved.addSecs(1));
    // Pages of three, so reading the list again takes several pages.
    m_page->list().setPageSize(3);
    m_page->RadioButton13->setChecked(true);
    m_page->GradButton16Click();
    // All eight rows read, so row 3 can be selected.
    m_page->list().readAll();
    QCOMPARE(shown(), (QStringList{"Anniversary: 30/5", "Name-day: 25/5", "Weekly 4", "Weekly 3", "Weekly 2",
                                   "Birthday: 3/5/1980", "Single", "Weekly 1"}));
    // An occurrence in the middle: every other occurrence leaves the list too.
    selectRows({3});
    m_prompts->answer(true);
    m_page->MenuItem12->trigger();
    QCOMPARE(m_prompts->texts(), QStringList{deleteSeriesQuestion});
    // Eight rows less the four weekly ones.
    QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM RANDEVU").toInt(), 4);
    // Read again from its first page; the view has room for more, so the rest follows.
    QTRY_COMPARE(shown(), (QStringList{"Anniversary: 30/5", "Name-day: 25/5", "Birthday: 3/5/1980", "Single"}));
    // The focus lands on the row that followed the deleted occurrence.
    QCOMPARE(m_page->list().record(m_page->VirtualStringTree2->currentIndex().row()).subject,
             QStringLiteral("Birthday: 3/5/1980"));

    selectRows({2});
    m_prompts->answer(true);
    // The birthday goes with the name day saved in the same second; the anniversary stays.
    m_page->MenuItem12->trigger();
    QCOMPARE(shown(), (QStringList{"Anniversary: 30/5", "Single"}));
    // Again the row that followed the deleted one is focused.
    QCOMPARE(m_page->list().record(m_page->VirtualStringTree2->currentIndex().row()).subject, QStringLiteral("Single"));
    // One refresh request for each delete.
    QCOMPARE(m_main->requests, (QStringList{"RefreshContactAppointments", "RefreshContactAppointments"}));
}

void TestCalendarPage::deleteFailureOrRowsGoneMeanwhile() {
    fixture();
    m_page->GradButton16Click();
    // Deleted by another window meanwhile: no error, the list shows what is there.
    const DbConnection other = m_db->openAnother();
    Db::exec(other.name(), "DELETE FROM RANDEVU WHERE SUBJECT IN ('Monday', 'First of June')");
    // Rows 0 and 5 are "First of June" and "Monday", both already deleted by the other connection.
    selectRows({0, 5});
    m_prompts->answer(true);
    m_page->MenuItem10->trigger();
    QCOMPARE(m_prompts->texts(), QStringList{deleteSelectedQuestion});
    QCOMPARE(shown(), (QStringList{"Last of May", "Next Monday", "Sunday", "Across midnight", "Sunday before"}));

    // A failure in the middle of one command deletes nothing of it; its message, and the list read again.
    Db::exec(c(), "CREATE EXCEPTION E_KEPT 'this entry is kept by the test'");
    Db::exec(c(), QStringLiteral("CREATE TRIGGER T_KEEP FOR RANDEVU BEFORE DELETE AS BEGIN "
                                 "IF (OLD.SUBJECT = 'Sunday') THEN EXCEPTION E_KEPT; END"));
    // Another row deleted elsewhere, so the reading after the failure must show it gone.
    Db::exec(other.name(), "DELETE FROM RANDEVU WHERE SUBJECT = 'Sunday before'");
    // Rows 1, 2 and 3 are "Next Monday", "Sunday" and "Across midnight"; the failure at "Sunday"
    // keeps all three.
    selectRows({1, 2, 3});
    m_prompts->answer(true);
    m_page->MenuItem10->trigger();
    QCOMPARE(m_prompts->asked().last().kind, Prompts::Kind::Error);
    QVERIFY2(m_prompts->texts().last().contains("this entry is kept by the test"),
             qPrintable(m_prompts->texts().last()));
    QCOMPARE(shown(), (QStringList{"Last of May", "Next Monday", "Sunday", "Across midnight"}));
    // 11 rows less the two Mondays-and-June rows and "Sunday before".
    QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM RANDEVU").toInt(), 8);
}

void TestCalendarPage::deleteMenuOffersEntriesOnlyWithRows() {
    m_page->GradButton16Click();
    // The delete items are enabled or disabled from the list when the menu is about to show.
    emit m_page->PopupMenu3->aboutToShow();
    QVERIFY(!m_page->MenuItem10->isEnabled());
    QVERIFY(!m_page->MenuItem12->isEnabled());
    add(TypeAppointment, "Entry", at(2025, 5, 1, 9), at(2025, 5, 1, 10));
    m_page->GradButton16Click();
    emit m_page->PopupMenu3->aboutToShow();
    QVERIFY(m_page->MenuItem10->isEnabled());
    QVERIFY(m_page->MenuItem12->isEnabled());
}

// ---- print ----

void TestCalendarPage::printTheListAsShown_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    // The report's title in each language.
    QTest::newRow("en") << "en"
                        << "List of appointments and tasks";
    QTest::newRow("el") << "el"
                        << "Κατάλογος ραντεβού και εργασιών";
    QTest::newRow("ru") << "ru"
                        << "Список встреч и задач";
}

void TestCalendarPage::printTheListAsShown() {
    QFETCH(QString, lang);
    QFETCH(QString, title);
    m_main->language = lang;
    // Entries a to l start on 1 to 12 May, and their names count down from "Name 11" to "Name 00",
    // two digits each, so name order is the reverse of subject order.
    for (int i = 0; i < 12; ++i)
        add(TypeAppointment, QStringLiteral("Entry %1").arg(QChar(QLatin1Char(char('a' + i)))), at(2025, 5, 1 + i, 9),
            at(2025, 5, 1 + i, 10), QStringLiteral("Name %1").arg(11 - i, 2, 10, QChar('0')));
    // A task that the Appointments kind does not list.
    add(TypeTask, "Not listed", at(2025, 5, 1, 9), at(2025, 5, 1, 10));
    // Pages of four, so only part of the list is read before printing.
    m_page->list().setPageSize(4);
    m_page->GradButton16Click();
    clickHeader(AppointmentList::SubjectColumn); // ascending
    // Opening an entry reads the main window's RANDEV with that entry's rows: the report prints the list.
    Dataset &randev = m_main->data().RANDEV;
    // RANDEV is opened on the unlisted task, so the report would show "Not listed" if it printed
    // that dataset.
    randev.setSql("SELECT * FROM RANDEVU WHERE APP_AA = :K");
    randev.setParam("K", m_keys.value("Not listed"));
    randev.open();
    selectRows({2});
    // Entry c is opened before printing.
    m_page->MenuItem18->trigger();

    const QList<Previewed> printed = printWith([this] { m_page->GradButton18->click(); });
    QCOMPARE(m_prompts->texts(), QStringList());
    QCOMPARE(printed.size(), 1);
    // The template is randevu.<lang>.lrf in the program directory.
    QCOMPARE(printed[0].path, QDir(Paths::programDir()).filePath("randevu." + lang + ".lrf"));
    const QString &text = printed[0].pdfText;
    QVERIFY2(text.contains(title), qPrintable(text));
    QVERIFY2(!text.contains("Not listed"), qPrintable(text));
    qsizetype last = -1;
    // The entries appear in ascending subject order, as sorted on the page.
    for (int i = 0; i < 12; ++i) {
        const qsizetype at = text.indexOf(QStringLiteral("Entry %1").arg(QChar(QLatin1Char(char('a' + i)))));
        QVERIFY2(at > last, qPrintable(text));
        last = at;
    }
    QVERIFY2(text.contains("Name 11") && text.contains("Name 00"), qPrintable(text));
    // The latest start, 12 May, is printed in Dates' format.
    QVERIFY2(text.contains(Dates::formatShortDateTime(at(2025, 5, 12, 9))), qPrintable(text));
    // Printing read the whole list: all twelve rows.
    QCOMPARE(m_page->list().rowCount(), 12);
}

void TestCalendarPage::printNothingOrWithoutTemplate() {
    m_page->GradButton16Click();
    // An empty list gives no report, only a notice.
    QList<Previewed> printed = printWith([this] { m_page->GradButton18Click(); });
    QCOMPARE(printed.size(), 0);
    QCOMPARE(m_prompts->texts(), QStringList{"There are no appointments in the list."});

    add(TypeAppointment, "Entry", at(2025, 5, 1, 9), at(2025, 5, 1, 10));
    m_page->GradButton16Click();
    // No template exists for this language.
    m_main->language = "de";
    printed = printWith([this] { m_page->GradButton18Click(); });
    QCOMPARE(printed.size(), 1);
    // The report is still previewed, marked as missing its template.
    QVERIFY(printed[0].missing);
    QVERIFY2(printed[0].pdfText.simplified().contains("Report template not found"), qPrintable(printed[0].pdfText));
    // Still just the one notice from before: a missing template adds no message.
    QCOMPARE(m_prompts->texts().size(), 1);
}

void TestCalendarPage::languageSwitch() {
    m_main->language = "el";
    // Greek is loaded before the page's texts are set again.
    QVERIFY(L10n::loadLanguage("el"));
    m_page->GradButton14Click();
    // applyTranslation sets the page's texts in the loaded language, including the title of the
    // week chosen just before.
    m_page->applyTranslation();
    QCOMPARE(m_page->Calendar1->locale().language(), QLocale::Greek);
    QCOMPARE(m_page->GradButton14->text(), L10n::str(L10n::Key::form2gradbutton14caption));
    // The caption really changed from the English one.
    QVERIFY(m_page->GradButton14->text() != QLatin1String("Current Week"));
    QCOMPARE(m_page->Label27->text(), L10n::str(L10n::Key::form2gradbutton14clicklabel27caption));
    QCOMPARE(m_page->Label50->text(), m_page->RadioButton2->text());
    // The placeholder's words stay English, with the translated kind's text after them.
    QCOMPARE(m_page->EditButton2->text(), "Search in " + m_page->RadioButton2->text());
    QCOMPARE(m_page->list().headerData(AppointmentList::StartColumn, Qt::Horizontal).toString(),
             L10n::str(L10n::Key::form2virtualstringtree2column1caption));
    m_main->language = "ru";
    QVERIFY(L10n::loadLanguage("ru"));
    m_page->applyTranslation();
    // The calendar follows each language that is applied.
    QCOMPARE(m_page->Calendar1->locale().language(), QLocale::Russian);
}

QTEST_MAIN(TestCalendarPage)
#include "tst_calendarpage.moc"
