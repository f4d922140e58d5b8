#pragma once
// The browser of the HTML editors, inside the web-view library: a QWebEngineView on a profile of its own that
// follows the editing rules (webviewfactory.h).

#include "webview/webviewfactory.h"

#include <QWebEngineView>

class EditorPage;

class EditingView : public QWebEngineView, public WebSurface {
    Q_OBJECT
public:
    // On the prepared page when there is one under the same rules (loaded or not), else on a new page.
    EditingView(QWidget *parent, const EditingRules &rules);
    ~EditingView() override;

    // Makes the prepared page (WebViewFactory::prepareEditingSurface), unless there is one under these rules.
    static void prepare(const EditingRules &rules);
    static bool hasPrepared();

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override;
    void reload() override;
    QUrl url() const override;
    void runScript(const QString &script, std::function<void(const QVariant &)> done = {}) override;

protected:
    // Editing entries only: no reload, history or page-source entries on an editing surface.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    EditorPage *m_page = nullptr;
};
