/*
 * Prepares the one editor document on disk, takes it back from the page, and orders the openings
 * that share it. Every path comes from folderPath, so the document, text and attachment files move
 * with it. A document going to the page passes through withScriptLine (writeStored,
 * writeFromTemplate). A document coming back passes through withoutScriptLines in storeTaken, so
 * stored bytes carry no script line. The turn queue (takeTurn, runNext, pageHasDocument) lets only
 * one opening at a time hold the file between writing it and its page reading it. A single-shot
 * timer ends a turn that is never reported.
 */
#include "calendar/editordocument.h"

#include "app/localization.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

const QByteArray kScriptLine =
    QByteArrayLiteral(R"(<script type="text/javascript" src="../contentEditable.js"></script>)");

// Missing parent folders are made first, since the message folder need not exist yet; mkpath's
// result is not checked, so a folder that cannot be made shows up as the write's failure. The
// message is stored only when the caller passed `error`.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileError notWritten;
    if (AtomicFile::write(path, bytes, &notWritten))
        return true;
    if (error)
        *error = L10n::fileNotSaved(notWritten);
    return false;
}

void deleteFilesIn(const QString &folder, const EditorDocument::Reporter &report) {
    // Hidden files and dangling links are files of the folder as well; sub-folders stay.
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A file that remove() refuses is reported, and the loop goes on, so one file that stays does
    // not keep the others.
    for (const QFileInfo &entry : entries) {
        if (!QFile::remove(entry.absoluteFilePath()))
            report(QStringLiteral("The file ") + entry.fileName() + QStringLiteral(" can't be deleted!"));
    }
}

} // namespace

namespace EditorDocument {

QString editorPagePath() {
    return Paths::commonFile(QStringLiteral("editor/editor.htm"));
}
QString folderPath() {
    return Paths::commonFile(QStringLiteral("editor/message/"));
}
QString documentPath() {
    return folderPath() + QStringLiteral("htmlfile.htm");
}
QString attachmentsPath() {
    return folderPath() + QStringLiteral("attachments/");
}
QString textDocumentPath() {
    return folderPath() + QStringLiteral("txtfile.htm");
}

QByteArray scriptLine() {
    return kScriptLine;
}

// Each line gets CR LF, the last one too. Here the script line sits on its own line, whereas
// withScriptLine inserts it straight before "</head>".
QByteArray blankDocument() {
    const QByteArray lines[] = {
        R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" )"
        R"("http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">)",
        R"(<html xmlns="http://www.w3.org/1999/xhtml">)",
        "<head>",
        R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />)",
        kScriptLine,
        "</head>",
        "<body>",
        "</body>",
        "</html>",
    };
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + "\r\n";
    return out;
}

QByteArray withScriptLine(const QByteArray &document) {
    // toLower() changes ASCII letters only, so offsets in the copy are offsets in the document.
    const qsizetype at = document.toLower().indexOf("</head>");
    QByteArray out = document;
    // Example: in "<HEAD></HEAD>" the lowered copy finds "</head>" at offset 6, and the line goes
    // in at offset 6 of the original, so "<HEAD>" keeps its case. With no head tag, the line and
    // CR LF go first.
    if (at < 0)
        out.prepend(kScriptLine + "\r\n");
    else
        out.insert(at, kScriptLine);
    return out;
}

QByteArray withoutScriptLines(const QByteArray &document) {
    const QByteArray lower = document.toLower();
    const QByteArray needle = kScriptLine.toLower();
    QByteArray out;
    out.reserve(document.size());
    qsizetype from = 0;
    // The search runs in the lowered copies, but the bytes are copied from the original. Each
    // match moves `from` past the needle, so the next search starts after it. The line breaks
    // around a removed line stay.
    for (qsizetype at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, from)) {
        out += document.mid(from, at - from);
        from = at + needle.size();
    }
    out += document.mid(from);
    return out;
}

void emptyFolder(const Reporter &report) {
    // An empty Reporter falls back to Prompts::message, so a caller that passes nothing still sees
    // every failure.
    const Reporter say = report ? report : Reporter([](const QString &message) { Prompts::message(message); });
    deleteFilesIn(folderPath(), say);
    deleteFilesIn(attachmentsPath(), say);
}

bool writeBlank(QString *error) {
    return writeFile(documentPath(), blankDocument(), error);
}

bool writeStored(const QByteArray &stored, QString *error) {
    return writeFile(documentPath(), withScriptLine(stored), error);
}

bool writeFromTemplate(const QString &templatePath, QString *error) {
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(templatePath), file.errorString());
        return false;
    }
    return writeFile(documentPath(), withScriptLine(file.readAll()), error);
}

std::optional<QByteArray> storeTaken(const QByteArray &document, QString *error, const QString &path) {
    // The stripped bytes are returned, not `document`, so what the caller keeps matches the file
    // just written.
    QByteArray stored = withoutScriptLines(document);
    if (!writeFile(path, stored, error))
        return std::nullopt;
    return stored;
}

bool documentExists() {
    return QFileInfo::exists(documentPath());
}

namespace {

// The time a page gets to read the document before the next opening goes on regardless.
constexpr int kReadLimitMs = 15000;

// The shared turn state: `reading` is the owner whose page holds the current turn, `waiting` the
// queued openings in takeTurn order, and `limit` the timer that ends a turn nobody reports.
struct Turns {
    QPointer<QObject> reading;
    bool busy = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> waiting;
    QTimer limit;
};

Turns &turns()
{
    // Made once on the heap and never freed, so the timer lives as long as the program. On
    // timeout, pageHasDocument is called with the current reader; a reader that is already gone is
    // null, and a null reader is accepted.
    static Turns *t = [] {
        auto *created = new Turns;
        created->limit.setSingleShot(true);
        created->limit.setInterval(kReadLimitMs);
        QObject::connect(&created->limit, &QTimer::timeout, [] {
            if (turns().busy)
                EditorDocument::pageHasDocument(turns().reading.data());
        });
        return created;
    }();
    return *t;
}

void runNext()
{
    Turns &t = turns();
    // Owners that are gone are dropped unrun. `busy` is set before prepare(), so a takeTurn made
    // from inside prepare() only queues.
    while (!t.busy && !t.waiting.isEmpty()) {
        auto [owner, prepare] = t.waiting.takeFirst();
        if (!owner)
            continue;
        t.busy = true;
        t.reading = owner;
        // A raw pointer is captured because a QPointer would already read null when destroyed
        // fires. The timer is the context, so pageHasDocument can disconnect exactly this
        // connection.
        QObject::connect(owner, &QObject::destroyed, &t.limit, [o = owner.data()] { EditorDocument::pageHasDocument(o); });
        t.limit.start();
        prepare();
    }
}

} // namespace

void takeTurn(QObject *owner, std::function<void()> prepare)
{
    turns().waiting.append({QPointer<QObject>(owner), std::move(prepare)});
    if (!turns().busy)
        runNext();
}

void pageHasDocument(QObject *owner)
{
    Turns &t = turns();
    // A call is ignored when there is no turn, or when another live owner holds it. While
    // `reading` is null, any caller ends the turn.
    if (!t.busy || (t.reading && t.reading != owner))
        return;
    if (t.reading)
        QObject::disconnect(t.reading, &QObject::destroyed, &t.limit, nullptr);
    t.busy = false;
    t.reading = nullptr;
    t.limit.stop();
    // The next prepare() runs from the event loop, not inside this caller.
    QTimer::singleShot(0, &t.limit, [] { runNext(); });
}

bool pageReading() { return turns().busy; }

} // namespace EditorDocument
