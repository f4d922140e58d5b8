// The contact editor's celebrations and appointments with 100,000 generated contacts, each figure beside an
// anchor measured in the same run:
//   - a save of a stored contact with birthday, anniversary and name day, each with its reminder, timed from
//     the OK click until the save's transaction has committed (target: median under 50 ms), beside the main
//     window's refresh of its contacts list that follows every save;
//   - the contact's appointments list of 10,000 rows shown (its first page; the rest comes as it is scrolled
//     to) (target under 50 ms), beside the read of all the rows by the window's dataset; then the time to
//     scroll to the end.
// Resident memory is shown beside each figure.
//
//     build/bin/celebrations_bench [contacts]     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "contacts_generator.h"
#include "startupwindows.h"
#include "testdb.h"

#include "app/addr.h"
#include "calendar/calc_namedays.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "data/database.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

namespace {

constexpr int appointmentRows = 10000;
constexpr double targetMs = 50;

TForm3 *openEditor(qint64 key) {
    TForm3::openEditor(int(key));
    const QList<TForm3 *> open = openContactEditors();
    return open.size() == 1 ? open.first() : nullptr;
}

void addAppointments(const QString &c, qint64 contact, int count) {
    // Each as the appointment editor leaves it: with its notes document.
    const QByteArray notes(600, 'n');
    Transaction t(c);
    QSqlQuery q(Db::database(c));
    if (!q.prepare(QStringLiteral("INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, "
                                  "CRETIME, RMDSTATE, APPNOTES) VALUES ('App.', ?, 'Bench', ?, ?, ?, ?, 'ISNOTSET', ?)")))
        throw DbError(q.lastError());
    const QDateTime base(QDate(2026, 1, 5), QTime(9, 0));
    for (int i = 0; i < count; ++i) {
        const QDateTime at = base.addSecs(3600LL * i);
        for (const QVariant &v : QVariantList{contact, QStringLiteral("Meeting %1").arg(i), at, at.addSecs(1800),
                                              base.addSecs(-i), notes})
            q.addBindValue(v);
        if (!q.exec())
            throw DbError(q.lastError());
    }
    t.commit();
}

struct Save {
    double toCommitMs = 0;
    double wholeMs = 0;
};

// The save's notices: the store's last one is sent right after the commit. This receiver is connected before
// the windows make theirs, so it runs first and what they do on the notice is not counted.
QElapsedTimer saveTimer;
double lastNoticeMs = 0;
void watchNotices() {
    QObject::connect(&ContactChanges::instance(), &ContactChanges::contactSaved, [] {
        if (saveTimer.isValid())
            lastNoticeMs = saveTimer.nsecsElapsed() / 1e6;
    });
}

// One OK of an editor with the three celebrations and their reminders.
Save saveOnce(qint64 key, int round) {
    TForm3 *e = openEditor(key);
    if (!e)
        throw DbError(QStringLiteral("no editor window"));
    e->DBEdit30->setText(Dates::formatShortDate(QDate(1980, 3, 1 + round % 28)));
    e->DBEdit31->setText(Dates::formatShortDate(QDate(2010, 9, 1 + round % 28)));
    e->CheckBox1->setChecked(true);
    e->CheckBox2->setChecked(true);
    e->MyRollOut1Expand();
    e->VirtualStringTree1Click(e->VirtualStringTree1->topLevelItem(round % 50));
    e->CheckBox3->setChecked(true);

    QPointer<TForm3> window(e);
    lastNoticeMs = 0;
    saveTimer.start();
    e->OKButtonClick();
    const double whole = saveTimer.nsecsElapsed() / 1e6;
    saveTimer.invalidate();
    QApplication::processEvents();
    if (window)
        throw DbError(QStringLiteral("the save did not store"));
    return {lastNoticeMs, whole};
}

void report(const char *what, double ms, const char *anchor, double anchorMs, double target) {
    std::printf("%-58s %8.2f ms   beside %-34s %8.2f ms   ratio %5.2f   target < %.0f ms: %s   RSS %lld KiB\n", what,
                ms, anchor, anchorMs, anchorMs > 0 ? ms / anchorMs : 0.0, target, ms < target ? "met" : "MISSED",
                residentKiB());
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int contacts = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    Prompts::setHandler([](const Prompts::Request &r) {
        std::fprintf(stderr, "prompt: %s\n", qPrintable(r.text));
        return true;
    });
    Clock::setFixed(QDateTime(QDate(2026, 5, 20), QTime(10, 0)));
    watchNotices();
    bool met = true;
    try {
        TestDb db;
        db.dirs().createFolders();
        const QString c = db.connectionName();
        ContactsGenerator::fill(c, contacts);
        const qint64 celebrant = Db::scalar(c, QStringLiteral("SELECT MIN(AA) FROM EPAFES")).toLongLong();
        const qint64 busy = Db::scalar(c, QStringLiteral("SELECT MAX(AA) FROM EPAFES")).toLongLong();
        addAppointments(c, busy, appointmentRows);

        StartupWindows windows;
        windows.contactEditor = true;
        createStartupWindows(windows);
        if (!QTest::qWaitFor([] { return !TMyThread6::RunUnderWay(); }, 30000))
            std::fprintf(stderr, "the name-day run did not end\n");
        std::printf("%d contacts, %d appointments of one contact; RSS %lld KiB\n", contacts, appointmentRows,
                    residentKiB());

        // ---- the save ----
        const Save first = saveOnce(celebrant, 0); // inserts the three rows
        QList<double> toCommit, refresh;
        for (int round = 1; round <= 15; ++round) {
            toCommit << saveOnce(celebrant, round).toCommitMs;
            QElapsedTimer t;
            t.start();
            Form2->contactsChanged();
            refresh << t.nsecsElapsed() / 1e6;
        }
        std::printf("first save (three rows inserted): %.2f ms to the commit, %.2f ms with the refresh\n",
                    first.toCommitMs, first.wholeMs);
        const double saveMs = median(toCommit);
        report("save with birthday, anniversary, name day (median)", saveMs, "the main list's refresh",
               median(refresh), targetMs);
        met = met && saveMs < targetMs;

        // ---- the appointments list ----
        TForm3 *e = openEditor(busy);
        if (!e)
            throw DbError(QStringLiteral("no editor window"));
        QList<double> fill, read;
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer t;
            t.start();
            e->RANDEV->open();
            read << t.nsecsElapsed() / 1e6;
            e->RANDEV->close();
            t.restart();
            e->RefreshContactAppointments();
            fill << t.nsecsElapsed() / 1e6;
        }
        if (e->ListView3->topLevelItemCount() == 0)
            throw DbError(QStringLiteral("the list holds no rows"));
        const double fillMs = median(fill);
        report("appointments list shown, of 10,000 rows (median)", fillMs, "the dataset's read of them all",
               median(read), targetMs);
        met = met && fillMs < targetMs;

        // Scrolled to the end, page by page, until every row is in the list.
        e->PageControl1->setCurrentWidget(e->TabSheet4);
        QScrollBar *bar = e->ListView3->verticalScrollBar();
        QElapsedTimer t;
        t.start();
        while (e->ListView3->topLevelItemCount() < appointmentRows && t.elapsed() < 60000) {
            QApplication::processEvents();
            bar->setValue(bar->maximum());
        }
        std::printf("scrolled to the end: %d rows in the list after %.0f ms; RSS %lld KiB\n",
                    e->ListView3->topLevelItemCount(), t.nsecsElapsed() / 1e6, residentKiB());
        e->close();
        destroyStartupWindows();
    } catch (const std::exception &ex) {
        std::fprintf(stderr, "celebrations_bench: %s\n", ex.what());
        return 2;
    }
    std::printf("peak RSS %lld KiB\n", peakResidentKiB());
    return met ? 0 : 1;
}
