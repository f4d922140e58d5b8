#include "webview/editingview.h"

#include "webview/websafety.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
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

} // namespace

// The page stays on the editing page: the only navigations are our own load of the page and the page's
// frame loading the document. Reloads, history steps, links and anything the document might start are
// refused (a reload would also read a file that another window may have replaced meanwhile). A prepared page
// (no view yet) loads the editing page with its frame refused the document, which belongs to an open window.
class EditorPage : public QWebEnginePage {
public:
    // On a private profile of its own, which the page owns.
    EditorPage(const EditingRules &rules, QObject *parent)
        : QWebEnginePage(WebSafety::newPrivateProfile(true), parent), m_rules(rules) {
        profile()->setUrlRequestInterceptor(new LocalOnlyInterceptor(profile()));
        WebSafety::ownProfile(this, true);
    }

    const EditingRules &rules() const { return m_rules; }
    bool prepared() const { return m_prepared; }
    void setPrepared(bool prepared) { m_prepared = prepared; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame)
            return type == NavigationTypeTyped && sameLocalFile(url, m_rules.pagePath);
        return !m_prepared && sameLocalFile(url, m_rules.documentPath);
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
    bool m_prepared = false;
};

namespace {

// The prepared page loads the editing page under an address of its own, so that the end of that load, which may
// come after a view took the page over, is not taken for the end of the view's own.
const QString kPreparedQuery = QStringLiteral("prepared");

bool isPreparedLoad(const QUrl &url) {
    return url.query() == kPreparedQuery;
}

// The prepared page, and whether its editing page has loaded.
struct Prepared {
    QPointer<EditorPage> page;
    bool loaded = false;
};

Prepared &prepared() {
    static Prepared p;
    return p;
}

// Pages must go before the browser engine does, which it does after the application's post routines added
// later than its own.
void freePrepared() {
    delete prepared().page.data();
    prepared() = {};
}

// The page stays prepared (its frame refused the document) until the view that took it loads its own page.
EditorPage *takePrepared(const EditingRules &rules) {
    Prepared &p = prepared();
    if (!p.page || p.page->rules() != rules)
        return nullptr;
    EditorPage *page = p.page;
    p = {};
    return page;
}

} // namespace

void EditingView::prepare(const EditingRules &rules) {
    Prepared &p = prepared();
    if (p.page && p.page->rules() == rules)
        return;
    freePrepared();
    static const bool freedAtExit = [] {
        qAddPostRoutine(freePrepared);
        return true;
    }();
    (void)freedAtExit;
    auto *page = new EditorPage(rules, nullptr);
    page->setPrepared(true);
    p.page = page;
    p.loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page](bool ok) {
        if (prepared().page == page)
            prepared().loaded = ok;
    });
    QUrl url = QUrl::fromLocalFile(rules.pagePath);
    url.setQuery(kPreparedQuery);
    page->load(url);
}

bool EditingView::hasPrepared() {
    return prepared().page && prepared().loaded;
}

EditingView::EditingView(QWidget *parent, const EditingRules &rules) : QWebEngineView(parent) {
    // Nothing of an edited document is cached on disk. Script stays on for the editing page's own script; the
    // document's frame is sandboxed without scripts.
    m_page = takePrepared(rules);
    if (m_page)
        m_page->setParent(this);
    else
        m_page = new EditorPage(rules, this);
    setPage(m_page);
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || isPreparedLoad(info.url()))
            return;
        if (onLoadFinished)
            onLoadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    });
}

EditingView::~EditingView() = default;

void EditingView::load(const QUrl &url) {
    m_page->setPrepared(false);
    QWebEngineView::load(url);
}

void EditingView::reload() {
    m_page->setPrepared(false);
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
