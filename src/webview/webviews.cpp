#include "webview/webviews.h"

#include "webview/webviewfactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPluginLoader>

namespace WebViews {
namespace {

struct State {
    bool tried = false;
    WebViewFactory *factory = nullptr;
    QString error;
};

State &state() {
    static State s;
    return s;
}

QString libraryPath() {
    QString folder = qEnvironmentVariable("MELVARO_PLUGIN_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/melvaro");
    return QDir(folder).absoluteFilePath(QStringLiteral("libmelvaro_webview.so"));
}

// Loaded after the application object exists, the engine warns that it should have been set up before: it
// is set up on its first use on purpose (webengineplugin.cpp), so those two lines would only mislead.
QtMessageHandler handlerBeforeLoad = nullptr;

void withoutLateSetUpWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg &&
        (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")) ||
         message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set before"))))
        return;
    handlerBeforeLoad(type, context, message);
}

} // namespace

WebViewFactory *factory() {
    State &s = state();
    if (s.tried)
        return s.factory;
    s.tried = true;
    // Loaded once and kept until the process ends: its views may live as long as the windows that hold them.
    const QString path = libraryPath();
    auto *loader = new QPluginLoader(path, QCoreApplication::instance());
    handlerBeforeLoad = qInstallMessageHandler(withoutLateSetUpWarnings);
    QObject *instance = loader->instance();
    qInstallMessageHandler(handlerBeforeLoad);
    s.factory = qobject_cast<WebViewFactory *>(instance);
    if (!s.factory) {
        s.error = path + QStringLiteral(": ") +
                  (instance ? QStringLiteral("not the web-view library") : loader->errorString());
        qWarning("Web views are not available: %s", qPrintable(s.error));
    }
    return s.factory;
}

QString error() {
    return state().error;
}

bool isLoaded() {
    return state().factory != nullptr;
}

void showUnavailable(QWidget *host, const QString &what) {
    auto *notice = new QLabel(what + QStringLiteral(": ") + error(), host);
    notice->setObjectName(QStringLiteral("webViewUnavailable"));
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    host->layout()->addWidget(notice);
}

void embed(QWidget *host, QWidget *browser) {
    host->layout()->addWidget(browser);
    host->setFocusProxy(browser);
}

} // namespace WebViews
