#include "webview/editingview.h"

#include "webview/websafety.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>

Q_LOGGING_CATEGORY(lcEditorPage, "melvaro.editor.page", QtWarningMsg)

namespace {

bool sameLocalFile(const QUrl &url, const QString &path) {
    return url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == QDir::cleanPath(path);
}

// Refuses every request that would leave the machine: a document from outside loads no remote pictures,
// style sheets or frames (nothing tells its sender that it was opened).
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data") && scheme != QLatin1String("blob"))
            info.block(true);
    }
};

// The page stays on the editing page: the only navigations are our own load of the page and the page's
// frame loading the document. Reloads, history steps, links and anything the document might start are
// refused (a reload would also read a file that another window may have replaced meanwhile).
class EditorPage : public QWebEnginePage {
public:
    EditorPage(QWebEngineProfile *profile, const EditingRules &rules, QObject *parent)
        : QWebEnginePage(profile, parent), m_rules(rules) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame)
            return type == NavigationTypeTyped && sameLocalFile(url, m_rules.pagePath);
        return sameLocalFile(url, m_rules.documentPath);
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    // Every document carries the script line, which its script-free frame refuses to run: that refusal and
    // whatever else the console says is of interest only when debugging the page.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &source) override {
        qCDebug(lcEditorPage).noquote() << source << line << message;
    }

private:
    EditingRules m_rules;
};

} // namespace

EditingView::EditingView(QWidget *parent, const EditingRules &rules) : QWebEngineView(parent) {
    // Nothing of an edited document is cached on disk. Script stays on for the editing page's own script; the
    // document's frame is sandboxed without scripts.
    m_profile = WebSafety::newPrivateProfile(true);
    m_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(m_profile));
    m_page = new EditorPage(m_profile, rules, this);
    WebSafety::usePage(this, m_page, true);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (onLoadFinished)
            onLoadFinished(ok);
    });
}

EditingView::~EditingView() = default;

void EditingView::load(const QUrl &url) {
    QWebEngineView::load(url);
}

void EditingView::reload() {
    QWebEngineView::reload();
}

QUrl EditingView::url() const {
    return QWebEngineView::url();
}

void EditingView::runScript(const QString &script, std::function<void(const QVariant &)> done) {
    if (done)
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, std::move(done));
    else
        m_page->runJavaScript(script, QWebEngineScript::MainWorld);
}

void EditingView::contextMenuEvent(QContextMenuEvent *event) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QWebEnginePage::WebAction action :
         {QWebEnginePage::Undo, QWebEnginePage::Redo, QWebEnginePage::NoWebAction, QWebEnginePage::Cut,
          QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::NoWebAction, QWebEnginePage::SelectAll}) {
        if (action == QWebEnginePage::NoWebAction)
            menu->addSeparator();
        else
            menu->addAction(m_page->action(action));
    }
    menu->popup(event->globalPos());
}
