#pragma once
// The browser of an editor window: shows the installed editing page, sends it the toolbar's commands and
// takes the edited document back. It loads nothing but the editing page and local files, and the edited
// document runs none of its own scripts (the page keeps it in a frame without scripts).
//
// The browser itself comes from the web-view library (webview/webviews.h) and is made when this widget is
// first shown or used, so that an editor window made at start-up and never opened maps no browser engine. Each
// browser made has the library start the next one's page, hidden, so that the next editor opened does not wait
// for a browser process to start.
// When the library cannot be loaded, the widget says so where the page would be and every save reports it.

#include "calendar/editorcommand.h"
#include "calendar/editordocument.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class WebSurface;

class HtmlEditorView : public QWidget {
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
    // Receives the shown document as saveDocument would store it, without writing it anywhere; nothing when
    // the page holds no document (or there is no browser). Later on the main thread, never when the view is
    // gone first.
    using Taken = std::function<void(const std::optional<QByteArray> &document)>;
    void takeDocument(Taken done);

    // Runs a script in the editing page; `done` receives its result later on the main thread (never when the
    // view is gone first), an invalid QVariant when there is no browser.
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done = {});
    QUrl url() const;
    void reload();
    // Whether the browser has been made (it is, once the widget was shown or used).
    bool hasBrowser() const { return m_surface != nullptr; }

    // Loads the web-view library and starts the next editor's page ahead, hidden (nothing when one is under
    // way): the first editor opened then takes it over instead of waiting for the browser engine to start.
    static void prepareFirstBrowser();

signals:
    // A command has been handed to the page.
    void commandSent(const EditorCommand &command);
    // A navigation of the page has finished.
    void loadFinished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The browser, made on the first call; null when the web-view library is not available.
    WebSurface *surface();

    WebSurface *m_surface = nullptr;
    bool m_tried = false;
};
