// The entry point of the web-view library: the factory that the program finds with QPluginLoader.
#include "webview/editingview.h"
#include "webview/messagepageview.h"
#include "webview/webviewfactory.h"

#include <QObject>

class WebEngineViews : public QObject, public WebViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MelvaroWebViewFactory_iid)
    Q_INTERFACES(WebViewFactory)
public:
    // Before the engine makes its first class.
    WebEngineViews() { MessagePageView::registerSchemes(); }
    WebSurface *createEditingSurface(QWidget *parent, const EditingRules &rules) override {
        return new EditingView(parent, rules);
    }
    void prepareEditingSurface(const EditingRules &rules) override { EditingView::prepare(rules); }
    bool hasPreparedEditingSurface() const override { return EditingView::hasPrepared(); }
    MessageSurface *createMessageSurface(QWidget *parent) override { return new MessagePageView(parent); }
};

#include "webengineplugin.moc"
