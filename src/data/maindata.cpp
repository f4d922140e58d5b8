/*
 * Sets up the shared datasets of the main connection at construction, each with its object name,
 * that connection and this object as parent. It then gives them their statements, key fields,
 * master links and sort orders, but opens none of them. connectDatabase opens the connection and
 * signals it. disconnectDatabase closes the datasets in reverse list order, then the calls list,
 * then the connection, and the destructor runs the same closing.
 */
#include "data/maindata.h"

namespace {
// Every member is built on the main connection's name through this helper.
const QString &c1() {
    return Db::mainConnectionName;
}
} // namespace

MainData::MainData(QObject *parent)
    : QObject(parent), INCOMING(QStringLiteral("INCOMING"), c1(), this), EPAFES(QStringLiteral("EPAFES"), c1(), this),
      KATLIST(QStringLiteral("KATLIST"), c1(), this), RANDEV(QStringLiteral("RANDEV"), c1(), this),
      FILES(QStringLiteral("FILES"), c1(), this), FILESCONT(QStringLiteral("FILESCONT"), c1(), this),
      EMAILS(QStringLiteral("EMAILS"), c1(), this), ATTACHMENTS(QStringLiteral("ATTACHMENTS"), c1(), this),
      OUTGOING(QStringLiteral("OUTGOING"), c1(), this),
      OUTGOING_ATTACHMENTS(QStringLiteral("OUTGOING_ATTACHMENTS"), c1(), this),
      MAILFOLDERS(QStringLiteral("MAILFOLDERS"), c1(), this), MAILACCOUNTS(QStringLiteral("MAILACCOUNTS"), c1(), this),
      MAIL_ACC_DET(QStringLiteral("MAIL_ACC_DET"), c1(), this), CALLER(QStringLiteral("CALLER"), c1(), this),
      Query1(QStringLiteral("Query1"), c1(), this), Query2(QStringLiteral("Query2"), c1(), this),
      Query3(QStringLiteral("Query3"), c1(), this), Query4(QStringLiteral("Query4"), c1(), this),
      m_contactIndex(c1(), this) {
    // One key shared by both attachment lists. ISINLINE is part of it even though both statements
    // read only rows with ISINLINE=0.
    const QStringList attachmentKey{QStringLiteral("MSGAA"), QStringLiteral("ISINLINE"), QStringLiteral("FILENAME")};

    EPAFES.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
    EPAFES.setKeyFields({QStringLiteral("AA")});

    // Categories are found and deleted by name.
    KATLIST.setSql(QStringLiteral("SELECT * FROM KATLIST ORDER BY KATIG"));
    KATLIST.setKeyFields({QStringLiteral("KATIG")});

    // The dataset is named RANDEV but reads table RANDEVU, and only its rows of TYPE 'App.'.
    RANDEV.setSql(QStringLiteral("SELECT * FROM RANDEVU WHERE TYPE='App.'"));
    RANDEV.setKeyFields({QStringLiteral("APP_AA")});

    FILES.setSql(QStringLiteral("SELECT * FROM FILES"));
    // Together these form the chain EPAFES, FILES, FILESCONT. datasets() lists them in that order,
    // which lets disconnectDatabase close the details before their masters.
    FILES.setMaster(&EPAFES, QStringLiteral("AA"), QStringLiteral("CONTCODE"));
    FILES.setSortedFields(QStringLiteral("AA DESC"));
    FILES.setKeyFields({QStringLiteral("AA")});

    FILESCONT.setSql(QStringLiteral("SELECT * FROM FILESCONT"));
    FILESCONT.setMaster(&FILES, QStringLiteral("AA"), QStringLiteral("AA"));
    FILESCONT.setKeyFields({QStringLiteral("AA")});

    EMAILS.setSql(QStringLiteral("SELECT * FROM EMAILS"));
    EMAILS.setKeyFields({QStringLiteral("MSGAA")});

    ATTACHMENTS.setSql(QStringLiteral("SELECT * FROM ATTACHMENTS WHERE ISINLINE=0"));
    ATTACHMENTS.setMaster(&EMAILS, QStringLiteral("MSGAA"), QStringLiteral("MSGAA"));
    ATTACHMENTS.setKeyFields(attachmentKey);

    // Reads the same EMAILS table as EMAILS, through a dataset of its own with its own position.
    OUTGOING.setSql(QStringLiteral("SELECT * FROM EMAILS"));
    OUTGOING.setKeyFields({QStringLiteral("MSGAA")});

    OUTGOING_ATTACHMENTS.setSql(QStringLiteral("SELECT * FROM ATTACHMENTS WHERE ISINLINE=0"));
    // No master link here, unlike ATTACHMENTS, so nothing set in this constructor ties it to a
    // message.
    OUTGOING_ATTACHMENTS.setKeyFields(attachmentKey);

    MAILFOLDERS.setSql(QStringLiteral("SELECT * FROM MAILFOLDERS ORDER BY AA ASC"));
    MAILFOLDERS.setKeyFields({QStringLiteral("AA")});

    MAILACCOUNTS.setSql(QStringLiteral("SELECT * FROM MAILACCOUNTS"));
    MAILACCOUNTS.setSortedFields(QStringLiteral("AA ASC"));
    MAILACCOUNTS.setKeyFields({QStringLiteral("AA")});

    // Linked to the accounts only once the accounts window exists; until then it holds every details row.
    MAIL_ACC_DET.setSql(QStringLiteral("SELECT * FROM MAIL_ACC_DET"));
    MAIL_ACC_DET.setSortedFields(QStringLiteral("AA ASC"));
    MAIL_ACC_DET.setKeyFields({QStringLiteral("AA")});
}

MainData::~MainData() {
    // The closing runs while every member still exists, since members are destroyed only after
    // this body.
    disconnectDatabase();
}

QList<Dataset *> MainData::datasets() const {
    // The const method hands out mutable pointers, hence the cast. INCOMING and the contact index
    // are not in the list.
    auto *self = const_cast<MainData *>(this);
    return {&self->EPAFES,       &self->KATLIST,      &self->RANDEV,   &self->FILES,  &self->FILESCONT,
            &self->EMAILS,       &self->ATTACHMENTS,  &self->OUTGOING, &self->OUTGOING_ATTACHMENTS,
            &self->MAILFOLDERS,  &self->MAILACCOUNTS, &self->MAIL_ACC_DET, &self->CALLER, &self->Query1,
            &self->Query2,       &self->Query3,       &self->Query4};
}

void MainData::connectDatabase(const QString &path) {
    // afterConnect is emitted only after Db::open returns. If it throws, no signal is sent and
    // every dataset stays closed.
    Db::open(Db::mainConnectionName, path);
    emit afterConnect();
}

void MainData::disconnectDatabase() {
    // Details first, so that closing a master does not re-query them on the way out.
    const QList<Dataset *> all = datasets();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        (*it)->close();
    // INCOMING is not in datasets(), so it is closed on its own. The connection is closed last,
    // after everything that reads through it.
    INCOMING.close();
    Db::close(Db::mainConnectionName);
}

bool MainData::isConnected() const {
    // Asks Db for the connection's state rather than keeping a flag here.
    return Db::isOpen(Db::mainConnectionName);
}
