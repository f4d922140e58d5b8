/*
 * Gives the library's views a shared, locked-down engine set-up: newPrivateProfile makes an
 * in-memory profile, and ownProfile or usePage then puts that profile under the page and applies
 * the same attribute list from applySettings to the page's own settings. Scripts are the only
 * setting a caller chooses.
 */
#include "webview/websafety.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace WebSafety {

QWebEngineProfile *newPrivateProfile(bool scripts) {
    // The default constructor gives an off-the-record profile with no parent; the caller owns it
    // until ownProfile makes it the page's child.
    auto *profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    applySettings(profile->settings(), scripts);
    return profile;
}

void ownProfile(QWebEnginePage *page, bool scripts) {
    page->profile()->setParent(page);
    // The page's settings are set too, not only the profile's, since a page's own settings take
    // precedence over its profile's.
    applySettings(page->settings(), scripts);
}

void usePage(QWebEngineView *view, QWebEnginePage *page, bool scripts) {
    ownProfile(page, scripts);
    view->setPage(page);
}

void applySettings(QWebEngineSettings *s, bool scripts) {
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Local pages may still load other local files; which ones actually load is left to each
    // profile's request interceptor.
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
    // Addresses with a scheme the engine does not know are dropped, not handed to the desktop.
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

} // namespace WebSafety
