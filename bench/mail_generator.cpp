/*
 * Builds fake received messages for the benchmarks and stores them in bulk. make seeds one
 * generator from the series seed and message number, so each message comes out the same on every
 * run. It draws every field from shared name and word lists through sentence and paragraphs, and
 * adds an HTML body from htmlBody to about half the messages. store inserts make(seed, n) for each
 * n through one prepared statement in one transaction, and asks folderOf(n) for each message's
 * folder.
 */
#include "mail_generator.h"

#include "data/database.h"

#include <QRandomGenerator>
#include <QStringList>

namespace MailGenerator {

namespace {

const QStringList firstNames{QStringLiteral("Γιώργος"), QStringLiteral("Μαρία"),   QStringLiteral("Νίκος"),
                             QStringLiteral("Ελένη"),   QStringLiteral("John"),    QStringLiteral("Anna"),
                             QStringLiteral("Peter"),   QStringLiteral("Sophie"),  QStringLiteral("Δημήτρης"),
                             QStringLiteral("Κατερίνα"), QStringLiteral("Michael"), QStringLiteral("Laura")};
const QStringList lastNames{QStringLiteral("Παπαδόπουλος"), QStringLiteral("Οικονόμου"), QStringLiteral("Smith"),
                            QStringLiteral("Müller"),       QStringLiteral("Γεωργίου"),  QStringLiteral("Brown"),
                            QStringLiteral("Ιωάννου"),      QStringLiteral("Dupont"),    QStringLiteral("Rossi")};
const QStringList words{
    QStringLiteral("συνάντηση"), QStringLiteral("αύριο"),    QStringLiteral("προσφορά"), QStringLiteral("τιμολόγιο"),
    QStringLiteral("παράδοση"),  QStringLiteral("ευχαριστώ"), QStringLiteral("ερώτηση"), QStringLiteral("σχέδιο"),
    QStringLiteral("meeting"),   QStringLiteral("invoice"),  QStringLiteral("project"),  QStringLiteral("report"),
    QStringLiteral("schedule"),  QStringLiteral("update"),   QStringLiteral("the"),      QStringLiteral("and"),
    QStringLiteral("για"),       QStringLiteral("και"),      QStringLiteral("το"),       QStringLiteral("with"),
    QStringLiteral("δελτίο"),    QStringLiteral("order"),    QStringLiteral("Αθήνα"),    QStringLiteral("Thessaloniki")};

// Picks wordCount words at random, with repeats, and capitalizes the first letter; callers pass at
// least 3 words, so the string is never empty when s[0] is read.
QString sentence(QRandomGenerator &r, int wordCount) {
    QStringList out;
    for (int i = 0; i < wordCount; ++i)
        out << words.at(r.bounded(words.size()));
    QString s = out.join(QLatin1Char(' '));
    s[0] = s[0].toUpper();
    return s;
}

// Lines of text until the UTF-8 form holds about `bytes` bytes, CR LF ends.
QByteArray paragraphs(QRandomGenerator &r, int bytes, const QByteArray &before, const QByteArray &after) {
    QByteArray out;
    out.reserve(bytes + 200);
    // Stops at the first line that reaches `bytes`, so the result can be longer by up to one line
    // (before, up to 19 words, a full stop, after and CR LF).
    while (out.size() < bytes)
        out += before + sentence(r, 8 + r.bounded(12)).toUtf8() + '.' + after + "\r\n";
    return out;
}

} // namespace

QByteArray htmlBody(quint32 seed, int bytes, int images) {
    QRandomGenerator r(seed);
    QByteArray html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                      "<style>p { font-family: sans-serif; }</style></head><body>\r\n";
    // Splits the size into one text block per image plus a closing block; for example, 1,048,576
    // bytes and 20 images give 21 blocks of 49,932 bytes each, and 0 images gives one block of the
    // whole size.
    const int share = images > 0 ? bytes / (images + 1) : bytes;
    for (int i = 0; i < images; ++i) {
        html += paragraphs(r, share, "<p>", "</p>");
        html += "<p><img src=\"image" + QByteArray::number(i) + ".png\" width=\"64\" height=\"64\"></p>\r\n";
    }
    html += paragraphs(r, share, "<p>", "</p>");
    return html + "</body></html>\r\n";
}

Message make(quint32 seed, int n) {
    // Mixes seed and n with unsigned wraparound (seed 1, n 5 gives 1,000,008). All later draws
    // come from this generator in a fixed order, so adding or reordering a draw changes every
    // message after it.
    QRandomGenerator r(seed * 1000003u + quint32(n));
    Message m;
    const QString first = firstNames.at(r.bounded(firstNames.size()));
    const QString last = lastNames.at(r.bounded(lastNames.size()));
    m.sender = first + QLatin1Char(' ') + last + QStringLiteral(" <user") + QString::number(r.bounded(5000)) +
               QStringLiteral("@example.org>");
    m.subject = (r.bounded(4) == 0 ? QStringLiteral("RE: ") : QString()) + sentence(r, 3 + r.bounded(6));
    m.account = r.bounded(3) == 0 ? QStringLiteral("work") : QStringLiteral("home");
    m.uidl = QStringLiteral("uidl-%1-%2").arg(seed).arg(n);
    // Adds a whole number of minutes below five 365-day years, times 60 as seconds, so the time
    // always falls on a whole minute.
    m.date = QDateTime(QDate(2021, 1, 1), QTime(0, 0)).addSecs(qint64(r.bounded(5 * 365 * 24 * 60)) * 60);
    m.text = paragraphs(r, 1024 + r.bounded(3 * 1024), QByteArray(), QByteArray());
    if (r.bounded(2) == 0)
        m.html = htmlBody(r.generate(), 4096 + r.bounded(12 * 1024));
    // Out of 20 values, 0 gives high priority and 1 gives low, so each is about 1 in 20; the rest
    // are normal.
    const int p = r.bounded(20);
    m.priority = p == 0 ? QStringLiteral("MP_high") : p == 1 ? QStringLiteral("MP_low") : QStringLiteral("MP_normal");
    m.read = r.bounded(10) != 0;
    // The 1500 bytes stand for headers; for example, 2,048 bytes of text and no HTML give 3,548 /
    // 1024 ≈ 3.46.
    m.sizeKB = double(m.text.size() + m.html.size() + 1500) / 1024.0;
    return m;
}

qint64 store(const QString &connectionName, quint32 seed, int count, const std::function<QString(int n)> &folderOf) {
    Transaction transaction(connectionName);
    PreparedStatement insert(
        connectionName,
        QStringLiteral("INSERT INTO EMAILS (ACC_AA, ACCOUNT, UIDL, MSGID, SENDER, TO_RCVRS, SUBJECT, IMEROM, "
                       "MSGTEXTPART, MSGHTMLPART, MSGSIZE, ISREAD, PRIORITY, FOLDER, DELETED_FROM_SRVR) VALUES (1, "
                       ":ACCOUNT, :UIDL, :MSGID, :SENDER, 'me@example.org', :SUBJECT, :IMEROM, :TEXT, :HTML, :SIZE, "
                       ":ISREAD, :PRIORITY, :FOLDER, 0)"));
    // Read inside the transaction and before any insert: one more than the highest MSGAA already
    // stored, or 1 in an empty table.
    const qint64 first =
        Db::scalar(connectionName, QStringLiteral("SELECT COALESCE(MAX(MSGAA), 0) + 1 FROM EMAILS")).toLongLong();
    for (int n = 0; n < count; ++n) {
        const Message m = make(seed, n);
        // An empty HTML part is stored as NULL, not as an empty value.
        insert.exec({{QStringLiteral("ACCOUNT"), m.account},
                     {QStringLiteral("UIDL"), m.uidl},
                     {QStringLiteral("MSGID"), m.uidl + QStringLiteral("@example.org")},
                     {QStringLiteral("SENDER"), m.sender},
                     {QStringLiteral("SUBJECT"), m.subject},
                     {QStringLiteral("IMEROM"), m.date},
                     {QStringLiteral("TEXT"), m.text},
                     {QStringLiteral("HTML"), m.html.isEmpty() ? QVariant() : QVariant(m.html)},
                     {QStringLiteral("SIZE"), m.sizeKB},
                     {QStringLiteral("ISREAD"), m.read ? QStringLiteral("1") : QStringLiteral("0")},
                     {QStringLiteral("PRIORITY"), m.priority},
                     {QStringLiteral("FOLDER"), folderOf(n)}});
    }
    // Nothing is committed until all `count` rows are in, so a throw partway leaves none of them
    // stored.
    transaction.commit();
    return first;
}

} // namespace MailGenerator
