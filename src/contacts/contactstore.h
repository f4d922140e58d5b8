#pragma once
// The contact tables (EPAFES, KATLIST, KATS, FILES, FILESCONT) as one data layer: every write of a contact row,
// of a file pair or of a category goes through here, so that multi-statement changes run in one transaction and
// the in-memory contact lists hear of every change.
//
// All functions run on the connection the store was made for (the main window's Connection1, a window's own
// connection, a thread's own) and throw DbError (data/database.h) with the driver's message on failure. Every
// value reaches the database as a bound parameter.

#include "data/database.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QIODevice;

namespace ContactColumns {

// Every column of EPAFES the program reads or writes, in table order (AA first).
const QStringList &all();
// The ten phone columns, in the order that caller identification and the "Telephone" search use.
const QStringList &phones();
// Whether a name is one of all() (case-insensitive); guards column names that reach statement text.
bool isColumn(const QString &name);

} // namespace ContactColumns

// The kind of a FILES row, stored in FTYPE exactly as these upper-case texts.
namespace FileKind {
inline const QString File = QStringLiteral("FILE");
inline const QString Photo = QStringLiteral("PHOTO");
inline const QString Note = QStringLiteral("NOTE");
} // namespace FileKind

// One FILES row (without its contents).
struct ContactFile {
    qint64 aa = 0;       // FILES.AA; 0 before it is stored
    qint64 contact = 0;  // CONTCODE, the owner's EPAFES.AA
    QDateTime created;   // CREDATE (kept to the minute by the writers)
    QVariant fileName;   // FILENAME; a null QVariant stores NULL (notes)
    QVariant comments;   // COMMENTS; a null QVariant stores NULL
    QString kind;        // FTYPE: FileKind::File, Photo or Note
};

class ContactStore {
public:
    explicit ContactStore(const QString &connectionName = Db::mainConnectionName);
    QString connectionName() const { return m_connection; }

    // --- EPAFES ---------------------------------------------------------------------------------------
    // Whether a write announces the contact at once (contactSaved), or leaves that to the caller: a write inside
    // a longer transaction is announced once it has committed, when the other connections can see it.
    enum class Notice { Now, ByCaller };
    // Inserts one contact with the given columns (names from ContactColumns::all(), AA excluded; others are
    // NULL) and returns the key the database assigned to that very row.
    [[nodiscard]] qint64 insertContact(const QVariantMap &columns, Notice notice = Notice::Now) const;
    // Sets the given columns of contact `aa`; a contact that does not exist is a DbError, never a silent success.
    void updateContact(qint64 aa, const QVariantMap &columns, Notice notice = Notice::Now) const;
    // Every column of contact `aa` (text BLOBs as QString, NULL as a null QVariant); empty when there is none.
    QVariantMap readContact(qint64 aa) const;
    [[nodiscard]] bool contactExists(qint64 aa) const;
    // PIC_AA := the key of one of the contact's photos.
    void setPicture(qint64 contact, qint64 fileAa) const;

    // Deletes the contact and what belongs to it, in one transaction and in this order: the FILESCONT rows of
    // its FILES rows, its FILES rows, its RANDEVU rows, its KATS rows, its EPAFES row. A failure rolls back
    // everything (no FILES row is left without its contents). INCOMING rows keep their CONTCODE.
    void deleteContact(qint64 aa) const;
    // The same for any number of contacts, all in one transaction: every contact is deleted, or none. Repeated
    // keys count once.
    void deleteContacts(const QList<qint64> &keys) const;

    // --- FILES / FILESCONT ------------------------------------------------------------------------------
    // Stores a FILES row and then its FILESCONT row under the key the database gave the FILES row, both in one
    // transaction (the caller's when one runs on the connection, else one of its own); returns that key.
    [[nodiscard]] qint64 addFile(const ContactFile &file, const QByteArray &content) const;
    // The same with the contents read from `source` to its end and written piece by piece, never held whole
    // (`sourceName` names it in the message of a read failure). Staged first, then stored in a transaction of its
    // own: call it outside a running transaction, or stage before that one begins (below).
    [[nodiscard]] qint64 addFileFrom(const ContactFile &file, QIODevice &source, const QString &sourceName) const;
    // The two halves of addFileFrom: the contents staged on this connection (a transaction of their own, to be
    // done before the transaction that stores them begins), then the pair stored from the stage, which goes.
    [[nodiscard]] qint64 stageContent(QIODevice &source, const QString &sourceName) const;
    [[nodiscard]] qint64 addStagedFile(const ContactFile &file, qint64 stage) const;
    void dropStage(qint64 stage) const;
    // Removes a FILES row and its contents, in the caller's transaction or one of its own.
    void removeFile(qint64 fileAa) const;
    // The name a file attached as `name` is stored under: `name` itself when no FILES row of any contact holds
    // it, else base(n)ext with the smallest n from 1 that no row holds exactly ("report.pdf" -> "report(1).pdf";
    // "readme" -> "readme(1)"). Names are compared exactly; "_" and "%" are plain characters.
    [[nodiscard]] QString freeFileName(const QString &name) const;
    void setFileComments(qint64 fileAa, const QVariant &comments) const;
    // Replaces the contents of a stored row (a note edited again).
    void setFileContent(qint64 fileAa, const QByteArray &content) const;
    // The contents; empty when the row has none.
    QByteArray fileContent(qint64 fileAa) const;
    // The contents handed to `sink` piece by piece; false when the row has no contents row.
    bool readFileContent(qint64 fileAa, const std::function<void(const char *data, qint64 size)> &sink) const;
    // The FILES row with that key; aa == 0 in the result when there is none.
    ContactFile file(qint64 fileAa) const;
    // The contact's rows of one kind (every kind when empty), newest (highest key) first.
    QList<ContactFile> files(qint64 contact, const QString &kind = QString()) const;

    // --- KATLIST / KATS ---------------------------------------------------------------------------------
    // Category names of KATLIST, ordered by name.
    QStringList categories() const;
    void addCategory(const QString &name) const;
    // Removes the KATLIST row and every KATS row of that name, in one transaction.
    void deleteCategory(const QString &name) const;
    // Names linked to the contact, ordered by name.
    QStringList contactCategories(qint64 contact) const;
    // Links the contact to the category unless that link is stored already (one KATS row per pair).
    void linkCategory(qint64 contact, const QString &name) const;
    void unlinkCategory(qint64 contact, const QString &name) const;

private:
    QString m_connection;
};

// Hears of every change made through a ContactStore in this process (after its commit), so that the in-memory
// contact lists can follow. Lives on the main thread; signals from a store used on another thread arrive queued.
class ContactChanges : public QObject {
    Q_OBJECT
public:
    static ContactChanges &instance();

signals:
    // A contact row was inserted or changed (any column).
    void contactSaved(qint64 aa);
    // Contacts were deleted (one command's keys at once, so that the lists follow in one step).
    void contactsRemoved(const QList<qint64> &keys);
    // KATLIST or KATS changed.
    void categoriesChanged();
    // Categories were created or deleted by the user: the category filter and the lists of names follow.
    void categoryListChanged();
    // FILES rows of the contact were added or removed (after the commit of the store's own transaction; inside
    // a caller's transaction the caller announces its contact once it has committed).
    void filesChanged(qint64 contact);

private:
    ContactChanges();
};
