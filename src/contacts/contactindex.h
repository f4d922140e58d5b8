#pragma once
// An in-memory copy of the listed and searched columns of every contact, kept in name order and in step with
// EPAFES, so that a search over 100,000 contacts answers at each keystroke without a table scan. It answers a
// ContactQuery with exactly the rows, in the order, that the database gives for the query's statement: LIKE
// compares the stored text unchanged (letter case and accents count), NULL never matches, rows are ordered by
// code point with trailing blanks ignored, NULLs first ascending and last descending.

#include "contacts/contactsearch.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThread;

// One contact's columns as the index holds them; never changed once built (a changed contact gets a new row, so
// lists holding the old one keep showing what they fetched until they are opened again).
class ContactRow {
public:
    // The columns held, in this order (the grid's seventeen and the two address columns).
    static const QStringList &fields();
    static int fieldIndex(const QString &field); // -1 when not held

    ContactRow(qint64 aa, const QList<QVariant> &values); // values in fields() order; null QVariant = NULL
    qint64 aa() const { return m_aa; }
    QStringView value(int field) const;
    bool isNull(int field) const { return (m_nulls >> field) & 1u; }

    // Whether any of the fields (bit mask over fields()) contains `needle` (anywhere) or starts with it.
    bool matches(QStringView needle, quint32 fieldMask, bool beginning) const;

private:
    qint64 m_aa;
    QString m_text; // the values, each followed by a separator
    std::vector<quint16> m_ends;
    quint32 m_nulls = 0;
};

using ContactRowPtr = std::shared_ptr<const ContactRow>;

// The database's order of two values of one column (NULLs first, trailing blanks ignored, code points).
int compareColumnValues(QStringView a, bool aNull, QStringView b, bool bNull);

class ContactIndex : public QObject {
    Q_OBJECT
public:
    // Follows ContactChanges and re-reads changed contacts on `connectionName`.
    explicit ContactIndex(const QString &connectionName, QObject *parent = nullptr);
    // Waits for a read in the background to give up.
    ~ContactIndex() override;

    QString connectionName() const { return m_connection; }
    // Reads every contact. Throws DbError.
    void load();
    bool isLoaded() const { return m_loaded; }
    // Reads every contact on a thread of its own (with a connection of its own to the same file), starting once
    // the event loop runs: a start-up does not wait for it. Until it is done isLoading() holds and lists answer
    // from the database; changes announced meanwhile are read again when the rows come in. When the read
    // fails the index stays unloaded and the next list that needs it loads it on the spot.
    void loadLater();
    bool isLoading() const { return m_loading; }
    // Cheap check (row count and newest record version) that the copy still matches the table, with a full
    // reload when it does not: catches writers that went around the contact store. Throws DbError.
    void catchUp(const QString &connectionName);
    // Re-reads one contact (inserted or changed), or drops it when the table no longer has it.
    void reloadContact(qint64 aa);
    // Drops the contacts from the copy. The table's signature is then read on a thread of its own: that first
    // read past the deleted rows is the one that cleans them out of the table and its indexes, which takes
    // seconds at 100,000 contacts, and no list waits for it. Until it is done catch-ups do not compare.
    void removeContacts(const QList<qint64> &keys);
    bool isReadingSignature() const { return m_signatureReader != nullptr; }

    int size() const { return int(m_rows.size()); }
    ContactRowPtr row(qint64 aa) const { return m_byKey.value(aa); }

    // The rows a query selects, in its order. Rows linked to the query's category come from `categoryLinks`
    // (a contact's key once per KATS row, as the join repeats it); unused without a category.
    std::vector<ContactRowPtr> evaluate(const ContactQuery &query, const QHash<qint64, int> &categoryLinks = {}) const;

signals:
    // The copy changed (a load or a contact re-read); lists keep their rows until they are opened again.
    void changed();
    // A read in the background has ended, loaded or not.
    void loadingEnded();

private:
    struct Signature {
        qint64 count = -1;
        qint64 version = -1;
        bool operator==(const Signature &) const = default;
    };
    // Every contact as read on one connection: the rows in name order, by key, and the table's signature.
    struct Snapshot {
        Signature signature;
        std::vector<ContactRowPtr> rows;
        QHash<qint64, ContactRowPtr> byKey;
    };
    static Signature readSignature(const QString &connectionName);
    // Null when `cancel` was set on the way. Throws DbError.
    static std::shared_ptr<Snapshot> readAll(const QString &connectionName, const std::atomic<bool> *cancel = nullptr);
    void adopt(Snapshot &&snapshot);
    void startLoading();
    void readSignatureLater();
    void signatureRead(quint64 change, std::optional<Signature> signature);
    void loadingDone(const std::shared_ptr<Snapshot> &snapshot);
    void insertSorted(const ContactRowPtr &row);
    void eraseSorted(const ContactRowPtr &row);

    QString m_connection;
    bool m_loaded = false;
    bool m_stale = false;
    bool m_loading = false;
    QThread *m_loader = nullptr;
    std::atomic<bool> m_cancelLoading{false};
    QThread *m_signatureReader = nullptr;
    quint64 m_ownChanges = 0;   // counts the copy's own changes: a signature read before the last one is old
    bool m_readSignatureAgain = false;
    QList<qint64> m_changedWhileLoading;
    Signature m_signature;
    std::vector<ContactRowPtr> m_rows; // name order
    QHash<qint64, ContactRowPtr> m_byKey;
};
