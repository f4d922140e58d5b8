/*
 * Holds the browser of a received message behind a plain widget and creates it only when needed.
 * showPage and showBlank record the request in m_page and m_files and call apply, which makes the
 * surface through surface() only once the widget is visible and the page is not blank; showEvent
 * replays the last request when the widget is shown before a surface exists. surface() asks the
 * factory once, remembering the attempt in m_tried, so a missing library shows its notice once and
 * later calls get null. Callbacks handed to the surface hold a QPointer, so results that arrive
 * after the widget is gone are dropped.
 */
#include "mail/messageview.h"

#include "platform/shell.h"
#include "webview/webviewfactory.h"
#include "webview/webviews.h"

#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString blankPage = QStringLiteral("about:blank");
}

// The default dialog runs modally on the given printer; any result other than Accepted counts as
// cancelled.
std::function<bool(QPrinter *)> MessageView::askPrinter = [](QPrinter *printer) {
    QPrintDialog dialog(printer);
    return dialog.exec() == QDialog::Accepted;
};

MessageView::MessageView(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
}

MessageView::~MessageView() = default;

MessageSurface *MessageView::surface() {
    if (m_tried)
        return m_surface;
    // Set before the factory is asked, so a failed attempt is never repeated and the
    // unavailability notice appears only once.
    m_tried = true;
    WebViewFactory *factory = WebViews::factory();
    if (!factory) {
        WebViews::showUnavailable(this, QStringLiteral("Messages can't be shown"));
        return nullptr;
    }
    m_surface = factory->createMessageSurface(this);
    WebViews::embed(this, m_surface->widget());
    // The surface may report after this widget is destroyed; the guarded pointer turns such a
    // report into a no-op.
    const QPointer<MessageView> self(this);
    m_surface->onLoadFinished = [self](bool ok) {
        if (self)
            emit self->loadFinished(ok);
    };
    m_surface->onLinkClicked = [](const QUrl &url) { Shell::open(url); };
    return m_surface;
}

void MessageView::apply() {
    // An empty page needs no browser: the widget is empty until there is a message to show.
    const bool blank = m_page.isEmpty() || m_page == blankPage;
    // Without a surface, a blank request or a hidden widget only stores the request: showPage on a
    // window that was never shown keeps the path, and showEvent applies it later.
    if (!m_surface && (blank || !isVisible()))
        return;
    MessageSurface *s = surface();
    if (!s)
        return;
    if (blank)
        s->showBlank();
    else
        s->showPage(m_page, m_files);
}

void MessageView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only needed until a surface exists; after that, apply makes each request reach the surface
    // at once, visible or not.
    if (!m_surface)
        apply();
}

void MessageView::showPage(const QString &pagePath, const QStringList &files) {
    m_page = pagePath;
    m_files = files;
    apply();
}

void MessageView::showBlank() {
    m_page = blankPage;
    m_files.clear();
    apply();
}

void MessageView::runJavaScript(const QString &script, std::function<void(const QVariant &)> done) {
    // Without a browser the callback still runs, synchronously, with an invalid QVariant.
    if (!m_surface) {
        if (done)
            done(QVariant());
        return;
    }
    const QPointer<MessageView> self(this);
    m_surface->runScript(script, [self, done = std::move(done)](const QVariant &result) {
        if (self && done)
            done(result);
    });
}

QUrl MessageView::url() const {
    return m_surface ? m_surface->url() : QUrl();
}

void MessageView::printTo(QPrinter *printer, std::function<void(bool ok)> done) {
    // The same blank test as apply; done(false) is called synchronously here.
    if (!m_surface || m_page.isEmpty() || m_page == blankPage) {
        if (done)
            done(false);
        return;
    }
    const QPointer<MessageView> self(this);
    m_surface->printPage(printer, [self, done = std::move(done)](bool ok) {
        if (self && done)
            done(ok);
    });
}

void MessageView::print(const QString &title) {
    if (!m_surface || m_page.isEmpty() || m_page == blankPage)
        return;
    // The printer lives until the engine has finished with it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(title);
    // A4 given in millimetres (210 × 297).
    printer->setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    if (!askPrinter(printer.get()))
        return;
    // The lambda captures the shared pointer, so the printer stays alive until the surface calls
    // back; the result is ignored.
    printTo(printer.get(), [printer](bool) {});
}
