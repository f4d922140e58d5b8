/*
 * Maps CSV columns onto EPAFES columns, validates every mapped cell, then inserts the rows.
 * importFields lists the columns that can be filled, each with its label and a date flag.
 * ContactImport keeps only the mapped ones, as pointers into that static list. check reads the
 * text column lengths from the database catalog and stops at the first bad date or overlong cell;
 * store then prepares one INSERT and runs it for each data row inside one transaction.
 * ContactImportThread runs check and then store on a connection of its own and reports progress by
 * signal.
 */
#include "contacts/contactimport.h"

#include "data/database.h"
#include "platform/dates.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

using L10n::Key;

const QList<ImportField> &importFields()
{
    // Built once and never changed, so the ImportField pointers kept by ContactImport stay valid;
    // the order is the one the mapping indices refer to.
    static const QList<ImportField> fields{
        {QStringLiteral("ONOMA"), Key::form18label1caption, false},
        {QStringLiteral("ADDR_HOME"), Key::form18label2caption, false},
        {QStringLiteral("TOWN_HOME"), Key::form18label3caption, false},
        {QStringLiteral("ZIP_HOME"), Key::form18label4caption, false},
        {QStringLiteral("COUNTY_HOME"), Key::form18label5caption, false},
        {QStringLiteral("COUNTRY_HOME"), Key::form18label6caption, false},
        {QStringLiteral("TIL1_HOME"), Key::form18label7caption, false},
        {QStringLiteral("TIL2_HOME"), Key::form18label8caption, false},
        {QStringLiteral("KINITO1_HOME"), Key::form18label9caption, false},
        {QStringLiteral("KINITO2_HOME"), Key::form18label10caption, false},
        {QStringLiteral("FAX_HOME"), Key::form18label11caption, false},
        {QStringLiteral("EMAIL_HOME"), Key::form18label12caption, false},
        {QStringLiteral("WEB_HOME"), Key::form18label13caption, false},
        {QStringLiteral("ADDR_WORK"), Key::form18label14caption, false},
        {QStringLiteral("TOWN_WORK"), Key::form18label15caption, false},
        {QStringLiteral("ZIP_WORK"), Key::form18label16caption, false},
        {QStringLiteral("COUNTY_WORK"), Key::form18label17caption, false},
        {QStringLiteral("COUNTRY_WORK"), Key::form18label18caption, false},
        {QStringLiteral("TIL1_WORK"), Key::form18label19caption, false},
        {QStringLiteral("TIL2_WORK"), Key::form18label20caption, false},
        {QStringLiteral("KINITO1_WORK"), Key::form18label21caption, false},
        {QStringLiteral("KINITO2_WORK"), Key::form18label22caption, false},
        {QStringLiteral("FAX_WORK"), Key::form18label23caption, false},
        {QStringLiteral("EMAIL_WORK"), Key::form18label24caption, false},
        {QStringLiteral("WEB_WORK"), Key::form18label25caption, false},
        {QStringLiteral("PROFESSION"), Key::form18label26caption, false},
        {QStringLiteral("COMPANY"), Key::form18label27caption, false},
        {QStringLiteral("AFM"), Key::form18label28caption, false},
        {QStringLiteral("DOY"), Key::form18label29caption, false},
        {QStringLiteral("ANNIVERSARY"), Key::form18label30caption, true},
        {QStringLiteral("BIRTHDAY"), Key::form18label31caption, true},
        {QStringLiteral("NAMEDAY"), Key::form18label32caption, false},
        {QStringLiteral("NAMEDAYDATE"), Key::form18label33caption, true},
        {QStringLiteral("NOTES"), Key::form18label34caption, false},
        {QStringLiteral("SKYPENAME"), Key::form18label39caption, false},
        {QStringLiteral("FACEBOOKURL"), Key::form18label40caption, false},
        {QStringLiteral("TWITTER"), Key::form18label41caption, false},
        {QStringLiteral("YOUTUBEURL"), Key::form18label42caption, false},
    };
    return fields;
}

QString importFieldName(const ImportField &field)
{
    QString name = L10n::str(field.label).trimmed();
    // Labels end in an arrow on screen; "Birthday -->" is trimmed, chopped to "Birthday " and
    // trimmed again to "Birthday".
    if (name.endsWith(QLatin1String("-->")))
        name.chop(3);
    return name.trimmed();
}

namespace {

// The length in characters of each text column of EPAFES, as the database defines it (none for BLOBs).
QHash<QString, int> columnLengths(const QString &connectionName)
{
    QSqlQuery q(Db::database(connectionName));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = 'EPAFES' AND F.RDB$FIELD_TYPE IN (14, 37)")))
        throw DbError(q.lastError());
    QHash<QString, int> lengths;
    // The names are trimmed in the SQL, so they compare equal to ImportField::column.
    while (q.next())
        lengths.insert(q.value(0).toString(), q.value(1).toInt());
    return lengths;
}

// The length as the database counts it: characters, a pair of surrogates being one.
qsizetype characterCount(QStringView text)
{
    qsizetype n = text.size();
    // Each low surrogate ends a pair whose high surrogate was already counted: "a" followed by one
    // character above U+FFFF has size 3 and counts 2.
    for (const QChar c : text)
        if (c.isLowSurrogate())
            --n;
    return n;
}

} // namespace

ContactImport::ContactImport(std::shared_ptr<const CsvDocument> document, QList<int> mapping)
    : m_document(std::move(document))
{
    const QList<ImportField> &fields = importFields();
    // Entries past the end of either list are ignored; a negative entry leaves the field out of
    // the statement.
    for (qsizetype i = 0; i < fields.size() && i < mapping.size(); ++i)
        if (mapping[i] >= 0)
            m_mapped.append({&fields[i], mapping[i]});
}

int ContactImport::rowCount() const
{
    // Row 0 of the document is the header; an empty document gives 0, not -1.
    return qMax(0, m_document->rowCount() - 1);
}

QVariant ContactImport::value(const Mapped &m, int row) const
{
    const QStringView cell = m_document->cell(m.col, row);
    if (m.field->date) {
        // Blank date cells, spaces included, become a null date. Text cells are null only when
        // fully empty, so a cell of spaces is stored as spaces.
        if (cell.trimmed().isEmpty())
            return QVariant(QMetaType(QMetaType::QDate));
        return Dates::readShortDate(cell.toString());
    }
    if (cell.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return cell.toString();
}

QString ContactImport::check(const QString &connectionName) const
{
    const QHash<QString, int> lengths = columnLengths(connectionName);
    const auto where = [this](const Mapped &m, int row) {
        // Gives the file line of the row, the CSV column counted from 1, its header cell and the
        // field label.
        return std::tuple{QString::number(m_document->lineOf(row)), QString::number(m.col + 1),
                          m_document->cell(m.col, 0).toString(), importFieldName(*m.field)};
    };
    // Starts at 1 to skip the header, and returns at the first failing cell, so the user sees one
    // message at a time.
    for (int row = 1; row < m_document->rowCount(); ++row)
        for (const Mapped &m : m_mapped) {
            const QStringView cell = m_document->cell(m.col, row);
            if (m.field->date) {
                if (cell.trimmed().isEmpty() || Dates::readShortDate(cell.toString()).isValid())
                    continue;
                const auto [line, col, header, field] = where(m, row);
                return L10n::str(Key::form18importbaddate)
                    .arg(line, col, header, cell.toString(), field, Dates::shortDateFormat());
            }
            // Columns absent from the catalog result, such as dates, get -1 and are not
            // length-checked. cell.size() counts UTF-16 units, never fewer than characters, so
            // that cheap test settles most cells before characterCount is needed.
            const int length = lengths.value(m.field->column, -1);
            if (length < 0 || cell.size() <= length || characterCount(cell) <= length)
                continue;
            const auto [line, col, header, field] = where(m, row);
            return L10n::str(Key::form18importtoolong)
                .arg(line, col, header, QString::number(characterCount(cell)), field, QString::number(length));
        }
    return QString();
}

bool ContactImport::store(const QString &connectionName, const std::function<void(int)> &progress,
                          const std::function<bool()> &stop) const
{
    QStringList columns, marks;
    for (const Mapped &m : m_mapped) {
        columns << m.field->column;
        marks << QLatin1Char(':') + m.field->column;
    }
    // With no field mapped, each row still inserts a contact built from the column defaults.
    const QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO EPAFES DEFAULT VALUES")
                                          : QStringLiteral("INSERT INTO EPAFES (%1) VALUES (%2)")
                                                .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Declared before the statement, so the statement is destroyed first; an early return or a
    // thrown DbError leaves the transaction uncommitted.
    Transaction transaction(connectionName);
    PreparedStatement insert(connectionName, sql);
    // Reused across rows; every mapped column is overwritten on each row, so no value carries
    // over.
    QVariantMap values;
    for (int row = 1; row < m_document->rowCount(); ++row) {
        if (stop())
            return false; // the transaction rolls back
        for (const Mapped &m : m_mapped)
            values.insert(m.field->column, value(m, row));
        insert.exec(values);
        // Reports the count of rows done, which equals the document row index here.
        progress(row);
    }
    transaction.commit();
    return true;
}

ContactImportThread::ContactImportThread(ContactImport import, const QString &databasePath, QObject *parent)
    : TThreadBase(parent), m_import(std::move(import)), m_path(databasePath)
{
}

ContactImportThread::~ContactImportThread()
{
    stopAndWait();
}

void ContactImportThread::Execute()
{
    // Reset so that a second run does not report the outcome of the first.
    m_stored = false;
    m_failure.clear();
    // A progress report for about every hundredth of the rows.
    const int step = qMax(1, m_import.rowCount() / 100);
    try {
        // A Qt SQL connection may be used only on the thread that opened it, so this thread opens
        // its own; it lives until Execute returns.
        const DbConnection connection = DbConnection::unique(QStringLiteral("Form18.Import"), m_path);
        m_failure = m_import.check(connection.name());
        if (!m_failure.isEmpty())
            return;
        m_stored = m_import.store(
            connection.name(),
            [this, step](int rows) {
                // The last row is always reported, so the progress reaches the total even when it
                // is not a multiple of step.
                if (rows % step == 0 || rows == m_import.rowCount())
                    emit progressed(rows);
            },
            [this] { return Terminated() || AppExitState.load() == 2; });
    } catch (const DbError &e) {
        // A failure in check or store lands here; m_stored then keeps the false set above.
        m_failure = e.message();
    }
}
