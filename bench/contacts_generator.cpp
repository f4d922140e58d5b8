/*
 * Builds reproducible synthetic contact rows and bulk-loads them into EPAFES. contact() seeds a
 * fresh QRandomGenerator from the seed and the index, so contact i comes out the same on every
 * call with the same seed, and draws a name (about six in ten Greek, three Latin, one Cyrillic)
 * plus a varying set of optional columns. fill() first inserts the categories into KATLIST, then
 * writes each contact with an explicit key above the current largest AA and links every fifth one
 * to a category in KATS, all in one transaction, and finally moves the AA identity past the keys
 * it gave.
 */
#include "contacts_generator.h"

#include "data/database.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QStringList greekFirst{"Γιώργος", "Μαρία", "Νίκος", "Ελένη", "Δημήτρης", "Αικατερίνη", "Κώστας", "Σοφία",
                             "Γιάννης", "Άννα", "Παναγιώτης", "Ιωάννα", "Βασίλης", "Χριστίνα", "Αθανάσιος",
                             "Ευαγγελία", "Σπύρος", "Δέσποινα", "Μιχάλης", "Φωτεινή"};
const QStringList greekLast{"Παπαδόπουλος", "Παπαδοπούλου", "Γεωργίου", "Οικονόμου", "Νικολάου", "Δημητρίου",
                            "Καραγιάννης", "Βλάχου", "Αντωνίου", "Μακρής", "Ιωάννου", "Κωνσταντίνου",
                            "Αλεξίου", "Σταύρου", "Πετρίδης", "Χατζηδάκη"};
const QStringList latinFirst{"John", "Mary", "Anna", "Peter", "Hannah", "James", "Joanna", "Michael", "Laura",
                             "David", "Sophie", "Thomas", "Emma", "Daniel", "Olivia", "Lucas"};
const QStringList latinLast{"Smith", "Johnson", "Brown", "Miller", "Garcia", "Martin", "Wilson", "Moore",
                            "Taylor", "Anderson", "Lee", "Walker", "Young", "King", "Wright", "Scott"};
const QStringList cyrillicFirst{"Иван", "Ольга", "Сергей", "Анна", "Дмитрий", "Наталья"};
const QStringList cyrillicLast{"Иванов", "Петрова", "Смирнов", "Кузнецова", "Попов", "Соколова"};
const QStringList professions{"Λογιστής", "Δικηγόρος", "Ιατρός", "Μηχανικός", "Engineer", "Teacher", "Accountant",
                              "Architect", "Πωλητής", "Nurse", "Developer", "Φαρμακοποιός"};
const QStringList companies{"Αφοί Παπαδόπουλοι Α.Ε.", "Ελληνική Τεχνική ΕΠΕ", "Acme Ltd", "Northwind Traders",
                            "Olympia Foods S.A.", "Αιγαίο Ναυτιλιακή", "Contoso GmbH", "Δήμος Αθηναίων",
                            "Blue Harbour Inc.", "Κρητικά Προϊόντα Ο.Ε."};
const QStringList streets{"Πανεπιστημίου", "Ερμού", "Αθηνάς", "Σταδίου", "Main Street", "High Street",
                          "Λεωφ. Κηφισίας", "Τσιμισκή", "Oak Avenue", "Εγνατία"};
const QStringList towns{"Αθήνα", "Θεσσαλονίκη", "Πάτρα", "Ηράκλειο", "London", "Λάρισα", "Βόλος", "Boston"};
const QStringList offices{"Α' Αθηνών", "ΙΓ' Αθηνών", "Δ' Θεσσαλονίκης", "Πατρών", "ΦΑΕ Πειραιά"};

// Draws one element uniformly. Each call advances r, so the order of the calls decides every later
// value.
QString pick(QRandomGenerator &r, const QStringList &list)
{
    return list[int(r.bounded(quint32(list.size())))];
}

// Appends count random decimal digits to the prefix; digits(r, "21", 8) gives ten characters
// starting with "21".
QString digits(QRandomGenerator &r, const QString &prefix, int count)
{
    QString out = prefix;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + int(r.bounded(10u)));
    return out;
}

// Keeps only ASCII letters, lowercased, and appends i so each contact's address differs. "John
// Smith" with i = 7 gives "johnsmith7". A Greek or Cyrillic name has no ASCII letters and gives
// "contact7".
QString mailName(const QString &name, int i)
{
    QString out;
    for (const QChar c : name)
        if (c.unicode() < 128 && c.isLetter())
            out += c.toLower();
    return (out.isEmpty() ? QStringLiteral("contact") : out) + QString::number(i);
}

} // namespace

namespace ContactsGenerator {

QVariantMap contact(int i, quint32 seed)
{
    // Mixing i into the seed gives each contact its own stream. The draws below take from it in a
    // fixed order, so adding or moving a draw changes the later columns of every contact, but no
    // contact depends on another.
    QRandomGenerator r(seed * 1000003u + quint32(i));
    QVariantMap c;
    // 0–5 gives a Greek name (surname first), 6–8 a Latin one (first name first), and 9 a Cyrillic
    // one (surname first).
    const quint32 kind = r.bounded(10u);
    QString name;
    if (kind < 6)
        name = pick(r, greekLast) + QLatin1Char(' ') + pick(r, greekFirst);
    else if (kind < 9)
        name = pick(r, latinFirst) + QLatin1Char(' ') + pick(r, latinLast);
    else
        name = pick(r, cyrillicLast) + QLatin1Char(' ') + pick(r, cyrillicFirst);
    c.insert("ONOMA", name);
    // "> 0" is two chances in three. The "== 0" tests below are one chance in n.
    if (r.bounded(3u) > 0)
        c.insert("PROFESSION", pick(r, professions));
    if (r.bounded(2u) == 0)
        c.insert("COMPANY", pick(r, companies));
    c.insert("TIL1_WORK", digits(r, "21", 8));
    if (r.bounded(4u) == 0)
        c.insert("TIL2_WORK", digits(r, "21", 8));
    if (r.bounded(2u) == 0)
        c.insert("TIL1_HOME", digits(r, "2", 9));
    c.insert("KINITO1_HOME", digits(r, "69", 8));
    if (r.bounded(5u) == 0)
        c.insert("KINITO1_WORK", digits(r, "69", 8));
    if (r.bounded(6u) == 0)
        c.insert("FAX_WORK", digits(r, "21", 8));
    if (r.bounded(2u) == 0)
        c.insert("EMAIL_HOME", mailName(name, i) + "@example.org");
    if (r.bounded(3u) == 0)
        c.insert("EMAIL_WORK", mailName(name, i) + "@example.com");
    // AFM and DOY are set together or not at all.
    if (r.bounded(3u) == 0) {
        c.insert("AFM", digits(r, QString(), 9));
        c.insert("DOY", pick(r, offices));
    }
    c.insert("ADDR_HOME", pick(r, streets) + QLatin1Char(' ') + QString::number(1 + r.bounded(200u)));
    c.insert("TOWN_HOME", pick(r, towns));
    c.insert("ZIP_HOME", digits(r, "1", 4));
    if (r.bounded(2u) == 0) {
        c.insert("ADDR_WORK", pick(r, streets) + QLatin1Char(' ') + QString::number(1 + r.bounded(200u)));
        c.insert("TOWN_WORK", pick(r, towns));
    }
    return c;
}

int fill(const QString &connectionName, int count, const QStringList &categories, quint32 seed)
{
    // This list fixes the order of the bind values after AA. A column missing from contact()'s map
    // binds an invalid QVariant, which is stored as NULL.
    static const QStringList columns{"ONOMA",        "PROFESSION", "COMPANY",    "TIL1_WORK",  "TIL2_WORK",
                                     "TIL1_HOME",    "KINITO1_HOME", "KINITO1_WORK", "FAX_WORK", "EMAIL_HOME",
                                     "EMAIL_WORK",   "AFM",        "DOY",        "ADDR_HOME",  "TOWN_HOME",
                                     "ZIP_HOME",     "ADDR_WORK",  "TOWN_WORK"};
    // On an empty table base is 0, so the new keys are 1..count. Otherwise they continue after the
    // largest AA present.
    const qint64 base = Db::scalar(connectionName, "SELECT COALESCE(MAX(AA), 0) FROM EPAFES").toLongLong();
    QSqlDatabase db = Db::database(connectionName);
    {
        Transaction t(connectionName);
        // Keys given here (a RETURNING per row makes one long transaction slow); the identity moves on below.
        QSqlQuery insert(db);
        // One extra placeholder for AA, making 19 in all.
        QStringList marks{"?"};
        for (int i = 0; i < columns.size(); ++i)
            marks << "?";
        if (!insert.prepare("INSERT INTO EPAFES (AA, " + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")"))
            throw DbError(insert.lastError());
        QSqlQuery link(db);
        if (!link.prepare("INSERT INTO KATS (CONTCODE, KATIG) VALUES (?, ?)"))
            throw DbError(link.lastError());
        QSqlQuery category(db);
        if (!category.prepare("INSERT INTO KATLIST (KATIG) VALUES (?)"))
            throw DbError(category.lastError());
        // Each call inserts the given names into KATLIST again.
        for (const QString &name : categories) {
            category.addBindValue(name);
            if (!category.exec())
                throw DbError(category.lastError());
        }
        for (int i = 0; i < count; ++i) {
            const qint64 key = base + 1 + i;
            const QVariantMap c = contact(i, seed);
            insert.addBindValue(key);
            for (const QString &column : columns)
                insert.addBindValue(c.value(column));
            if (!insert.exec())
                throw DbError(insert.lastError());
            // Links i = 0, 5, 10, … and cycles through the categories by i / 5. With three
            // categories, i = 0 takes the first, i = 5 the second and i = 15 the first again.
            if (!categories.isEmpty() && i % 5 == 0) {
                link.addBindValue(key);
                link.addBindValue(categories[(i / 5) % categories.size()]);
                if (!link.exec())
                    throw DbError(link.lastError());
            }
        }
        // A DbError thrown earlier leaves this scope without reaching commit.
        t.commit();
    }
    // Runs after the transaction, moving the identity to base + count, the last key given above.
    Db::exec(connectionName, QStringLiteral("ALTER TABLE EPAFES ALTER COLUMN AA RESTART WITH %1").arg(base + count));
    return count;
}

} // namespace ContactsGenerator
