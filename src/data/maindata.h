#pragma once
// The main window's data hub: the connection Connection1, the shared datasets and the contact index that every
// subsystem uses. TForm2 owns the one instance and hands it out; it lives on the main thread (threads open their
// own DbConnection and reach these only through calls synchronized with the main thread).

#include "contacts/contactindex.h"
#include "data/dataset.h"
#include "data/pagedlist.h"

#include <QObject>

class MainData : public QObject {
    Q_OBJECT
public:
    explicit MainData(QObject *parent = nullptr);
    ~MainData() override;

    // Opens Connection1 on the database file (Db::databasePath() when empty), then emits afterConnect.
    // Throws DbError. The datasets stay closed: their users open them.
    void connectDatabase(const QString &path = QString());
    // Closes every dataset and Connection1 (a restore replaces the file, then connects again).
    void disconnectDatabase();
    bool isConnected() const;
    QString connectionName() const { return Db::mainConnectionName; }

    // Every shared dataset and scratch statement, in declaration order (the calls list is no Dataset).
    QList<Dataset *> datasets() const;

    // The calls list, read in pages: its statement (the calls page's filter and order) is set by the calls
    // page; the listener refreshes it and the incoming-call window reads its first row.
    PagedList INCOMING;
    // The shared datasets, with the statements, links and sort orders set at design time.
    Dataset EPAFES;               // contacts ordered by ONOMA; key AA
    Dataset KATLIST;              // category names ordered by KATIG
    Dataset RANDEV;               // appointments ("App." rows of RANDEVU); key APP_AA
    Dataset FILES;                // the current contact's files, photos and notes (master EPAFES AA=CONTCODE), AA desc
    Dataset FILESCONT;            // contents of the current FILES row (master FILES AA=AA)
    Dataset EMAILS;               // message list; key MSGAA
    Dataset ATTACHMENTS;          // attached files of the current message (master EMAILS MSGAA=MSGAA)
    Dataset OUTGOING;             // messages being sent; key MSGAA
    Dataset OUTGOING_ATTACHMENTS; // attached files of a message being sent
    Dataset MAILFOLDERS;          // folder tree ordered by AA
    Dataset MAILACCOUNTS;         // accounts, sorted on AA ascending
    Dataset MAIL_ACC_DET;         // account details, AA ascending; unlinked until the accounts window links it
    Dataset CALLER;               // contact of an incoming number (no statement)
    Dataset Query1;               // scratch statements
    Dataset Query2;
    Dataset Query3;
    Dataset Query4;

    // The in-memory copy of every contact on Connection1 that the contacts page and the chooser search; its
    // users load it when it is not loaded yet.
    ContactIndex &contactIndex() { return m_contactIndex; }

signals:
    // Connection1 has just been opened.
    void afterConnect();

private:
    ContactIndex m_contactIndex;
};
