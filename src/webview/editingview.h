#pragma once
// The browser of the HTML editors, inside the web-view library: a QWebEngineView on a profile of its own that
// follows the editing rules (webviewfactory.h).

#include "webview/webviewfactory.h"

#include <QWebEngineView>

class QWebEngineProfile;
class QWebEnginePage;

class EditingView : public QWebEngineView, public WebSurface {
    Q_OBJECT
public:
    EditingView(QWidget *parent, const EditingRules &rules);
    ~EditingView() override;

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override;
    void reload() override;
    QUrl url() const override;
    void runScript(const QString &script, std::function<void(const QVariant &)> done = {}) override;

protected:
    // Editing entries only: no reload, history or page-source entries on an editing surface.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
};
