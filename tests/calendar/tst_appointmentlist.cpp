// The appointments page's list without its window, on a real database file: the rows read in pages as a view
// asks for them (latest start first, the rows of one start by key), reading on to a key, the sort rules of
// each column (which read every row first) and the cell texts.

#include "calendar/appointmentlist.h"

#include "data/database.h"
#include "platform/dates.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Randevu;

namespace {

// Gives each test a new database and drives an AppointmentList opened on its connection with a
// page size of 3, so any list longer than three rows needs fetchMore, readAll, findKey or a sort
// to be read whole. add() inserts rows into RANDEVU and returns their APP_AA key. keys() lists the
// keys the list holds, and databaseOrder() asks the database for STARTDATE DESC, APP_AA DESC;
// comparing the two proves the list's default order and that pages join cleanly. compare is tested
// alone on records from rec(), and cleanup drops the list before the database it reads.
QDateTime at(int y, int m, int d, int h = 0, int n = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, n));
}

// One text goes into type, name and subject, so each text column can be compared on the same pair;
// start and end are left invalid unless given, and the key is set by the caller.
TCustRec2 rec(const QString &text, const QDateTime &start = {}) {
    TCustRec2 r;
    r.type = r.name = r.subject = text;
    r.start = r.end = start;
    return r;
}

} // namespace

class TestAppointmentList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readInPagesAsAsked();
    void findKeyReadsOn();
    void compare_data();
    void compare();
    void sortOnAnotherColumnReadsEveryRow();
    void reloadKeepsTheSort();
    void failedReadLeavesNoRows();
    void cellTexts();

private:
    // Returns the APP_AA of the new row; the type defaults to an appointment.
    qint64 add(const QString &name, const QDateTime &start, const QString &type = TypeAppointment);
    QList<qint64> keys() const;
    QList<qint64> databaseOrder() const;
    QString conn() const { return m_db->connectionName(); }

    // Declared before m_list so that, without cleanup, the list would still be destroyed first.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<AppointmentList> m_list;
};

void TestAppointmentList::initTestCase() {
    // Dates uses US English for the whole run, so a start cell begins with month/day/year, as
    // cellTexts checks.
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestAppointmentList::init() {
    m_db = std::make_unique<TestDb>();
    m_list = std::make_unique<AppointmentList>(conn());
    // With three rows a page, eight rows take three reads: 3, then 6, then 8.
    m_list->setPageSize(3);
}

void TestAppointmentList::cleanup() {
    // The list goes first so it never outlives the connection it reads from.
    m_list.reset();
    m_db.reset();
}

// Each row gets contact code 5, the name as both CONTNAME and SUBJECT, an end one hour after the
// start, and its start as creation time; the INSERT returns the new APP_AA.
qint64 TestAppointmentList::add(const QString &name, const QDateTime &start, const QString &type) {
    return Db::insertReturning(conn(),
                               "INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, CRETIME, "
                               "APPNOTES) VALUES (:T, 5, :N, :N, :S, :E, :S, 'notes') RETURNING APP_AA",
                               {{"T", type}, {"N", name}, {"S", start}, {"E", start.addSecs(3600)}})
        .toLongLong();
}

QList<qint64> TestAppointmentList::keys() const {
    QList<qint64> out;
    for (const TCustRec2 &r : m_list->records())
        out << r.key;
    return out;
}

QList<qint64> TestAppointmentList::databaseOrder() const {
    QSqlQuery q(Db::database(conn()));
    // Rows without a start are left out, and APP_AA DESC orders the rows that share one start.
    q.exec("SELECT APP_AA FROM RANDEVU WHERE STARTDATE IS NOT NULL ORDER BY STARTDATE DESC, APP_AA DESC");
    QList<qint64> out;
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

void TestAppointmentList::readInPagesAsAsked() {
    // 1 + i % 5 spreads eight rows over five days, so 1, 2 and 3 March get two rows each and only
    // the key can order those pairs.
    for (int i = 0; i < 8; ++i)
        add(QStringLiteral("Row %1").arg(i), at(2025, 3, 1 + i % 5, 9));
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    QCOMPARE(m_list->rowCount(), 3);
    QVERIFY(m_list->canFetchMore());
    m_list->fetchMore();
    QCOMPARE(m_list->rowCount(), 6);
    m_list->fetchMore();
    QCOMPARE(m_list->rowCount(), 8);
    // The third page held only 2 of 3 rows, so the list knows there is no more to read.
    QVERIFY(!m_list->canFetchMore());
    QVERIFY(m_list->atEnd());
    // Pages join without a gap or a repeat, rows of one start told apart by their keys.
    QCOMPARE(keys(), databaseOrder());

    // Opened again: the first page only, and the rest in one go.
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    QCOMPARE(m_list->rowCount(), 3);
    m_list->readAll();
    QCOMPARE(keys(), databaseOrder());
}

void TestAppointmentList::findKeyReadsOn() {
    QList<qint64> added;
    // Starts run from 1 to 10 March, so the first row added has the earliest start.
    for (int i = 0; i < 10; ++i)
        added << add(QStringLiteral("Row %1").arg(i), at(2025, 3, 1 + i, 9));
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    // The earliest start is the last row of the last page.
    QCOMPARE(m_list->findKey(added.first()), 9);
    // Finding that row read every page, though only three rows had been loaded.
    QCOMPARE(m_list->rowCount(), 10);
    // A task starting in the middle of the appointments.
    const qint64 task = add("Task", at(2025, 3, 5, 9), TypeTask);
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::Appointments));
    // The Appointments kind leaves tasks out, so findKey reads every page without finding the key,
    // gives -1 and leaves the list at its end.
    QCOMPARE(m_list->findKey(task), -1);
    QVERIFY(m_list->atEnd());
}

void TestAppointmentList::compare_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    using C = AppointmentList::Column;
    // Every case is checked on each of the three text columns, which compare alike.
    for (int column : {C::TypeColumn, C::NameColumn, C::SubjectColumn}) {
        const QByteArray c = QByteArray::number(column);
        // compare gives -1, 0 or 1, and case alone makes no difference among ASCII letters.
        QTest::newRow("ascii-case-" + c) << column << "maria"
                                         << "MARIA" << 0;
        QTest::newRow("ascii-order-" + c) << column << "abc"
                                          << "ABD" << -1;
        // Letters are folded to capitals: "_" lies after every capital.
        QTest::newRow("underscore-after-letters-" + c) << column << "_x"
                                                       << "b" << 1;
        // A text that is the start of the other comes first, whatever the case.
        QTest::newRow("prefix-first-" + c) << column << "Ann"
                                           << "anna" << -1;
        // Other characters by their bytes: no case folding, and every byte above ASCII after ASCII.
        QTest::newRow("greek-case-kept-" + c) << column << "ω"
                                              << "Ω" << 1;
        QTest::newRow("accented-after-ascii-" + c) << column << "é"
                                                   << "z" << 1;
    }
    // Creation time and key compare as equal even though the keys differ (1 and 2), so sorting on
    // them keeps the rows' order.
    QTest::newRow("creation-time-does-not-order") << int(C::CreTimeColumn) << "a"
                                                  << "b" << 0;
    QTest::newRow("key-does-not-order") << int(C::KeyColumn) << "a"
                                        << "b" << 0;
}

void TestAppointmentList::compare() {
    QFETCH(int, column);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    TCustRec2 x = rec(a), y = rec(b);
    x.key = 1;
    y.key = 2;
    QCOMPARE(AppointmentList::compare(x, y, column), expected);
    // Swapping the records must flip the sign, so compare is checked in both directions.
    QCOMPARE(AppointmentList::compare(y, x, column), -expected);
}

void TestAppointmentList::sortOnAnotherColumnReadsEveryRow() {
    const QStringList names{"delta", "Alpha", "charlie", "Bravo", "alpha", "Ωmega", "echo"};
    QHash<QString, qint64> key;
    for (int i = 0; i < names.size(); ++i)
        key.insert(names[i], add(names[i], at(2025, 5, 1 + i, 9)));
    // The names start on 1 to 7 May; only the first page of three is read so far.
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    QCOMPARE(m_list->rowCount(), 3);

    // Sorting on Name reads all seven rows first; "Ωmega" ends up last because its bytes lie above
    // every ASCII byte.
    m_list->sortBy(AppointmentList::NameColumn, Qt::AscendingOrder);
    QCOMPARE(m_list->rowCount(), names.size());
    QStringList sorted;
    for (const TCustRec2 &r : m_list->records())
        sorted << r.name;
    // "alpha" and "Alpha" are equal: they keep their order (latest start first).
    QCOMPARE(sorted, (QStringList{"alpha", "Alpha", "Bravo", "charlie", "delta", "echo", "Ωmega"}));

    m_list->sortBy(AppointmentList::EndColumn, Qt::AscendingOrder);
    // "delta" starts on 1 May, the earliest, so its end is the earliest as well.
    QCOMPARE(m_list->record(0).name, QStringLiteral("delta"));
    // Back on the start, latest first: the database's order again.
    m_list->sortBy(AppointmentList::StartColumn, Qt::DescendingOrder);
    QCOMPARE(keys(), databaseOrder());
    // The list reports Start as its sort column again.
    QCOMPARE(m_list->sortColumn(), int(AppointmentList::StartColumn));
}

void TestAppointmentList::reloadKeepsTheSort() {
    // Four rows with one start, so only the subject sort orders them.
    for (const char *name : {"b", "d", "a", "e"})
        add(QString::fromLatin1(name), at(2025, 6, 1, 9));
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    m_list->sortBy(AppointmentList::SubjectColumn, Qt::DescendingOrder);
    // Its start in January would put "c" last by start; the subject sort must put it in the
    // middle.
    add("c", at(2025, 1, 1, 9));
    // reload reads the rows again and sorts them by the column and direction already set.
    m_list->reload();
    QStringList subjects;
    for (const TCustRec2 &r : m_list->records())
        subjects << r.subject;
    QCOMPARE(subjects, (QStringList{"e", "d", "c", "b", "a"}));
    QCOMPARE(m_list->sortColumn(), int(AppointmentList::SubjectColumn));

    // A new reading starts again with the latest start first, one page.
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    QCOMPARE(m_list->sortColumn(), int(AppointmentList::StartColumn));
    QCOMPARE(m_list->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(m_list->rowCount(), 3);
}

void TestAppointmentList::failedReadLeavesNoRows() {
    add("a", at(2025, 6, 1, 9));
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    QCOMPARE(m_list->rowCount(), 1);
    // A condition naming a column that does not exist makes open throw DbError, and the one row
    // read before is dropped.
    QVERIFY_THROWS_EXCEPTION(DbError, m_list->open({QStringLiteral("NO_SUCH_COLUMN = 1"), {}}));
    QCOMPARE(m_list->rowCount(), 0);
    QVERIFY(!m_list->isOpen());
    QVERIFY(!m_list->canFetchMore());
}

void TestAppointmentList::cellTexts() {
    // A task row with no contact code, no name and a NULL end, and markup in its subject.
    Db::exec(conn(),
             "INSERT INTO RANDEVU (TYPE, SUBJECT, STARTDATE, ENDDATE, CRETIME) VALUES "
             "('Task', '<b>not bold</b>', :S, NULL, :C)",
             {{"S", at(2025, 12, 24, 18, 5)}, {"C", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))}});
    m_list->open(listCondition(ListRange::All, QDate(), ListKind::All));
    const TCustRec2 &r = m_list->record(0);
    // A NULL contact code reads as zero.
    QVERIFY(!r.contCode);
    auto cell = [&](int column) { return m_list->data(m_list->index(0, column)).toString(); };
    QCOMPARE(cell(AppointmentList::TypeColumn), QStringLiteral("Task"));
    // The start cell is Dates' short date-time text, which in US English begins with the month.
    QCOMPARE(cell(AppointmentList::StartColumn), Dates::formatShortDateTime(at(2025, 12, 24, 18, 5)));
    QVERIFY(cell(AppointmentList::StartColumn).startsWith(QStringLiteral("12/24/2025")));
    // A NULL end gives an empty cell, as does the NULL name.
    QCOMPARE(cell(AppointmentList::EndColumn), QString());
    QCOMPARE(cell(AppointmentList::NameColumn), QString());
    // The subject is shown as stored, markup included.
    QCOMPARE(cell(AppointmentList::SubjectColumn), QStringLiteral("<b>not bold</b>"));
    QCOMPARE(cell(AppointmentList::KeyColumn), QString::number(r.key));
    // The column header reads NAME in capitals.
    QCOMPARE(m_list->headerData(AppointmentList::NameColumn, Qt::Horizontal).toString(), QStringLiteral("NAME"));
}

QTEST_GUILESS_MAIN(TestAppointmentList)
#include "tst_appointmentlist.moc"
