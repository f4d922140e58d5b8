/*
 * Places a browser surface from the web-view factory inside this widget and makes it only when it
 * is first needed. surface() makes the browser at most once and remembers that it tried; each
 * public call goes through it. When no factory is available, those calls do nothing, return empty
 * results or report failure. Script results come back through callbacks that hold a QPointer to
 * the view, so a view deleted in the meantime gets no callback.
 */
#include "calendar/htmleditorview.h"

#include "webview/webviewfactory.h"
#include "webview/webviews.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

HtmlEditorView::HtmlEditorView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GeckoBrowser1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
}

HtmlEditorView::~HtmlEditorView() = default;

namespace {

// Preparing a surface and creating one both use these rules, so a surface made ahead of time
// matches the one later asked for.
EditingRules editingRules() {
    return {EditorDocument::editorPagePath(), EditorDocument::documentPath()};
}

} // namespace

void HtmlEditorView::prepareFirstBrowser() {
    if (WebViewFactory *factory = WebViews::factory())
        factory->prepareEditingSurface(editingRules());
}

WebSurface *HtmlEditorView::surface() {
    if (m_tried)
        return m_surface;
    // The attempt is marked before anything can fail, so a missing library shows its message once
    // and is not loaded again on later calls.
    m_tried = true;
    WebViewFactory *factory = WebViews::factory();
    if (!factory) {
        WebViews::showUnavailable(this, QStringLiteral("The HTML editor is not available"));
        return nullptr;
    }
    const EditingRules rules = editingRules();
    m_surface = factory->createEditingSurface(this, rules);
    // The next editor's page starts now, behind this one's first load (which its window asks for at once).
    QTimer::singleShot(0, this, [factory, rules] { factory->prepareEditingSurface(rules); });
    WebViews::embed(this, m_surface->widget());
    const QPointer<HtmlEditorView> self(this);
    // The callback may outlive the view; the QPointer turns a late load result into nothing.
    m_surface->onLoadFinished = [self](bool ok) {
        if (self)
            emit self->loadFinished(ok);
    };
    return m_surface;
}

void HtmlEditorView::showEvent(QShowEvent *event) {
    surface();
    QWidget::showEvent(event);
}

void HtmlEditorView::loadEditorPage() {
    if (WebSurface *s = surface())
        s->load(QUrl::fromLocalFile(EditorDocument::editorPagePath()));
}

void HtmlEditorView::sendCommand(const EditorCommand &command) {
    if (WebSurface *s = surface())
        s->runScript(command.script());
    // commandSent is emitted even when there is no browser and nothing ran.
    emit commandSent(command);
}

void HtmlEditorView::runJavaScript(const QString &script, std::function<void(const QVariant &)> done) {
    WebSurface *s = surface();
    if (!s) {
        if (done)
            done(QVariant());
        return;
    }
    const QPointer<HtmlEditorView> self(this);
    // done is moved into the lambda, and the guard skips it when the view has been deleted before
    // the result arrives.
    s->runScript(script, [self, done = std::move(done)](const QVariant &result) {
        if (self && done)
            done(result);
    });
}

QUrl HtmlEditorView::url() const {
    return m_surface ? m_surface->url() : QUrl();
}

void HtmlEditorView::reload() {
    if (WebSurface *s = surface())
        s->reload();
}

void HtmlEditorView::takeDocument(Taken done) {
    if (!surface()) {
        done(std::nullopt);
        return;
    }
    runJavaScript(QStringLiteral("documentHtml()"), [done = std::move(done)](const QVariant &result) {
        // Any result that is not a string, including the invalid QVariant of a failed script,
        // counts as "no document".
        if (result.typeId() != QMetaType::QString)
            done(std::nullopt);
        else
            done(EditorDocument::withoutScriptLines(result.toString().toUtf8()));
    });
}

void HtmlEditorView::saveDocument(SaveDone done, const QString &path) {
    if (!surface()) {
        if (done)
            done(false, {}, WebViews::error());
        return;
    }
    // The document is taken even when `done` is empty, but storing happens only inside this
    // callback, after the null check.
    takeDocument([done = std::move(done), path](const std::optional<QByteArray> &document) {
        if (!done)
            return;
        if (!document) {
            done(false, {}, QStringLiteral("The editing page holds no document to save."));
            return;
        }
        QString error;
        // storeTaken writes the bytes and fills `error` when it fails; on success its value is
        // what was written, and that goes back to the caller.
        const auto stored = EditorDocument::storeTaken(*document, &error, path);
        if (stored)
            done(true, *stored, {});
        else
            done(false, {}, error);
    });
}
