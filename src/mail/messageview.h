#pragma once
// The browser of a received message in a window (the e-mail page's preview, the message viewer): shows a page of
// the scratch folder with that message's files, or an empty page. Its page runs no scripts of its own and loads
// nothing from outside; a clicked web or mail link (also one asking for a window of its own) goes to the desktop's
// handler (Shell::open) and the page stays.
//
// The browser comes from the web-view library (webview/webviews.h) and is made when the widget shows a message for
// the first time: what was asked for before it was shown is shown then, so a window made at start-up and never
// shown, or showing no message, maps no browser engine. Without the library the widget says so where the page
// would be.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class MessageSurface;
class QPrinter;

class MessageView : public QWidget {
    Q_OBJECT
public:
    explicit MessageView(QWidget *parent = nullptr);
    ~MessageView() override;

    // Shows the page; it may load these files besides itself.
    void showPage(const QString &pagePath, const QStringList &files);
    // Shows "about:blank".
    void showBlank();
    // The page asked for last: a file path, "about:blank", or empty before the first request.
    QString shownPage() const { return m_page; }

    // Runs a script beside the page (in a world of its own, not the page's); `done` receives the result later on
    // the main thread (never when the view is gone first), an invalid QVariant when there is no browser.
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done = {});
    // Prints the shown page as a command does: the print dialog comes preset with the document's title and A4
    // paper, then the page goes to the chosen printer; failures are ignored. Nothing without a shown page.
    void print(const QString &title);
    // Prints the shown page on a printer the caller keeps until `done` has run; done(false) without a browser.
    void printTo(QPrinter *printer, std::function<void(bool ok)> done);
    // The print dialog, replaceable (tests print to a file): false when the user cancelled.
    static std::function<bool(QPrinter *printer)> askPrinter;
    QUrl url() const;
    bool hasBrowser() const { return m_surface != nullptr; }

signals:
    // A navigation of the browser has finished.
    void loadFinished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    MessageSurface *surface();
    void apply();

    MessageSurface *m_surface = nullptr;
    bool m_tried = false;
    QString m_page;
    QStringList m_files;
};
