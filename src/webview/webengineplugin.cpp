// The entry point of the web-view library: the factory that the program finds with QPluginLoader.
#include "webview/editingview.h"
#include "webview/messagepageview.h"
#include "webview/webviewfactory.h"

#include <QObject>

namespace QtWebEngineCore {
// Qt WebEngine's own set-up for a program that loads the engine after its application object exists: the
// OpenGL context that the engine's views share, made now instead of at every start of the program.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

class WebEngineViews : public QObject, public WebViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MelvaroWebViewFactory_iid)
    Q_INTERFACES(WebViewFactory)
public:
    // Before the engine makes its first class.
    WebEngineViews() {
        QtWebEngineCore::initialize();
        MessagePageView::registerSchemes();
    }
    WebSurface *createEditingSurface(QWidget *parent, const EditingRules &rules) override {
        return new EditingView(parent, rules);
    }
    void prepareEditingSurface(const EditingRules &rules) override { EditingView::prepare(rules); }
    bool hasPreparedEditingSurface() const override { return EditingView::hasPrepared(); }
    MessageSurface *createMessageSurface(QWidget *parent) override { return new MessagePageView(parent); }
};

#include "webengineplugin.moc"
