#include "webview/messagepageview.h"

#include "webview/websafety.h"

#include <QDir>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

Q_LOGGING_CATEGORY(lcMessagePage, "melvaro.message.page", QtWarningMsg)

namespace {

const QUrl blank(QStringLiteral("about:blank"));
const QByteArray mailtoScheme("mailto");

QString localPath(const QUrl &url) {
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

// The files a shown message may load. Requests are checked on the engine's IO thread, so the set is guarded.
class AllowedFiles {
public:
    void set(const QStringList &paths) {
        QSet<QString> clean;
        for (const QString &p : paths)
            clean.insert(QDir::cleanPath(p));
        QMutexLocker lock(&m_lock);
        m_paths = std::move(clean);
    }
    bool contains(const QString &path) const {
        QMutexLocker lock(&m_lock);
        return m_paths.contains(path);
    }

private:
    mutable QMutex m_lock;
    QSet<QString> m_paths;
};

// Lets through data: addresses and the message's own files; every other request (the network, other local
// files) is refused, so a received page can neither tell its sender that it was opened nor read the disk.
class MessageFilesInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    MessageFilesInterceptor(const AllowedFiles &allowed, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_allowed(allowed) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        const QUrl url = info.requestUrl();
        const bool allowed = url.scheme() == QLatin1String("data") ||
                             (url.isLocalFile() && m_allowed.contains(localPath(url)));
        if (!allowed) {
            qCDebug(lcMessagePage) << "refused" << url;
            info.block(true);
        }
    }

private:
    const AllowedFiles &m_allowed;
};

// mailto: is no address the engine loads itself; it would hand it to the desktop, unasked and past the checks
// below. A scheme of the profile's own makes it a navigation like any other, which the page refuses; should a
// request reach this handler, it is refused too.
class RefusedScheme : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// A clicked web or mail link goes to the surface's handler; every other address is dropped.
void handOn(MessageSurface *surface, const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) &&
        surface->onLinkClicked)
        surface->onLinkClicked(url);
}

// The page of a new window a link asked for: it shows nothing, hands its first navigation on as a click and goes.
class LinkCatcher : public QWebEnginePage {
public:
    LinkCatcher(QWebEngineProfile *profile, MessageSurface *surface, QObject *parent)
        : QWebEnginePage(profile, parent), m_surface(surface) {
        WebSafety::applySettings(settings(), false);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && type == NavigationTypeLinkClicked)
            handOn(m_surface, url);
        deleteLater();
        return false;
    }

private:
    MessageSurface *m_surface;
};

} // namespace

// The main frame shows what the program loads (the page, or about:blank) and nothing else; a clicked web or mail
// link goes to the handler and the page stays; frames load nothing.
class MessagePage : public QWebEnginePage {
public:
    MessagePage(QWebEngineProfile *profile, MessageSurface *surface, QObject *parent)
        : QWebEnginePage(profile, parent), m_surface(surface) {}

    void expect(const QUrl &url) { m_expected = url; }
    AllowedFiles allowed;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && type == NavigationTypeLinkClicked) {
            handOn(m_surface, url);
            return false;
        }
        if (!isMainFrame || type != NavigationTypeTyped)
            return false;
        return url == blank || (url.isLocalFile() && localPath(url) == localPath(m_expected));
    }
    // A link that asks for a window of its own (target="_blank"); the page runs no scripts, so only a click does.
    QWebEnginePage *createWindow(WebWindowType) override { return new LinkCatcher(profile(), m_surface, this); }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &source) override {
        qCDebug(lcMessagePage).noquote() << source << line << message;
    }

private:
    MessageSurface *m_surface;
    QUrl m_expected;
};

MessagePageView::MessagePageView(QWidget *parent) : QWebEngineView(parent) {
    // Nothing of a received message is kept on disk by the engine, and the page's own scripts do not run.
    m_profile = WebSafety::newPrivateProfile(false);
    m_page = new MessagePage(m_profile, this, this);
    m_profile->setUrlRequestInterceptor(new MessageFilesInterceptor(m_page->allowed, m_profile));
    m_profile->installUrlSchemeHandler(mailtoScheme, new RefusedScheme(m_profile));
    WebSafety::usePage(this, m_page, false);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (onLoadFinished)
            onLoadFinished(ok);
    });
}

MessagePageView::~MessagePageView() = default;

void MessagePageView::registerSchemes() {
    if (QWebEngineUrlScheme::schemeByName(mailtoScheme).name().isEmpty())
        QWebEngineUrlScheme::registerScheme(QWebEngineUrlScheme(mailtoScheme));
}

void MessagePageView::showPage(const QString &pagePath, const QStringList &files) {
    QStringList allowed = files;
    allowed << pagePath;
    m_page->allowed.set(allowed);
    const QUrl url = QUrl::fromLocalFile(pagePath);
    m_page->expect(url);
    QWebEngineView::load(url);
}

void MessagePageView::showBlank() {
    m_page->allowed.set({});
    m_page->expect(blank);
    QWebEngineView::load(blank);
}

void MessagePageView::load(const QUrl &url) {
    if (url.isLocalFile())
        showPage(url.toLocalFile(), {});
    else
        showBlank();
}

void MessagePageView::reload() {
    QWebEngineView::load(QWebEngineView::url());
}

QUrl MessagePageView::url() const {
    return QWebEngineView::url();
}

void MessagePageView::runScript(const QString &script, std::function<void(const QVariant &)> done) {
    if (done)
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(done));
    else
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void MessagePageView::printPage(QPrinter *printer, std::function<void(bool ok)> done) {
    if (m_printed) {
        // One print at a time: the engine refuses a second one while the first runs.
        if (done)
            done(false);
        return;
    }
    m_printed = done ? std::move(done) : [](bool) {};
    connect(
        this, &QWebEngineView::printFinished, this,
        [this](bool ok) {
            const auto finished = std::move(m_printed);
            m_printed = nullptr;
            finished(ok);
        },
        Qt::SingleShotConnection);
    print(printer);
}
