#pragma once
// The browser of an editor window: shows the installed editing page, sends it the toolbar's commands and
// takes the edited document back. It loads nothing but the editing page and local files, and the edited
// document runs none of its own scripts (the page keeps it in a frame without scripts).

#include "calendar/editorcommand.h"
#include "calendar/editordocument.h"

#include <QByteArray>
#include <QString>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;
class QWebEnginePage;

class HtmlEditorView : public QWebEngineView {
    Q_OBJECT
public:
    explicit HtmlEditorView(QWidget *parent = nullptr);
    ~HtmlEditorView() override;

    // Navigates to the editing page, which shows editor/message/htmlfile.htm as it is on disk now.
    void loadEditorPage();
    // Runs one command of the editing page on the selection of the shown document.
    void sendCommand(const EditorCommand &command);

    // Receives the bytes now stored (ok) or the reason why nothing was stored.
    using SaveDone = std::function<void(bool ok, const QByteArray &stored, const QString &error)>;
    // Takes the shown document from the page and stores it as `path` without the script line. Taking it is
    // asynchronous: `done` runs later on the main thread (never when the view is gone first), and the write
    // and the clean-up happen inside that one call, so windows saving at the same time keep their documents.
    void saveDocument(SaveDone done, const QString &path = EditorDocument::documentPath());

signals:
    // A command has been handed to the page.
    void commandSent(const EditorCommand &command);

protected:
    // Editing entries only: no reload, history or page-source entries on an editing surface.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
};
