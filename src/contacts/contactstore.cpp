/*
 * Implements the contact data layer on one named connection. Column names that reach statement
 * text must first pass requireColumn against the fixed EPAFES list, while every value is bound.
 * Deleting contacts, storing or removing a file pair and deleting a category each run their
 * statements in a Transaction or TransactionScope, and the matching ContactChanges signal is
 * emitted after that block. File writes emit filesChanged only when they opened the transaction
 * themselves, so a caller's longer transaction announces its contact once. Reads go through
 * forEachRow, a forward-only prepared SELECT that hands each row to a callback.
 */
#include "contacts/contactstore.h"

#include "data/blobstream.h"
#include "data/sqltext.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace ContactColumns {

const QStringList &all()
{
    // A function-local static, built on the first call and shared after it; C++ makes that first
    // initialisation safe across threads.
    static const QStringList columns{
        QStringLiteral("AA"),           QStringLiteral("ONOMA"),        QStringLiteral("PROFESSION"),
        QStringLiteral("COMPANY"),      QStringLiteral("AFM"),          QStringLiteral("DOY"),
        QStringLiteral("ADDR_WORK"),    QStringLiteral("TOWN_WORK"),    QStringLiteral("ZIP_WORK"),
        QStringLiteral("COUNTY_WORK"),  QStringLiteral("COUNTRY_WORK"), QStringLiteral("ADDR_HOME"),
        QStringLiteral("TOWN_HOME"),    QStringLiteral("ZIP_HOME"),     QStringLiteral("COUNTY_HOME"),
        QStringLiteral("COUNTRY_HOME"), QStringLiteral("TIL1_WORK"),    QStringLiteral("TIL2_WORK"),
        QStringLiteral("TIL1_HOME"),    QStringLiteral("TIL2_HOME"),    QStringLiteral("KINITO1_WORK"),
        QStringLiteral("KINITO2_WORK"), QStringLiteral("KINITO1_HOME"), QStringLiteral("KINITO2_HOME"),
        QStringLiteral("FAX_WORK"),     QStringLiteral("FAX_HOME"),     QStringLiteral("EMAIL_WORK"),
        QStringLiteral("EMAIL_HOME"),   QStringLiteral("WEB_WORK"),     QStringLiteral("WEB_HOME"),
        QStringLiteral("SKYPENAME"),    QStringLiteral("FACEBOOKURL"),  QStringLiteral("TWITTER"),
        QStringLiteral("YOUTUBEURL"),   QStringLiteral("BIRTHDAY"),     QStringLiteral("ANNIVERSARY"),
        QStringLiteral("NAMEDAY"),      QStringLiteral("NAMEDAYDATE"),  QStringLiteral("NOTES"),
        QStringLiteral("PIC_AA")};
    return columns;
}

const QStringList &phones()
{
    static const QStringList columns{QStringLiteral("TIL1_WORK"),    QStringLiteral("TIL2_WORK"),
                                     QStringLiteral("TIL1_HOME"),    QStringLiteral("TIL2_HOME"),
                                     QStringLiteral("KINITO1_WORK"), QStringLiteral("KINITO2_WORK"),
                                     QStringLiteral("KINITO1_HOME"), QStringLiteral("KINITO2_HOME"),
                                     QStringLiteral("FAX_WORK"),     QStringLiteral("FAX_HOME")};
    return columns;
}

bool isColumn(const QString &name)
{
    // The comparison ignores case, so "onoma" passes here and requireColumn turns it into "ONOMA".
    return all().contains(name, Qt::CaseInsensitive);
}

} // namespace ContactColumns

namespace {

QString requireColumn(const QString &name)
{
    // AA is refused because the database assigns the key (RETURNING AA); an unknown name such as
    // "NAMEX" throws before any statement is built, so nothing is written.
    if (!ContactColumns::isColumn(name) || name.compare(QLatin1String("AA"), Qt::CaseInsensitive) == 0)
        throw DbError(QStringLiteral("EPAFES has no writable column %1").arg(name));
    // Upper-cased so that statement text and bound names match the column list whatever case the
    // caller used.
    return name.toUpper();
}

// Runs a SELECT with positional values and hands every row to `row`.
template <class Fn> void forEachRow(const QString &connection, const QString &sql, const QVariantList &values, Fn row)
{
    // Forward-only because each row is read once, in order.
    QSqlQuery q(Db::database(connection));
    q.setForwardOnly(true);
    SqlText::prepare(q, sql, values);
    // A failed SELECT throws with the driver's error, so callers never see a partial result as if
    // it were complete.
    if (!q.exec())
        throw DbError(q.lastError());
    while (q.next())
        row(q);
}

// EPAFES has no binary column: bytes are its text BLOB (NOTES), which the driver hands back undecoded.
QVariant readText(const QVariant &v)
{
    // Only byte arrays are decoded as UTF-8; every other value, including a null one, is passed
    // through unchanged.
    if (!v.isNull() && v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v;
}

ContactFile fileFrom(const QSqlQuery &q)
{
    // The indexes follow the order of fileColumns below; FILENAME and COMMENTS stay QVariants so
    // that a NULL stays null.
    ContactFile f;
    f.aa = q.value(0).toLongLong();
    f.contact = q.value(1).toLongLong();
    f.created = q.value(2).toDateTime();
    f.fileName = q.value(3);
    f.comments = q.value(4);
    f.kind = q.value(5).toString();
    return f;
}

// Shared by file() and files(); changing its order means changing the indexes in fileFrom.
const QString fileColumns = QStringLiteral("AA, CONTCODE, CREDATE, FILENAME, COMMENTS, FTYPE");

// The FILES row of a file pair; its key, which the FILESCONT row takes.
qint64 insertFileRow(const QString &connection, const ContactFile &file)
{
    // RETURNING AA yields the key of this very insert, which the FILESCONT row must reuse.
    return Db::insertReturning(connection,
                               QStringLiteral("INSERT INTO FILES (CONTCODE, CREDATE, FILENAME, COMMENTS, FTYPE) "
                                              "VALUES (:C, :D, :N, :M, :T) RETURNING AA"),
                               {{QStringLiteral("C"), file.contact},
                                {QStringLiteral("D"), file.created},
                                {QStringLiteral("N"), file.fileName},
                                {QStringLiteral("M"), file.comments},
                                {QStringLiteral("T"), file.kind}})
        .toLongLong();
}

ContactChanges &changes()
{
    return ContactChanges::instance();
}

} // namespace

// Only the connection name is kept; each call looks the connection up again through Db.
ContactStore::ContactStore(const QString &connectionName) : m_connection(connectionName) {}

qint64 ContactStore::insertContact(const QVariantMap &columns, Notice notice) const
{
    QStringList names, marks;
    QVariantMap values;
    // Each key is checked as it is read, so a single bad name throws before the INSERT runs and no
    // row is created.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        const QString name = requireColumn(it.key());
        names << name;
        marks << QLatin1Char(':') + name;
        values.insert(name, it.value());
    }
    // With no columns the row gets its defaults. For {"TOWN_HOME": "Y", "ONOMA": "X"} the map
    // iterates in key order, giving "INSERT INTO EPAFES (ONOMA, TOWN_HOME) VALUES (:ONOMA,
    // :TOWN_HOME) RETURNING AA".
    const QString sql = names.isEmpty()
                            ? QStringLiteral("INSERT INTO EPAFES DEFAULT VALUES RETURNING AA")
                            : QStringLiteral("INSERT INTO EPAFES (%1) VALUES (%2) RETURNING AA")
                                  .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    const qint64 key = Db::insertReturning(m_connection, sql, values).toLongLong();
    // With ByCaller no signal is sent; the caller announces the key after its own commit.
    if (notice == Notice::Now)
        emit changes().contactSaved(key);
    return key;
}

void ContactStore::updateContact(qint64 aa, const QVariantMap &columns, Notice notice) const
{
    // An empty map returns at once: no statement, no signal.
    if (columns.isEmpty())
        return;
    QVariantMap values;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        values.insert(requireColumn(it.key()), it.value());
    Db::updateByKey(m_connection, QStringLiteral("EPAFES"), {{QStringLiteral("AA"), aa}}, values);
    if (notice == Notice::Now)
        emit changes().contactSaved(aa);
}

QVariantMap ContactStore::readContact(qint64 aa) const
{
    QVariantMap out;
    // SELECT * brings every column; no row leaves the map empty.
    forEachRow(m_connection, QStringLiteral("SELECT * FROM EPAFES WHERE AA = ?"), {aa}, [&](const QSqlQuery &q) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            out.insert(r.fieldName(i).toUpper(), readText(q.value(i)));
    });
    return out;
}

bool ContactStore::contactExists(qint64 aa) const
{
    // Db::scalar yields a null value when no row matches, which is read as "does not exist".
    return !Db::scalar(m_connection, QStringLiteral("SELECT AA FROM EPAFES WHERE AA = :AA"), {{QStringLiteral("AA"), aa}})
                .isNull();
}

void ContactStore::setPicture(qint64 contact, qint64 fileAa) const
{
    // Goes through updateContact with the default Notice::Now, so contactSaved follows.
    updateContact(contact, {{QStringLiteral("PIC_AA"), fileAa}});
}

void ContactStore::deleteContact(qint64 aa) const
{
    deleteContacts({aa});
}

void ContactStore::deleteContacts(const QList<qint64> &keys) const
{
    // Repeated keys are dropped while the first order is kept: {5, 3, 5} becomes {5, 3}, and that
    // list is also what contactsRemoved carries.
    QList<qint64> contacts;
    {
        QSet<qint64> seen;
        for (qint64 k : keys)
            if (!seen.contains(k)) {
                seen.insert(k);
                contacts << k;
            }
    }
    // Nothing to delete: no transaction is opened and no signal is sent.
    if (contacts.isEmpty())
        return;
    {
        // commit() is reached only when every statement below has run; a throw leaves this block
        // before it.
        Transaction t(m_connection);
        // Statements prepared once and run per key: a long IN list costs the database more than the rows.
        const QSqlDatabase db = Db::database(m_connection);
        auto prepared = [&db](const char *sql) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.prepare(QString::fromLatin1(sql)))
                throw DbError(q.lastError());
            return q;
        };
        auto run = [](QSqlQuery &q, qint64 key) {
            // Every statement here has exactly one placeholder, bound at position 0.
            q.bindValue(0, key);
            if (!q.exec())
                throw DbError(q.lastError());
        };
        // The contents by their own key (FILESCONT's primary key), not through a subquery over the whole table.
        QSqlQuery files = prepared("SELECT AA FROM FILES WHERE CONTCODE = ?");
        QSqlQuery contents = prepared("DELETE FROM FILESCONT WHERE AA = ?");
        for (qint64 k : contacts) {
            // The same prepared SELECT is executed again for each contact; its keys are read out
            // completely before the contents are deleted.
            run(files, k);
            QList<qint64> keys;
            while (files.next())
                keys << files.value(0).toLongLong();
            for (qint64 f : keys)
                run(contents, f);
        }
        // Contents went first, then FILES rows; EPAFES comes last, after the rows that refer to
        // the contact by CONTCODE.
        for (const char *statement : {"DELETE FROM FILES WHERE CONTCODE = ?", "DELETE FROM RANDEVU WHERE CONTCODE = ?",
                                      "DELETE FROM KATS WHERE CONTCODE = ?", "DELETE FROM EPAFES WHERE AA = ?"}) {
            QSqlQuery q = prepared(statement);
            for (qint64 k : contacts)
                run(q, k);
        }
        t.commit();
    }
    // Emitted only after the commit, since a failure throws out of the block above;
    // categoriesChanged follows because KATS rows were deleted.
    emit changes().contactsRemoved(contacts);
    emit changes().categoriesChanged();
}

qint64 ContactStore::addFile(const ContactFile &file, const QByteArray &content) const
{
    // Read before the scope opens: true only when no transaction was already running, so this call
    // owns the one it makes.
    const bool own = !Db::inTransaction(m_connection);
    TransactionScope t(m_connection);
    const qint64 key = insertFileRow(m_connection, file);
    // FILESCONT takes the same AA as its FILES row, which ties the pair together.
    Db::exec(m_connection, QStringLiteral("INSERT INTO FILESCONT (AA, FILECONT) VALUES (:A, :B)"),
             {{QStringLiteral("A"), key}, {QStringLiteral("B"), content}});
    t.commit();
    if (own)
        emit changes().filesChanged(file.contact);
    return key;
}

qint64 ContactStore::addFileFrom(const ContactFile &file, QIODevice &source, const QString &sourceName) const
{
    // The stage is written in its own transaction first, then the pair is stored from it in a
    // second one.
    return addStagedFile(file, stageContent(source, sourceName));
}

qint64 ContactStore::stageContent(QIODevice &source, const QString &sourceName) const
{
    return BlobStream::stage(m_connection, source, sourceName);
}

qint64 ContactStore::addStagedFile(const ContactFile &file, qint64 stage) const
{
    const bool own = !Db::inTransaction(m_connection);
    TransactionScope t(m_connection);
    const qint64 key = insertFileRow(m_connection, file);
    // The contents are copied inside the database from FILES_STAGE; `copied` is the number of rows
    // inserted.
    const int copied = Db::exec(
        m_connection,
        QStringLiteral("INSERT INTO FILESCONT (AA, FILECONT) SELECT :A, FILECONT FROM FILES_STAGE WHERE ID = :S"),
        {{QStringLiteral("A"), key}, {QStringLiteral("S"), stage}});
    // A stage the transaction cannot see (made after it began) would leave the row without contents.
    if (copied != 1)
        throw DbError(QStringLiteral("The contents of %1 were not staged.").arg(file.fileName.toString()));
    // The stage is removed in the same transaction, so it is gone only if the pair commits.
    BlobStream::unstage(m_connection, stage);
    t.commit();
    if (own)
        emit changes().filesChanged(file.contact);
    return key;
}

void ContactStore::dropStage(qint64 stage) const
{
    // Removes a stage without storing it.
    BlobStream::unstage(m_connection, stage);
}

void ContactStore::removeFile(qint64 fileAa) const
{
    const QVariantMap key{{QStringLiteral("A"), fileAa}};
    const bool own = !Db::inTransaction(m_connection);
    TransactionScope t(m_connection);
    // Read before the deletes so the signal can name the owner; with no such row the null result
    // becomes 0.
    const qint64 contact =
        Db::scalar(m_connection, QStringLiteral("SELECT CONTCODE FROM FILES WHERE AA = :A"), key).toLongLong();
    // Contents before the FILES row, the same order deleteContacts keeps.
    Db::exec(m_connection, QStringLiteral("DELETE FROM FILESCONT WHERE AA = :A"), key);
    Db::exec(m_connection, QStringLiteral("DELETE FROM FILES WHERE AA = :A"), key);
    t.commit();
    if (own)
        emit changes().filesChanged(contact);
}

QString ContactStore::freeFileName(const QString &name) const
{
    // The extension starts at the last dot; a leading dot belongs to the name (".profile" -> ".profile(1)").
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "archive.tar.gz" has its last dot at 11, giving base "archive.tar" and ext ".gz"; dot 0 or
    // no dot keeps the whole name as base.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // For "report.pdf" this is "report(", the prefix every numbered candidate shares.
    const QString open = base + QLatin1Char('(');
    // STARTING WITH compares the bound text as it is (no wildcards) and can use the index on FILENAME.
    QSet<QString> taken;
    // One query fetches the name itself and every name beginning with the prefix, so the loop
    // below needs no further reads.
    forEachRow(m_connection,
               QStringLiteral("SELECT DISTINCT FILENAME FROM FILES WHERE FILENAME = ? OR FILENAME STARTING WITH ?"),
               {name, open}, [&](const QSqlQuery &q) { taken.insert(q.value(0).toString()); });
    if (!taken.contains(name))
        return name;
    // The loop ends because `taken` is finite. With taken {"report.pdf", "report(1).pdf",
    // "report(3).pdf"} it returns "report(2).pdf", filling the gap.
    for (int n = 1;; ++n) {
        const QString candidate = open + QString::number(n) + QLatin1Char(')') + ext;
        if (!taken.contains(candidate))
            return candidate;
    }
}

void ContactStore::setFileComments(qint64 fileAa, const QVariant &comments) const
{
    // Only the COMMENTS column changes; no signal is emitted.
    Db::updateByKey(m_connection, QStringLiteral("FILES"), {{QStringLiteral("AA"), fileAa}},
                    {{QStringLiteral("COMMENTS"), comments}});
}

void ContactStore::setFileContent(qint64 fileAa, const QByteArray &content) const
{
    // Replaces FILECONT in place; like setFileComments it sends no signal.
    Db::updateByKey(m_connection, QStringLiteral("FILESCONT"), {{QStringLiteral("AA"), fileAa}},
                    {{QStringLiteral("FILECONT"), content}});
}

QByteArray ContactStore::fileContent(qint64 fileAa) const
{
    // With no FILESCONT row the null result converts to an empty QByteArray.
    return Db::scalar(m_connection, QStringLiteral("SELECT FILECONT FROM FILESCONT WHERE AA = :A"),
                      {{QStringLiteral("A"), fileAa}})
        .toByteArray();
}

bool ContactStore::readFileContent(qint64 fileAa, const std::function<void(const char *, qint64)> &sink) const
{
    // Streams FILESCONT.FILECONT of the row keyed by AA through BlobStream instead of loading it
    // whole.
    return BlobStream::read(m_connection, QStringLiteral("FILESCONT"), QStringLiteral("FILECONT"),
                            QStringLiteral("AA"), fileAa, sink);
}

ContactFile ContactStore::file(qint64 fileAa) const
{
    ContactFile out;
    // With no matching row `out` stays default-constructed, so aa is 0.
    forEachRow(m_connection, QStringLiteral("SELECT %1 FROM FILES WHERE AA = ?").arg(fileColumns), {fileAa},
               [&](const QSqlQuery &q) { out = fileFrom(q); });
    return out;
}

QList<ContactFile> ContactStore::files(qint64 contact, const QString &kind) const
{
    QList<ContactFile> out;
    const auto add = [&](const QSqlQuery &q) { out << fileFrom(q); };
    // An empty kind selects every kind; ORDER BY AA DESC puts the highest key, the newest row,
    // first.
    if (kind.isEmpty())
        forEachRow(m_connection, QStringLiteral("SELECT %1 FROM FILES WHERE CONTCODE = ? ORDER BY AA DESC").arg(fileColumns),
                   {contact}, add);
    else
        forEachRow(m_connection,
                   QStringLiteral("SELECT %1 FROM FILES WHERE CONTCODE = ? AND FTYPE = ? ORDER BY AA DESC").arg(fileColumns),
                   {contact, kind}, add);
    return out;
}

QStringList ContactStore::categories() const
{
    QStringList out;
    forEachRow(m_connection, QStringLiteral("SELECT KATIG FROM KATLIST ORDER BY KATIG"), {},
               [&](const QSqlQuery &q) { out << q.value(0).toString(); });
    return out;
}

void ContactStore::addCategory(const QString &name) const
{
    // A single statement with no transaction of its own; categoriesChanged follows once it has
    // run.
    Db::exec(m_connection, QStringLiteral("INSERT INTO KATLIST (KATIG) VALUES (:N)"), {{QStringLiteral("N"), name}});
    emit changes().categoriesChanged();
}

void ContactStore::deleteCategory(const QString &name) const
{
    const QVariantMap values{{QStringLiteral("N"), name}};
    {
        // Both deletes commit together, so no KATS row keeps a name that KATLIST no longer has.
        Transaction t(m_connection);
        Db::exec(m_connection, QStringLiteral("DELETE FROM KATLIST WHERE KATIG = :N"), values);
        Db::exec(m_connection, QStringLiteral("DELETE FROM KATS WHERE KATIG = :N"), values);
        t.commit();
    }
    emit changes().categoriesChanged();
}

QStringList ContactStore::contactCategories(qint64 contact) const
{
    QStringList out;
    forEachRow(m_connection, QStringLiteral("SELECT KATIG FROM KATS WHERE CONTCODE = ? ORDER BY KATIG"), {contact},
               [&](const QSqlQuery &q) { out << q.value(0).toString(); });
    return out;
}

void ContactStore::linkCategory(qint64 contact, const QString &name) const
{
    const QVariantMap values{{QStringLiteral("C"), contact}, {QStringLiteral("N"), name}};
    // SELECT FIRST 1 1 yields one row at most; a non-null result means the link exists, and the
    // function returns without inserting or signalling.
    if (!Db::scalar(m_connection, QStringLiteral("SELECT FIRST 1 1 FROM KATS WHERE CONTCODE = :C AND KATIG = :N"), values)
             .isNull())
        return;
    Db::exec(m_connection, QStringLiteral("INSERT INTO KATS (CONTCODE, KATIG) VALUES (:C, :N)"), values);
    emit changes().categoriesChanged();
}

void ContactStore::unlinkCategory(qint64 contact, const QString &name) const
{
    // Runs with no existence check, and categoriesChanged is sent even when no row matched.
    Db::exec(m_connection, QStringLiteral("DELETE FROM KATS WHERE CONTCODE = :C AND KATIG = :N"),
             {{QStringLiteral("C"), contact}, {QStringLiteral("N"), name}});
    emit changes().categoriesChanged();
}

ContactChanges::ContactChanges()
{
    // Moved to the application's thread so that signals emitted from a store on another thread
    // reach receivers queued; if first made before the application object exists, it stays on the
    // creating thread.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

ContactChanges &ContactChanges::instance()
{
    // A function-local static: the single instance is made on the first call to instance().
    static ContactChanges changes;
    return changes;
}
