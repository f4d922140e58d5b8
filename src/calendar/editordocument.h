#pragma once
// The one HTML document that every rich-text editor of the program edits on disk, its folder, and the file
// operations by which an opener prepares it and a saver takes it back. No windows here: the browser side is
// HtmlEditorView, which hands the document it took from the page to storeTaken().

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace EditorDocument {

// Files, all under the all-users data folder.
QString editorPagePath();   // editor/editor.htm: the editing page (installed, never written)
QString folderPath();       // editor/message/: the document folder
QString documentPath();     // editor/message/htmlfile.htm: the document being edited
QString attachmentsPath();  // editor/message/attachments/: files of a message taken over into the editor
QString textDocumentPath(); // editor/message/txtfile.htm: the plain-text form of a message body

// The line that ties a document to the editing page's script: every document handed to the page carries it
// in its head, every document taken back is stored without it.
QByteArray scriptLine();
// The document of a new entry or message: XHTML 1.0 Transitional, UTF-8, every line ended by CR LF.
QByteArray blankDocument();
// The script line inserted immediately before the first "</head>" in any letter case, or as the first line
// of a document that has none. The other bytes stay as they are, whatever their encoding.
QByteArray withScriptLine(const QByteArray &document);
// Every copy of the script line removed, in any letter case.
QByteArray withoutScriptLines(const QByteArray &document);

// Receives "The file <name> can't be deleted!" for each file that stays.
using Reporter = std::function<void(const QString &message)>;

// Empties the document folder: every file (not the sub-folders) of editor/message/, then every file of
// editor/message/attachments/. A file that cannot be deleted is reported and the emptying goes on; the
// default reporter shows the message through Prompts.
void emptyFolder(const Reporter &report = {});

// Writes the blank document as htmlfile.htm.
[[nodiscard]] bool writeBlank(QString *error = nullptr);
// Writes a stored document (a notes blob, possibly empty) as htmlfile.htm, with the script line inserted.
[[nodiscard]] bool writeStored(const QByteArray &stored, QString *error = nullptr);
// Copies a template file over htmlfile.htm, with the script line inserted. A template that cannot be read
// writes nothing.
[[nodiscard]] bool writeFromTemplate(const QString &templatePath, QString *error = nullptr);

// Stores the document taken back from the editing page as `path` without the script line, and returns the
// bytes now in that file: the caller stores exactly these, so that another window writing the same file
// later cannot change what this window saves. Empty optional (and `error`) when the file cannot be written.
[[nodiscard]] std::optional<QByteArray> storeTaken(const QByteArray &document, QString *error = nullptr,
                                                   const QString &path = documentPath());

bool documentExists();

// Openings take the one document file in turn. An opening's `prepare` writes the document and has its page
// load it; the next opening's `prepare` runs only once that page has read the file (pageHasDocument with the
// same owner), once the owner is gone, or after a time limit, so that a quick second opening cannot replace
// the file before the first page has read it. Main thread only; `prepare` runs at once when no page is
// reading, else later from the event loop, and not at all when its owner is gone by then.
void takeTurn(QObject *owner, std::function<void()> prepare);
// The owner's page has read the document (or will not read it): the next opening may write the file.
void pageHasDocument(QObject *owner);
// Whether some page is still reading the file.
bool pageReading();

} // namespace EditorDocument
