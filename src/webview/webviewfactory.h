#pragma once
// The seam between the program and its browser engine. The engine (Qt WebEngine, with Quick and Qml behind it)
// lives in a library of its own, loaded the first time a window needs a web view (webviews.h), so that a start
// that shows none maps no browser engine. This header is all the two sides share: plain interfaces, no engine
// types.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class QPrinter;
class QWidget;

// One browser widget made by the library. It is the widget itself: deleting the widget (or its parent) frees
// it, and no callback runs after that.
class WebSurface {
public:
    virtual ~WebSurface() = default;
    virtual QWidget *widget() = 0;

    virtual void load(const QUrl &url) = 0;
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
    // Runs a script in the page's main world; `done`, when given, receives its result on the main thread.
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done = {}) = 0;
    // Called when a navigation has finished, with whether it succeeded.
    std::function<void(bool ok)> onLoadFinished;
};

// What an editing surface may show: the editing page itself, and in its frame the edited document.
struct EditingRules {
    QString pagePath;     // the only page the main frame loads, and only when the program loads it
    QString documentPath; // the only document its frames load

    bool operator==(const EditingRules &) const = default;
};

// The surface of a received message (the preview and the message viewer): the page the program wrote into the
// scratch folder with the message's own files, page scripts off, nothing from outside. Scripts of runScript run
// in a world of their own, apart from the page's.
class MessageSurface : public WebSurface {
public:
    // Shows the page. The main frame goes to this page or to "about:blank" only, and only when the program asks;
    // the page's requests reach the page, these files and data: addresses, and nothing else.
    virtual void showPage(const QString &pagePath, const QStringList &files) = 0;
    virtual void showBlank() = 0;
    // Prints the shown page on the printer, which the caller keeps until `done` has run (on the main thread,
    // with whether the page was printed).
    virtual void printPage(QPrinter *printer, std::function<void(bool ok)> done) = 0;
    // A link the user clicked, when it is an http, https or mailto one; the page stays where it is. Every other
    // link and navigation is refused.
    std::function<void(const QUrl &url)> onLinkClicked;
};

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // The surface of the HTML editors: the editing page with its own script, every request that would leave
    // the machine refused, nothing kept on disk, no windows, no navigation but the rules', an editing-only
    // context menu.
    virtual WebSurface *createEditingSurface(QWidget *parent, const EditingRules &rules) = 0;
    // Starts the page of the next editing surface ahead of need, hidden: the editing page on a browser process
    // of its own, its frame refused any document. The next createEditingSurface with the same rules takes it
    // over and so skips the start of a browser process; until then it shows nothing and reads no file. One at
    // most: one prepared under other rules is freed; the last is freed when the application ends.
    virtual void prepareEditingSurface(const EditingRules &rules) = 0;
    // Whether a prepared page waits to be taken over, its editing page loaded.
    virtual bool hasPreparedEditingSurface() const = 0;
    // The surface of the mail preview and of the message viewer.
    virtual MessageSurface *createMessageSurface(QWidget *parent) = 0;
};

#define MelvaroWebViewFactory_iid "org.melvaro.WebViewFactory/4"
Q_DECLARE_INTERFACE(WebViewFactory, MelvaroWebViewFactory_iid)
