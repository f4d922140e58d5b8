// Files, photos and categories of a contact without a window, on a real embedded file: the numbered names of
// attached files, the scratch copies, creation times, thumbnails, the comments hint, and the editor's pending
// lists run inside one transaction.

#include "testdb.h"
#include "testimage.h"

#include "contacts/contactfiles.h"
#include "contacts/contactstore.h"
#include "contacts/pendingchanges.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <ctime>
#include <memory>

class TestContactFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void numberedNames_data();
    void numberedNames();
    void scratchNames_data();
    void scratchNames();
    void storedFilesOpenFromTheScratchFolder_data();
    void storedFilesOpenFromTheScratchFolder();
    void scratchReplacesAPlantedLink();
    void storedTimeKeepsSummerTime_data();
    void storedTimeKeepsSummerTime();
    void hintGeometry_data();
    void hintGeometry();
    void thumbnailsAreStretched();

    void pendingCategories_data();
    void pendingCategories();
    void categoryAddsOnlyAMissingLink();
    void pendingAttachmentsRunInTheCallersTransaction();
    void unreadableFileStoresNothing();
    void contentsStreamInPieces();

private:
    // Every query in this test goes through the embedded database's connection.
    QString conn() const { return m_db->connectionName(); }
    // Runs a single-value query and returns it as a number, used for row counts.
    qint64 count(const QString &sql, const QVariantMap &values = {})
    {
        return Db::scalar(conn(), sql, values).toLongLong();
    }
    // Writes a real file under m_files and returns its path. A short or failed write ends the run
    // with qFatal.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ContactStore> m_store;
    // Holds the source files that are attached. The folder is deleted when the test object goes.
    QTemporaryDir m_files;
};

void TestContactFiles::initTestCase()
{
    // A zone with summer time, so that the creation times show whether it is applied.
    qputenv("TZ", "Europe/Athens");
    // Makes the C library read the changed TZ, so local times follow the summer-time zone.
    tzset();
}

void TestContactFiles::init()
{
    m_db = std::make_unique<TestDb>();
    // Creates the database's folders; the scratch copies are written under one of them.
    m_db->dirs().createFolders();
    m_store = std::make_unique<ContactStore>(conn());
}

void TestContactFiles::cleanup()
{
    m_store.reset();
    m_db.reset();
}

void TestContactFiles::numberedNames_data()
{
    QTest::addColumn<QStringList>("stored"); // names stored before, alternately for two contacts
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("attached");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << QStringList{} << QStringList{} << "report.pdf"
                           << "report.pdf";
    QTest::newRow("second, other contact") << QStringList{"report.pdf"} << QStringList{} << "report.pdf"
                                           << "report(1).pdf";
    QTest::newRow("third") << QStringList{"report.pdf", "report(1).pdf"} << QStringList{} << "report.pdf"
                           << "report(2).pdf";
    QTest::newRow("no extension") << QStringList{"readme"} << QStringList{} << "readme"
                                  << "readme(1)";
    QTest::newRow("deleted middle one") << QStringList{"report.pdf", "report(1).pdf", "report(2).pdf"}
                                        << QStringList{"report(1).pdf"} << "report.pdf"
                                        << "report(1).pdf";
    QTest::newRow("after a deleted middle one, no twin")
        << QStringList{"report.pdf", "report(2).pdf"} << QStringList{} << "report.pdf"
        << "report(1).pdf";
    QTest::newRow("underscore is no wildcard") << QStringList{"a_b.txt", "axb(1).txt"} << QStringList{} << "a_b.txt"
                                               << "a_b(1).txt";
    QTest::newRow("percent is no wildcard") << QStringList{"a%.txt", "a%(1).txt", "abc(2).txt"} << QStringList{}
                                            << "a%.txt"
                                            << "a%(2).txt";
    QTest::newRow("(final) is no number") << QStringList{"report.pdf", "report(final).pdf"} << QStringList{}
                                          << "report.pdf"
                                          << "report(1).pdf";
    QTest::newRow("free name of a numbered look") << QStringList{"report(1).pdf"} << QStringList{} << "report.pdf"
                                                  << "report.pdf";
    QTest::newRow("case differs") << QStringList{"Report.pdf"} << QStringList{} << "report.pdf"
                                  << "report.pdf";
}

void TestContactFiles::numberedNames()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, removed);
    QFETCH(QString, attached);
    QFETCH(QString, expected);
    const qint64 a = m_store->insertContact({{"ONOMA", "A"}});
    const qint64 b = m_store->insertContact({{"ONOMA", "B"}});
    QHash<QString, qint64> keys;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Even indexes go to contact A and odd ones to B. The "second, other contact" row expects
        // report(1).pdf, so names are numbered across all contacts, not per contact.
        ContactFile f{0, i % 2 ? b : a, QDateTime::currentDateTime(), stored[i], QVariant(), FileKind::File};
        keys.insert(stored[i], m_store->addFile(f, "x"));
    }
    for (const QString &name : removed)
        m_store->removeFile(keys.value(name));
    // freeFileName() picks the lowest free number. "report.pdf" and "report(2).pdf" give
    // "report(1).pdf". Matching is exact and case-sensitive, and _ and % in a name are no
    // wildcards: "a%.txt" with "a%(1).txt" and "abc(2).txt" stored gives "a%(2).txt", not
    // "a%(3).txt".
    QCOMPARE(m_store->freeFileName(attached), expected);
}

// Stored names as any FILES row may hold them (a restored or foreign database, a name from another system):
// each becomes a leaf inside temp/, cleaned and shortened as the files of received messages are.
void TestContactFiles::scratchNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("leaf");
    QTest::newRow("plain") << "a.pdf"
                           << "a.pdf";
    QTest::newRow("parent folder") << "../a"
                                   << "a";
    QTest::newRow("absolute") << "/etc/x"
                              << "x";
    QTest::newRow("windows path") << "C:\\docs\\b.doc"
                                  << "b.doc";
    QTest::newRow("slash inside") << "docs/2024/a.pdf"
                                  << "a.pdf";
    QTest::newRow("empty") << ""
                           << "attachment";
    QTest::newRow("dot") << "."
                         << "attachment";
    QTest::newRow("dot dot") << ".."
                             << "attachment";
    QTest::newRow("ends in dot dot") << "x/.."
                                     << "attachment";
    QTest::newRow("folder only") << "x/"
                                 << "attachment";
    QTest::newRow("line break") << "a\nb.txt"
                                << "a_b.txt";
    // The explicit length of 10 keeps the embedded NUL in the string. Tab, NUL and DEL each become
    // '_'.
    QTest::newRow("tab nul and delete") << QString::fromUtf8("a\tb\0c\x7f.txt", 10) << "a_b_c_.txt";
    QTest::newRow("question mark") << "what?.txt"
                                   << "what_.txt";
    // The leaf is cut to 255 UTF-8 bytes with the extension kept: 296 x + ".pdf" is 300 bytes, and
    // 251 x + ".pdf" is 255.
    QTest::newRow("300 bytes") << QString(296, 'x') + ".pdf" << QString(251, 'x') + ".pdf";
    // Each alpha takes 2 bytes. 251 bytes are left before ".pdf", which holds 125 whole
    // characters: 250 + 4 = 254 bytes, without splitting a character.
    QTest::newRow("greek over 255 bytes") << QString(200, QChar(0x03b1)) + ".pdf"
                                          << QString(125, QChar(0x03b1)) + ".pdf";
    // A long extension is cut as well: "a." + 253 e is 255 bytes.
    QTest::newRow("long extension") << "a." + QString(300, 'e') << "a." + QString(253, 'e');
}

void TestContactFiles::scratchNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, leaf);
    // cleanPath on both sides, so the scratch folder matches whatever way its path is spelled.
    const QString temp = QDir::cleanPath(ContactFiles::scratchFolder());
    const QString path = ContactFiles::scratchPath(stored);
    QCOMPARE(path, temp + "/" + leaf);
    QVERIFY(QFileInfo(path).fileName().toUtf8().size() <= 255);
    QCOMPARE(ContactFiles::writeScratch(stored, "bytes"), path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("bytes"));
    // The copy is unreadable to group and others, and not writable by others.
    QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

// Every stored file opens: its row and contents in the database, the copy under its cleaned name in temp/.
void TestContactFiles::storedFilesOpenFromTheScratchFolder_data()
{
    // The same stored names and leaves as scratchNames, now run through the database and
    // openStored().
    scratchNames_data();
}

void TestContactFiles::storedFilesOpenFromTheScratchFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, leaf);
    const qint64 contact = m_store->insertContact({{"ONOMA", "A"}});
    const QByteArray content = "contents of " + stored.toUtf8();
    const qint64 key =
        m_store->addFile({0, contact, QDateTime::currentDateTime(), stored, QVariant(), FileKind::File}, content);
    // The raw name is stored as given; it is cleaned only for the copy on disk.
    QCOMPARE(Db::scalar(conn(), "SELECT FILENAME FROM FILES WHERE AA = :AA", {{"AA", key}}).toString(), stored);

    QString opened;
    // Captures the local path handed to the desktop instead of opening it.
    Shell::setOpener([&](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    Prompts::Script prompts;
    // An empty asked() list means no question or error came up during the open.
    ContactFiles::openStored(conn(), key, stored);
    Shell::setOpener({});
    QVERIFY2(prompts.asked().isEmpty(), qPrintable(prompts.texts().join('\n')));
    QCOMPARE(opened, QDir::cleanPath(ContactFiles::scratchFolder()) + "/" + leaf);
    // The copy lies directly in the scratch folder, whatever separators or ".." the stored name
    // had.
    QCOMPARE(QFileInfo(opened).absolutePath(), QDir::cleanPath(ContactFiles::scratchFolder()));
    QFile copy(opened);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), content);
}

void TestContactFiles::scratchReplacesAPlantedLink()
{
    const QString victim = writeFile("victim.txt", "keep");
    QDir().mkpath(ContactFiles::scratchFolder());
    const QString planted = ContactFiles::scratchFolder() + "/a.pdf";
    // a.pdf in the scratch folder is made a symbolic link to a file outside it.
    QVERIFY(QFile::link(victim, planted));
    // The write replaces the link itself with a plain file. The file it pointed to keeps "keep".
    QCOMPARE(ContactFiles::writeScratch("a.pdf", "new"), planted);
    QVERIFY(!QFileInfo(planted).isSymLink());
    QFile v(victim);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("keep"));
}

void TestContactFiles::storedTimeKeepsSummerTime_data()
{
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<QDateTime>("local");
    // Athens is UTC+3 in summer and UTC+2 in winter. 9:30:45 UTC gives 12:30 and 11:30, with the
    // seconds dropped.
    QTest::newRow("summer") << QDateTime(QDate(2026, 7, 1), QTime(9, 30, 45), Qt::UTC)
                            << QDateTime(QDate(2026, 7, 1), QTime(12, 30));
    QTest::newRow("winter") << QDateTime(QDate(2026, 1, 15), QTime(9, 30, 45), Qt::UTC)
                            << QDateTime(QDate(2026, 1, 15), QTime(11, 30));
}

void TestContactFiles::storedTimeKeepsSummerTime()
{
    QFETCH(QDateTime, utc);
    QFETCH(QDateTime, local);
    QCOMPARE(ContactFiles::storedTime(utc), local);
    // A file on disk: the same conversion of what the file system reports.
    const QString path = writeFile("t.txt", "t");
    // The file system's time goes through the same conversion: seconds are zero, the time is
    // within two minutes of now, and a missing file gives an invalid time.
    const QDateTime made = ContactFiles::creationTime(path);
    QVERIFY(made.isValid());
    QCOMPARE(made.time().second(), 0);
    QVERIFY(qAbs(made.secsTo(QDateTime::currentDateTime())) < 120);
    QVERIFY(!ContactFiles::creationTime(path + ".gone").isValid());
}

void TestContactFiles::hintGeometry_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QRect>("expected");
    // Page 400 x 300.
    QTest::newRow("left half") << QPoint(100, 50) << 1 << QRect(117, 85, 400 - 117 - 10, 18);
    // In the right half it starts at x 5 and ends at the pointer: 300 - 5 = 295 wide. Two lines
    // make it 36 high.
    QTest::newRow("right half") << QPoint(300, 50) << 2 << QRect(5, 85, 295, 36);
    // x 200 counts as the left half: width 400 - 217 - 10 = 173.
    QTest::newRow("middle is the left half") << QPoint(200, 50) << 1 << QRect(217, 85, 173, 18);
    QTest::newRow("no text is one line") << QPoint(100, 50) << 0 << QRect(117, 85, 273, 18);
    // Three lines would need 54, but the page ends at 300, so the height is 300 - 275 = 25.
    QTest::newRow("cut at the bottom") << QPoint(100, 240) << 3 << QRect(117, 275, 273, 25);
}

void TestContactFiles::hintGeometry()
{
    QFETCH(QPoint, pointer);
    QFETCH(int, lines);
    QFETCH(QRect, expected);
    QCOMPARE(ContactFiles::commentsHintGeometry(pointer, QSize(400, 300), lines), expected);
}

void TestContactFiles::thumbnailsAreStretched()
{
    // A 400 x 100 picture. Every thumbnail is 100 x 100, stretched rather than kept in proportion.
    const QByteArray png = encodedImage(Qt::red, QSize(400, 100));
    // The extension names the wrong kind: the contents decide.
    for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("a.jpg"), QStringLiteral("a")}) {
        const QImage t = ContactFiles::thumbnail(png, name);
        QCOMPARE(t.size(), QSize(100, 100));
        QCOMPARE(QColor(t.pixel(50, 50)), QColor(Qt::red));
    }
    // Contents that decode as no picture give a null image, whatever the name.
    QVERIFY(ContactFiles::thumbnail("no picture", "a.png").isNull());
    // A .jfif file on disk gives the same 100 x 100 thumbnail.
    QCOMPARE(ContactFiles::thumbnailOfFile(writeFile("b.jfif", png)).size(), QSize(100, 100));
}

void TestContactFiles::pendingCategories_data()
{
    // Steps: "+X" tick, "-X" untick, "!X" delete the category.
    QTest::addColumn<QStringList>("storedLinks");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("linksAfter");
    QTest::newRow("tick, untick") << QStringList{} << QStringList{"+Work", "-Work"} << QStringList{};
    QTest::newRow("untick, tick a stored one") << QStringList{"Work"} << QStringList{"-Work", "+Work"}
                                               << QStringList{"Work"};
    // "Work" and "work" are separate categories, so unticking one and ticking the other swaps the
    // link.
    QTest::newRow("names are exact") << QStringList{"Work"} << QStringList{"-Work", "+work"}
                                     << QStringList{"work"};
    // Ticking twice still stores a single link.
    QTest::newRow("tick twice over a rebuild") << QStringList{} << QStringList{"+Work", "+Work"}
                                               << QStringList{"Work"};
    // A ticked category that is then deleted is dropped from what OK stores.
    QTest::newRow("deleted category") << QStringList{} << QStringList{"+Home", "+Work", "!Work"}
                                      << QStringList{"Home"};
    QTest::newRow("untick") << QStringList{"Home", "Work"} << QStringList{"-Home"} << QStringList{"Work"};
}

void TestContactFiles::pendingCategories()
{
    QFETCH(QStringList, storedLinks);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, linksAfter);
    // All three names exist before any step, so each step acts on a stored category.
    for (const char *name : {"Home", "Work", "work"})
        m_store->addCategory(name);
    const qint64 contact = m_store->insertContact({{"ONOMA", "A"}});
    for (const QString &name : storedLinks)
        m_store->linkCategory(contact, name);
    // Collects ticks and unticks without touching the database until run().
    PendingCategoryList list;
    for (const QString &step : steps) {
        const QString name = step.mid(1);
        if (step.startsWith('+'))
            list.tick(name);
        else if (step.startsWith('-'))
            list.untick(name);
        else {
            m_store->deleteCategory(name);
            list.categoryDeleted(name);
        }
    }
    // What the list shows after a rebuild is what OK stores.
    for (const char *name : {"Home", "Work", "work"})
        QCOMPARE(list.isTicked(name, storedLinks.contains(name)), linksAfter.contains(name));
    {
        // run() writes inside the caller's transaction, and nothing is stored until the commit.
        Transaction t(conn());
        list.run(*m_store, contact);
        t.commit();
    }
    QCOMPARE(m_store->contactCategories(contact), linksAfter);
    // The row count equals the number of links, so nothing was linked twice.
    QCOMPARE(count("SELECT COUNT(*) FROM KATS WHERE CONTCODE = :C", {{"C", contact}}), linksAfter.size());
}

void TestContactFiles::categoryAddsOnlyAMissingLink()
{
    m_store->addCategory("Work");
    const qint64 contact = m_store->insertContact({{"ONOMA", "A"}});
    m_store->linkCategory(contact, "Work");
    // Linking an already linked category adds no second KATS row.
    m_store->linkCategory(contact, "Work");
    QCOMPARE(count("SELECT COUNT(*) FROM KATS"), 1);
}

void TestContactFiles::pendingAttachmentsRunInTheCallersTransaction()
{
    const qint64 contact = m_store->insertContact({{"ONOMA", "A"}});
    // Three stored rows: old is to be removed, and other and twin share the name same.txt.
    const qint64 old = m_store->addFile({0, contact, QDateTime(), "old.jpg", "old", FileKind::Photo}, "old");
    const qint64 other = m_store->addFile({0, contact, QDateTime(), "same.txt", QVariant(), FileKind::File}, "1");
    const qint64 twin = m_store->addFile({0, contact, QDateTime(), "same.txt", QVariant(), FileKind::File}, "2");
    const QDateTime made(QDate(2026, 3, 1), QTime(8, 15));

    PendingAttachmentList list;
    const int first = list.add(FileKind::File, writeFile("one.txt", "first bytes"), made, QString());
    const int second = list.add(FileKind::File, writeFile("two.txt", "second bytes"), made, QString());
    // Added and then dropped before anything is stored, so its file is never read.
    const int dropped = list.add(FileKind::Photo, writeFile("gone.png", "never"), made, "x");
    // Comments set on a pending entry by its index from add().
    list.setPendingComments(second, "for the second");
    list.dropPending(dropped);
    list.remove(old);
    // Comments set on a stored row by its key; the twin with the same name is left as it is.
    list.setComments(twin, "only this one");
    QVERIFY(list.pending(first));
    QVERIFY(!list.pending(dropped));

    QSignalSpy announced(&ContactChanges::instance(), &ContactChanges::filesChanged);
    // The file contents are staged before the transaction begins. A stage made inside a
    // transaction is refused, as contentsStreamInPieces shows.
    list.stageFiles(*m_store);
    {
        Transaction t(conn());
        list.run(*m_store, contact);
        // Nothing of it is visible elsewhere before the commit.
        const DbConnection outside = m_db->openAnother();
        QCOMPARE(Db::scalar(outside.name(), "SELECT COUNT(*) FROM FILES").toInt(), 3);
        t.commit();
    }
    // Neither stageFiles() nor run() emits filesChanged.
    QCOMPARE(announced.count(), 0); // the save announces its contact after its own commit

    const QList<ContactFile> files = m_store->files(contact);
    QStringList names;
    for (const ContactFile &f : files)
        names << f.fileName.toString() + "=" + f.comments.toString();
    // The dropped and removed entries are gone, the comments sit on the right rows, and the two
    // same.txt rows are kept apart.
    QCOMPARE(names, (QStringList{"two.txt=for the second", "one.txt=", "same.txt=only this one", "same.txt="}));
    QCOMPARE(m_store->fileContent(files[0].aa), QByteArray("second bytes"));
    QCOMPARE(m_store->fileContent(files[1].aa), QByteArray("first bytes"));
    QCOMPARE(files[1].created, made);
    // Removing old also removed its contents row.
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT WHERE AA = :A", {{"A", old}}), 0);
    // The same-named row that was not touched keeps its contents.
    QCOMPARE(m_store->fileContent(other), QByteArray("1"));
}

void TestContactFiles::unreadableFileStoresNothing()
{
    const qint64 contact = m_store->insertContact({{"ONOMA", "A"}});
    PendingAttachmentList list;
    list.add(FileKind::File, writeFile("here.txt", "here"), QDateTime::currentDateTime(), QString());
    list.add(FileKind::File, m_files.filePath("missing.txt"), QDateTime::currentDateTime(), QString());
    // The readable file is listed first, so it is already staged when the missing one fails. The
    // error names the missing path.
    try {
        list.stageFiles(*m_store);
        QFAIL("a missing file was staged");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains("missing.txt"), qPrintable(e.message()));
    }
    // The stage is emptied after the failure, and no file or contents row was written.
    QCOMPARE(count("SELECT COUNT(*) FROM FILES_STAGE"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM FILES"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT"), 0);
}

void TestContactFiles::contentsStreamInPieces()
{
    const qint64 contact = m_store->insertContact({{"ONOMA", "A"}});
    // Just over 3 MiB, enough to be read back in more than one piece.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // Varied byte values, so pieces joined in the wrong order or twice would not compare equal.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 131 + i / 4096) & 0xff);
    QFile source(writeFile("big.bin", big));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // Streams from the open file rather than from a byte array held in memory.
    const qint64 key =
        m_store->addFileFrom({0, contact, QDateTime::currentDateTime(), "big.bin", QVariant(), FileKind::File}, source,
                             source.fileName());
    QCOMPARE(m_store->fileContent(key), big);
    QByteArray pieces;
    int calls = 0;
    // The callback gets each piece in turn. More than one call shows the contents were streamed.
    QVERIFY(m_store->readFileContent(key, [&](const char *data, qint64 size) {
        pieces.append(data, size);
        ++calls;
    }));
    QCOMPARE(pieces, big);
    QVERIFY(calls > 1);
    // An unknown key returns false and calls nothing.
    QVERIFY(!m_store->readFileContent(key + 1000, [](const char *, qint64) {}));
    QCOMPARE(count("SELECT COUNT(*) FROM FILES_STAGE"), 0);

    // Inside a transaction that is rolled back nothing stays, the stage neither.
    QVERIFY(source.seek(0));
    // Staged outside any transaction. The transaction below then adds the row and is left without
    // commit, so both the row and the stage disappear.
    const qint64 stage = m_store->stageContent(source, "again");
    {
        Transaction t(conn());
        (void)m_store->addStagedFile({0, contact, QDateTime(), "again.bin", QVariant(), FileKind::File}, stage);
    }
    // A stage made after the transaction began is not seen in it: refused, never a row without contents.
    {
        // Here addFileFrom() stages inside the open transaction, and the stage is not visible to
        // it: DbError is thrown and no row is left without contents.
        Transaction t(conn());
        QVERIFY(source.seek(0));
        QVERIFY_THROWS_EXCEPTION(DbError, (void)m_store->addFileFrom(
                                              {0, contact, QDateTime(), "late.bin", QVariant(), FileKind::File},
                                              source, "late"));
    }
    // Only the first big.bin row and its contents remain.
    QCOMPARE(count("SELECT COUNT(*) FROM FILES"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM FILESCONT"), 1);
    // The scratch copy is written from the pieces and handed to the desktop.
    QString opened;
    Shell::setOpener([&](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    // Opening writes the scratch copy from the streamed pieces and hands its path to the desktop.
    ContactFiles::openStored(conn(), key, "big.bin");
    Shell::setOpener({});
    QFile copy(opened);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), big);
}

QTEST_GUILESS_MAIN(TestContactFiles)
#include "tst_contactfiles.moc"
