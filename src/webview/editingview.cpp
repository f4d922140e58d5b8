#include "webview/editingview.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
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

void applySafeSettings(QWebEngineSettings *s) {
    // Script stays on for the editing page's own script; the document's frame is sandboxed without scripts.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

} // namespace

EditingView::EditingView(QWidget *parent, const EditingRules &rules) : QWebEngineView(parent) {
    // A profile of its own, kept in memory only: nothing of an edited document is cached on disk. It is a
    // child of the page so that it outlives the page, as the engine requires.
    m_profile = new QWebEngineProfile();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(m_profile));
    applySafeSettings(m_profile->settings());
    m_page = new EditorPage(m_profile, rules, this);
    m_profile->setParent(m_page);
    applySafeSettings(m_page->settings());
    setPage(m_page);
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
