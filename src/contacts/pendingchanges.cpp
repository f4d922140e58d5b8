/*
 * Two queues of contact edits, replayed in order inside one save. The category queue keeps add and
 * remove entries, and a tick cancels the latest opposite entry of that name instead of queueing.
 * The attachment queue keeps adds, numbered by id, and removes and comment changes of stored rows,
 * by key. stageFiles must run before the save's transaction so that run() can use the staged
 * contents. Failures are thrown as DbError.
 */
#include "contacts/pendingchanges.h"

#include "contacts/contactstore.h"

#include <QFile>
#include <QFileInfo>

// ---- categories ----

void PendingCategoryList::toggle(const QString &name, PendingCategoryChange::Action action) {
    const auto opposite = action == PendingCategoryChange::Add ? PendingCategoryChange::Remove
                                                               : PendingCategoryChange::Add;
    // The search runs from the end, so the latest opposite entry is taken back. For example, tick
    // "Work" then untick "Work" leaves no entry, while an untick with no queued add appends a
    // Remove.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].action == opposite && m_entries[i].name == name) {
            m_entries.removeAt(i);
            return;
        }
    }
    m_entries.append({action, name});
}

void PendingCategoryList::tick(const QString &name) {
    toggle(name, PendingCategoryChange::Add);
}

void PendingCategoryList::untick(const QString &name) {
    toggle(name, PendingCategoryChange::Remove);
}

void PendingCategoryList::categoryDeleted(const QString &name) {
    // Every entry of that name goes, adds and removes alike.
    m_entries.removeIf([&name](const PendingCategoryChange &e) { return e.name == name; });
}

bool PendingCategoryList::isTicked(const QString &name, bool stored) const {
    // The last entry of the name wins, and with none the stored state stands. For example, stored
    // true with entries [Remove "Work"] gives false.
    bool ticked = stored;
    for (const PendingCategoryChange &e : m_entries)
        if (e.name == name)
            ticked = e.action == PendingCategoryChange::Add;
    return ticked;
}

void PendingCategoryList::run(const ContactStore &store, qint64 contact) const {
    for (const PendingCategoryChange &e : m_entries) {
        if (e.action == PendingCategoryChange::Add)
            store.linkCategory(contact, e.name);
        else
            store.unlinkCategory(contact, e.name);
    }
}

// ---- files and photos ----

int PendingAttachmentList::add(const QString &fileType, const QString &path, const QDateTime &created,
                               const QString &comments) {
    PendingAttachmentChange e;
    e.kind = PendingAttachmentChange::Add;
    // Ids start at 1 and are never reused, not even after dropPending or clear(), so 0 never names
    // an entry.
    e.id = ++m_lastId;
    e.fileType = fileType;
    e.path = path;
    e.created = created;
    e.comments = comments;
    m_entries.append(e);
    return e.id;
}

void PendingAttachmentList::setPendingComments(int id, const QString &comments) {
    // Only add entries are touched. An unknown id changes nothing.
    for (PendingAttachmentChange &e : m_entries)
        if (e.kind == PendingAttachmentChange::Add && e.id == id)
            e.comments = comments;
}

void PendingAttachmentList::dropPending(int id) {
    m_entries.removeIf(
        [id](const PendingAttachmentChange &e) { return e.kind == PendingAttachmentChange::Add && e.id == id; });
}

void PendingAttachmentList::remove(qint64 fileKey) {
    PendingAttachmentChange e;
    e.kind = PendingAttachmentChange::Remove;
    e.fileKey = fileKey;
    // Removes and comment changes are appended without merging. A key given comments and then
    // removed keeps both entries, which are replayed in that order.
    m_entries.append(e);
}

void PendingAttachmentList::setComments(qint64 fileKey, const QString &comments) {
    PendingAttachmentChange e;
    e.kind = PendingAttachmentChange::SetComments;
    e.fileKey = fileKey;
    e.comments = comments;
    m_entries.append(e);
}

const PendingAttachmentChange *PendingAttachmentList::pending(int id) const {
    for (const PendingAttachmentChange &e : m_entries)
        if (e.kind == PendingAttachmentChange::Add && e.id == id)
            return &e;
    return nullptr;
}

void PendingAttachmentList::dropStages(const ContactStore &store) {
    for (PendingAttachmentChange &e : m_entries) {
        // A stage of 0 means none. Resetting it keeps a second drop from dropping the same stage
        // again.
        if (e.stage != 0)
            store.dropStage(e.stage);
        e.stage = 0;
    }
}

void PendingAttachmentList::stageFiles(const ContactStore &store) {
    // Stages of an earlier call go first, so repeated calls don't pile up.
    dropStages(store);
    try {
        for (PendingAttachmentChange &e : m_entries) {
            if (e.kind != PendingAttachmentChange::Add)
                continue;
            QFile file(e.path);
            if (!file.open(QIODevice::ReadOnly))
                throw DbError(QStringLiteral("The file %1 can't be read: %2").arg(e.path, file.errorString()));
            e.stage = store.stageContent(file, e.path);
        }
    } catch (const DbError &) {
        // On a failure the stages made so far are dropped before the error goes on to the caller.
        dropStages(store);
        throw;
    }
}

void PendingAttachmentList::run(const ContactStore &store, qint64 contact) const {
    for (const PendingAttachmentChange &e : m_entries) {
        switch (e.kind) {
        case PendingAttachmentChange::Add: {
            ContactFile row;
            row.contact = contact;
            row.created = e.created;
            // Only the file name is stored, without its directory.
            row.fileName = QFileInfo(e.path).fileName();
            row.comments = e.comments;
            row.kind = e.fileType;
            // A staged add uses the staged contents; otherwise the file is opened and read now.
            if (e.stage != 0) {
                (void)store.addStagedFile(row, e.stage);
                break;
            }
            QFile file(e.path);
            if (!file.open(QIODevice::ReadOnly))
                throw DbError(QStringLiteral("The file %1 can't be read: %2").arg(e.path, file.errorString()));
            (void)store.addFileFrom(row, file, e.path);
            break;
        }
        case PendingAttachmentChange::Remove:
            store.removeFile(e.fileKey);
            break;
        case PendingAttachmentChange::SetComments:
            store.setFileComments(e.fileKey, e.comments);
            break;
        }
    }
}
