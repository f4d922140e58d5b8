#pragma once
// The browser of a received message, inside the web-view library: a QWebEngineView on an off-the-record profile
// of its own whose page runs no scripts of its own, opens no windows and loads only the page it was given with
// that message's files (webviewfactory.h, MessageSurface).

#include "webview/webviewfactory.h"

#include <QWebEngineView>

class MessagePage;
class QWebEngineProfile;

class MessagePageView : public QWebEngineView, public MessageSurface {
    Q_OBJECT
public:
    explicit MessagePageView(QWidget *parent);
    ~MessagePageView() override;
    // The schemes the message pages handle themselves; called once, before the engine is used.
    static void registerSchemes();

    QWidget *widget() override { return this; }
    void showPage(const QString &pagePath, const QStringList &files) override;
    void showBlank() override;
    // A local file is shown as showPage with no further files; any other address as "about:blank".
    void load(const QUrl &url) override;
    // Loads the page again from its file (the only navigation a page may make besides ours is none).
    void reload() override;
    QUrl url() const override;
    void runScript(const QString &script, std::function<void(const QVariant &)> done = {}) override;
    void printPage(QPrinter *printer, std::function<void(bool ok)> done) override;

private:
    QWebEngineProfile *m_profile = nullptr;
    MessagePage *m_page = nullptr;
    std::function<void(bool ok)> m_printed; // the print under way
};
