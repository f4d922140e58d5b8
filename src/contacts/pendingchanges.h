#pragma once
// The changes a contact editor window collects while it is open and stores at OK, once the contact's key is
// known: the category ticks and the files and photos added, removed or given comments. Each runs inside the
// save's transaction (ContactEditorData::save) and throws DbError on failure.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class ContactStore;

struct PendingCategoryChange {
    enum Action { Add, Remove } action = Add;
    QString name; // KATIG, compared exactly ("Work" and "work" are two categories)
};

class PendingCategoryList {
public:
    // The item of category `name` was ticked / unticked: an opposite entry of that name is taken back, else an
    // entry is queued.
    void tick(const QString &name);
    void untick(const QString &name);
    // The category was deleted: its entries go, so that OK links nothing to it.
    void categoryDeleted(const QString &name);
    // Whether the item of `name` shows a tick after a rebuild, given whether a link is stored.
    bool isTicked(const QString &name, bool stored) const;

    const QList<PendingCategoryChange> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }
    // In order: an add links the contact when it is not linked yet, a remove takes its links of that name.
    void run(const ContactStore &store, qint64 contact) const;

private:
    void toggle(const QString &name, PendingCategoryChange::Action action);
    QList<PendingCategoryChange> m_entries;
};

struct PendingAttachmentChange {
    enum Kind { Add, Remove, SetComments } kind = Add;
    int id = 0;         // add: the entry's number in its list, which the list item of the file carries
    QString fileType;   // add: 'FILE' or 'PHOTO'
    QString path;       // add: the chosen file
    QDateTime created;  // add: its creation time, to the minute
    QString comments;   // add, set comments
    qint64 fileKey = 0; // remove, set comments: the stored FILES row
    qint64 stage = 0;   // add: its contents staged on the connection (stageFiles), 0 before
};

class PendingAttachmentList {
public:
    // Queues a file or photo chosen from disk; returns the entry's id for its list item.
    int add(const QString &fileType, const QString &path, const QDateTime &created, const QString &comments);
    // The comments of a file not stored yet: they go with its add.
    void setPendingComments(int id, const QString &comments);
    // A file not stored yet was deleted: its add goes, nothing of it is stored.
    void dropPending(int id);
    // Stored rows, by their key.
    void remove(qint64 fileKey);
    void setComments(qint64 fileKey, const QString &comments);

    // The add entry with that id; null when there is none.
    const PendingAttachmentChange *pending(int id) const;
    const QList<PendingAttachmentChange> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }
    // Stages the contents of every add from its file, before the transaction of run() begins (which would not see
    // a stage made later); stages of an earlier call go. A file that cannot be read is a DbError naming it, and
    // then nothing stays staged.
    void stageFiles(const ContactStore &store);
    // In order, for the contact: an add stores the FILES row and its contents (as staged, else read from the file
    // now), a remove deletes the row and its contents, a set comments changes the row of that key.
    void run(const ContactStore &store, qint64 contact) const;

private:
    void dropStages(const ContactStore &store);
    QList<PendingAttachmentChange> m_entries;
    int m_lastId = 0;
};
