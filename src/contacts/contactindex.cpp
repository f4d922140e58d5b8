/*
 * Holds every contact's searched columns in memory, sorted by name, and answers list queries from
 * that copy. ContactRow packs one contact's values into a single string with recorded end offsets
 * and a mask of null bits. ContactIndex keeps those rows both in name order and by key. A full
 * read runs either on the spot through load, or on a worker thread through loadLater, whose result
 * comes back through a queued call. ContactChanges signals re-read or drop single rows, and a row
 * count plus newest record version lets catchUp notice outside writes; evaluate filters and orders
 * the rows, splitting large scans across threads.
 */
#include "contacts/contactindex.h"

#include "contacts/contactstore.h"
#include "data/database.h"
#include "data/sqltext.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>
#include <thread>

namespace {

constexpr QChar separator(0x1F);

// Code-point order of two UTF-16 units that differ: surrogates (code points above U+FFFF) sort after U+E000..U+FFFF.
int fixup(char16_t u)
{
    if (u >= 0xD800)
        return u >= 0xE000 ? u - 0x800 : u + 0x2000;
    return u;
}

QStringView trimTrailingBlanks(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    // Only the blank character is dropped; a tab at the end stays part of the value.
    return s.first(n);
}

QString selectList()
{
    // The key comes first, then the fields in fields() order; rowFrom relies on this, reading
    // column i + 1 as field i.
    return QStringLiteral("SELECT AA, ") + ContactRow::fields().join(QStringLiteral(", ")) + QStringLiteral(" FROM EPAFES");
}

ContactRowPtr rowFrom(const QSqlQuery &q)
{
    QList<QVariant> values;
    const int n = int(ContactRow::fields().size());
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values << q.value(i + 1);
    return std::make_shared<const ContactRow>(q.value(0).toLongLong(), values);
}

bool nameLess(const ContactRowPtr &a, const ContactRowPtr &b)
{
    // Ties on name are broken by key, so the order is total and each row has one exact place for
    // the binary searches.
    const int c = compareColumnValues(a->value(0), a->isNull(0), b->value(0), b->isNull(0));
    return c != 0 ? c < 0 : a->aa() < b->aa();
}

} // namespace

const QStringList &ContactRow::fields()
{
    static const QStringList list{
        QStringLiteral("ONOMA"),        QStringLiteral("PROFESSION"),   QStringLiteral("TIL1_WORK"),
        QStringLiteral("TIL2_WORK"),    QStringLiteral("TIL1_HOME"),    QStringLiteral("TIL2_HOME"),
        QStringLiteral("KINITO1_WORK"), QStringLiteral("KINITO2_WORK"), QStringLiteral("KINITO1_HOME"),
        QStringLiteral("KINITO2_HOME"), QStringLiteral("FAX_WORK"),     QStringLiteral("FAX_HOME"),
        QStringLiteral("EMAIL_WORK"),   QStringLiteral("EMAIL_HOME"),   QStringLiteral("COMPANY"),
        QStringLiteral("AFM"),          QStringLiteral("DOY"),          QStringLiteral("ADDR_WORK"),
        QStringLiteral("ADDR_HOME")};
    return list;
}

int ContactRow::fieldIndex(const QString &field)
{
    return int(fields().indexOf(field.toUpper()));
}

ContactRow::ContactRow(qint64 aa, const QList<QVariant> &values) : m_aa(aa)
{
    const int n = int(fields().size());
    m_ends.reserve(n);
    qsizetype total = 0;
    // Counts one separator per value; the total only sizes the buffer.
    for (const QVariant &v : values)
        total += v.toString().size() + 1;
    m_text.reserve(total);
    for (int i = 0; i < n; ++i) {
        const QVariant v = values.value(i);
        // A NULL leaves an empty value but sets its bit, so isNull tells it apart from empty text.
        if (v.isNull())
            m_nulls |= 1u << i;
        else
            m_text += v.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
        // m_ends[i] is the index of the separator after value i: values "Ann" and "" give
        // separators at 3 and 4, so ends 3 and 4. Offsets are capped at 0xFFFF to fit quint16.
        m_ends.push_back(quint16(qMin<qsizetype>(m_text.size(), 0xFFFF)));
        m_text += separator;
    }
    m_text.squeeze();
}

QStringView ContactRow::value(int field) const
{
    if (field < 0 || field >= int(m_ends.size()))
        return {};
    // A value starts just past the previous separator: with ends 3 and 4, field 1 starts at 4 and
    // has length 0.
    const int start = field == 0 ? 0 : m_ends[field - 1] + 1;
    return QStringView(m_text).mid(start, m_ends[field] - start);
}

bool ContactRow::matches(QStringView needle, quint32 fieldMask, bool beginning) const
{
    // NULL fields never match, as with LIKE on NULL.
    fieldMask &= ~m_nulls;
    if (!fieldMask || needle.isEmpty())
        return false;
    // A needle holding the separator could span two values in the joined text, so such needles,
    // like prefix searches, test each selected value on its own.
    if (beginning || needle.contains(separator)) {
        for (int i = 0; i < int(m_ends.size()); ++i)
            if ((fieldMask >> i) & 1u) {
                const QStringView v = value(i);
                if (beginning ? v.startsWith(needle) : v.contains(needle))
                    return true;
            }
        return false;
    }
    // A needle without the separator lies inside one value wherever it occurs in the joined text.
    const QStringView text(m_text);
    // Each hit belongs to the field whose end is the first at or after its position. With text
    // "Ann|Bob|" and ends 3 and 7, "o" at 5 falls in field 1. A hit in a field that is not
    // selected jumps to that separator, so the next search starts in the following value.
    for (qsizetype pos = text.indexOf(needle); pos >= 0; pos = text.indexOf(needle, pos + 1)) {
        const auto it = std::lower_bound(m_ends.begin(), m_ends.end(), quint16(pos));
        const int field = int(it - m_ends.begin());
        if ((fieldMask >> field) & 1u)
            return true;
        // Skip to the next value.
        if (it == m_ends.end())
            break;
        pos = *it;
    }
    return false;
}

int compareColumnValues(QStringView a, bool aNull, QStringView b, bool bNull)
{
    // NULL sorts before any value; two NULLs are equal.
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    a = trimTrailingBlanks(a);
    b = trimTrailingBlanks(b);
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x != y)
            return fixup(x) < fixup(y) ? -1 : 1;
    }
    // A value that is a prefix of the other sorts first: "Ann" before "Anna", while "Ann  " equals
    // "Ann".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

ContactIndex::ContactIndex(const QString &connectionName, QObject *parent)
    : QObject(parent), m_connection(connectionName)
{
    // Edits made through the store reach the copy through these two signals, so it stays in step
    // without rereading the table.
    ContactChanges &changes = ContactChanges::instance();
    connect(&changes, &ContactChanges::contactSaved, this, &ContactIndex::reloadContact);
    connect(&changes, &ContactChanges::contactsRemoved, this, &ContactIndex::removeContacts);
}

ContactIndex::~ContactIndex()
{
    // Both worker threads use this object, so they must end before its members go. The loader is
    // told to stop at its next row, while the signature read is left to finish.
    if (m_signatureReader) {
        m_signatureReader->wait();
        delete m_signatureReader;
    }
    if (m_loader) {
        m_cancelLoading = true;
        m_loader->wait();
        delete m_loader;
    }
}

ContactIndex::Signature ContactIndex::readSignature(const QString &connectionName)
{
    QSqlQuery q(Db::database(connectionName));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT COUNT(*), MAX(RDB$RECORD_VERSION) FROM EPAFES")))
        throw DbError(q.lastError());
    Signature s;
    if (q.next()) {
        s.count = q.value(0).toLongLong();
        // An empty table gives a NULL maximum, stored as 0 so that it differs from the -1 of a
        // signature never read.
        s.version = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    }
    return s;
}

std::shared_ptr<ContactIndex::Snapshot> ContactIndex::readAll(const QString &connectionName,
                                                                const std::atomic<bool> *cancel)
{
    auto snapshot = std::make_shared<Snapshot>();
    // Read before the rows: a write landing between the two reads leaves the signature behind the
    // rows, so the next catch-up sees a difference and reloads.
    snapshot->signature = readSignature(connectionName);
    {
        QSqlQuery q(Db::database(connectionName));
        q.setForwardOnly(true);
        if (!q.exec(selectList()))
            throw DbError(q.lastError());
        while (q.next()) {
            // Checked for each fetched row, so a cancel from the destructor ends the read within
            // one row.
            if (cancel && cancel->load(std::memory_order_relaxed))
                return nullptr;
            snapshot->rows.push_back(rowFrom(q));
        }
    }
    // Sorting here instead of ORDER BY gives exactly the order that nameLess later uses for
    // inserts and lookups.
    std::sort(snapshot->rows.begin(), snapshot->rows.end(), nameLess);
    snapshot->byKey.reserve(qsizetype(snapshot->rows.size()));
    for (const ContactRowPtr &r : snapshot->rows)
        snapshot->byKey.insert(r->aa(), r);
    return snapshot;
}

void ContactIndex::adopt(Snapshot &&snapshot)
{
    m_rows = std::move(snapshot.rows);
    m_byKey = std::move(snapshot.byKey);
    m_signature = snapshot.signature;
    ++m_ownChanges; // a signature read under way is older than this copy
    m_loaded = true;
    m_stale = false;
}

void ContactIndex::load()
{
    adopt(std::move(*readAll(m_connection)));
    emit changed();
}

void ContactIndex::loadLater()
{
    // Only one background read at a time, and none once rows are in.
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    m_changedWhileLoading.clear();
    // Deferred to the event loop, so the caller returns at once.
    QTimer::singleShot(0, this, &ContactIndex::startLoading);
}

void ContactIndex::startLoading()
{
    // Does nothing when the load was already settled or a thread is running.
    if (!m_loading || m_loader)
        return;
    const QString file = Db::database(m_connection).databaseName();
    if (file.isEmpty()) {
        loadingDone(nullptr); // no open connection to read through: lists load the index when they need it
        return;
    }
    // The thread ends before the index does (see the destructor), so it may use the index's cancel flag.
    m_loader = QThread::create([this, file] {
        std::shared_ptr<Snapshot> snapshot;
        try {
            const DbConnection connection = DbConnection::unique(QStringLiteral("ContactIndex"), file);
            snapshot = readAll(connection.name(), &m_cancelLoading);
        } catch (const DbError &) {
            // Left unloaded: the next list that needs the index loads it on the main connection.
        }
        // After a cancel the index may be going away, so nothing is posted to it.
        if (!m_cancelLoading)
            QMetaObject::invokeMethod(this, [this, snapshot] { loadingDone(snapshot); }, Qt::QueuedConnection);
    });
    m_loader->start();
}

void ContactIndex::loadingDone(const std::shared_ptr<Snapshot> &snapshot)
{
    if (m_loader) {
        // The thread has already posted its last call; the wait only lets it end before it is
        // deleted.
        m_loader->wait();
        delete m_loader;
        m_loader = nullptr;
    }
    m_loading = false;
    // A load on the spot in the meantime has newer rows than the ones read in the background.
    if (snapshot && !m_loaded) {
        adopt(std::move(*snapshot));
        // Contacts stored while the rows were being read may be missing from them, or old.
        const QList<qint64> changed = std::exchange(m_changedWhileLoading, {});
        for (const qint64 aa : changed)
            reloadContact(aa);
        emit this->changed();
    }
    // Also cleared when the snapshot is dropped, since a load on the spot already read those
    // contacts.
    m_changedWhileLoading.clear();
    emit loadingEnded();
}

void ContactIndex::catchUp(const QString &connectionName)
{
    if (m_loading)
        return; // the read under way sees the table as it is now
    // m_stale is set when a single-row re-read or a signature check failed; it forces a full read.
    if (!m_loaded || m_stale) {
        load();
        return;
    }
    if (m_signatureReader)
        return; // likewise the signature read under way
    // Any difference in count or newest record version, up or down, means a write went around the
    // store, and the whole table is reread.
    if (readSignature(connectionName) != m_signature)
        load();
}

void ContactIndex::readSignatureLater()
{
    if (m_signatureReader) {
        m_readSignatureAgain = true; // the one under way may have read the table before this change
        return;
    }
    const QString file = Db::database(m_connection).databaseName();
    if (file.isEmpty()) {
        // With no file to open a second connection on, the next catch-up reloads instead.
        m_stale = true;
        return;
    }
    // Remembers the copy's change count at the start, so that signatureRead can drop an answer a
    // later change made old.
    const quint64 change = m_ownChanges;
    m_signatureReader = QThread::create([this, file, change] {
        std::optional<Signature> signature;
        try {
            const DbConnection connection = DbConnection::unique(QStringLiteral("ContactSignature"), file);
            signature = readSignature(connection.name());
        } catch (const DbError &) {
            // The next catch-up reads everything again.
        }
        // Posted even on failure, with an empty signature, so the thread pointer is always cleared
        // on the main thread.
        QMetaObject::invokeMethod(this, [this, change, signature] { signatureRead(change, signature); },
                                  Qt::QueuedConnection);
    });
    m_signatureReader->start();
}

void ContactIndex::signatureRead(quint64 change, std::optional<Signature> signature)
{
    m_signatureReader->wait();
    delete m_signatureReader;
    m_signatureReader = nullptr;
    // A change came during the read, so its result may predate that change; it is dropped and read
    // again.
    if (std::exchange(m_readSignatureAgain, false)) {
        readSignatureLater();
        return;
    }
    if (change != m_ownChanges)
        return; // a newer copy has a newer signature
    // The table as the copy has it holds its rows and no version newer than before the removal; anything else
    // was written around the store meanwhile.
    if (signature && signature->count == size() && signature->version <= m_signature.version)
        m_signature = *signature;
    else
        m_stale = true;
}

void ContactIndex::insertSorted(const ContactRowPtr &row)
{
    // Binary search keeps name order; the key tie-break makes the place unique.
    m_rows.insert(std::upper_bound(m_rows.begin(), m_rows.end(), row, nameLess), row);
    m_byKey.insert(row->aa(), row);
}

void ContactIndex::eraseSorted(const ContactRowPtr &row)
{
    // The key check picks the row with this key within the range of rows equal under nameLess.
    const auto range = std::equal_range(m_rows.begin(), m_rows.end(), row, nameLess);
    for (auto it = range.first; it != range.second; ++it)
        if ((*it)->aa() == row->aa()) {
            m_rows.erase(it);
            break;
        }
    m_byKey.remove(row->aa());
}

void ContactIndex::reloadContact(qint64 aa)
{
    // Recorded during a background read, so loadingDone re-reads it once the rows arrive.
    if (m_loading && !m_loaded)
        m_changedWhileLoading << aa;
    if (!m_loaded)
        return;
    try {
        ContactRowPtr fresh;
        {
            QSqlQuery q(Db::database(m_connection));
            q.setForwardOnly(true);
            SqlText::prepare(q, selectList() + QStringLiteral(" WHERE AA = ?"), {aa});
            if (!q.exec())
                throw DbError(q.lastError());
            if (q.next())
                fresh = rowFrom(q);
        }
        // Dropped and then reinserted, since a changed name moves the row; when the table no
        // longer has the key, only the drop happens.
        if (const ContactRowPtr old = m_byKey.value(aa))
            eraseSorted(old);
        if (fresh)
            insertSorted(fresh);
        // The signature is read again, so that this change does not look like an outside write at
        // the next catch-up.
        m_signature = readSignature(m_connection);
        ++m_ownChanges;
    } catch (const DbError &) {
        // The connection is gone (a restore) or failing: the next catch-up reads everything again.
        m_stale = true;
    }
    emit changed();
}

void ContactIndex::removeContacts(const QList<qint64> &keys)
{
    if (m_loading && !m_loaded)
        m_changedWhileLoading << keys; // re-reading finds them gone
    if (!m_loaded)
        return;
    // One pass over the name order for any number of keys.
    QSet<qint64> gone;
    // Keys that the copy does not hold are ignored.
    for (qint64 k : keys)
        if (m_byKey.remove(k))
            gone.insert(k);
    if (!gone.isEmpty())
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                    [&gone](const ContactRowPtr &r) { return gone.contains(r->aa()); }),
                     m_rows.end());
    ++m_ownChanges;
    readSignatureLater();
    emit changed();
}

std::vector<ContactRowPtr> ContactIndex::evaluate(const ContactQuery &query, const QHash<qint64, int> &categoryLinks) const
{
    const bool byCategory = !query.category.isEmpty();
    quint32 mask = 0;
    // Column names not held give -1 and add no bit, so a query on only such columns matches
    // nothing.
    if (query.hasCondition())
        for (const QString &column : query.columns) {
            const int f = ContactRow::fieldIndex(column);
            if (f >= 0)
                mask |= 1u << f;
        }
    const bool filter = query.hasCondition();
    const QStringView needle(query.text);
    // Rows [from, to) in name order that the query selects, a row once per category link.
    const auto scan = [&](size_t from, size_t to) {
        std::vector<ContactRowPtr> part;
        if (!filter && !byCategory)
            part.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            const ContactRowPtr &r = m_rows[i];
            int copies = 1;
            if (byCategory) {
                // A key absent from the links gives 0 and the row is skipped; a key linked twice
                // is emitted twice, as the join gives it.
                copies = categoryLinks.value(r->aa());
                if (copies == 0)
                    continue;
            }
            if (filter && !r->matches(needle, mask, query.beginning))
                continue;
            for (int c = 0; c < copies; ++c)
                part.push_back(r);
        }
        return part;
    };
    // Scanning is bound by memory latency: large tables are scanned in slices on several cores.
    const size_t n = m_rows.size();
    // Example: 50,000 rows on 4 cores give 4 slices of 12,500; below 20,000 rows the scan stays on
    // this thread.
    const size_t slices = n < 20000 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<ContactRowPtr> out;
    if (slices == 1) {
        out = scan(0, n);
    } else {
        std::vector<std::future<std::vector<ContactRowPtr>>> parts;
        // Slices n*s/slices meet with no gap or overlap. This thread scans slice 0 while the
        // others run, and the parts are appended in slice order, so name order holds.
        for (size_t s = 1; s < slices; ++s)
            parts.push_back(std::async(std::launch::async, scan, n * s / slices, n * (s + 1) / slices));
        out = scan(0, n / slices);
        for (auto &p : parts) {
            std::vector<ContactRowPtr> part = p.get();
            out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
    }
    // Rows already come in ascending name order, so only another field or a descending order needs
    // a sort; the stable sort keeps name order among equal values.
    if (query.explicitOrder && (query.descending || query.orderField != QLatin1String("ONOMA"))) {
        // An order field that is not held falls back to field 0, the name.
        const int f = qMax(0, ContactRow::fieldIndex(query.orderField));
        const bool desc = query.descending;
        std::stable_sort(out.begin(), out.end(), [f, desc](const ContactRowPtr &a, const ContactRowPtr &b) {
            const int c = compareColumnValues(a->value(f), a->isNull(f), b->value(f), b->isNull(f));
            return desc ? c > 0 : c < 0;
        });
    }
    return out;
}
