#pragma once
// What every surface of the web-view library shares: the settings that keep a page from reaching out of its view.

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineSettings;
class QWebEngineView;

namespace WebSafety {

// A profile of a view's own, off the record and in memory only: nothing a page shows is kept on disk by the
// engine; no spell checking. Settings as applySettings gives them.
QWebEngineProfile *newPrivateProfile(bool scripts);
// The profile of the page (made on such a profile) becomes the page's child, so that it outlives the page as the
// engine requires; the page's own settings as applySettings gives them.
void ownProfile(QWebEnginePage *page, bool scripts);
// ownProfile, and the page shown in the view.
void usePage(QWebEngineView *view, QWebEnginePage *page, bool scripts);

// Everything a shown page could use to reach beyond its view is off: windows, clipboard, remote access from
// local content, storage, plugins, PDF, WebGL, icons, DNS prefetch, hyperlink auditing, screen capture,
// insecure content, navigation on drop, error pages. Scripts as `scripts` says.
void applySettings(QWebEngineSettings *settings, bool scripts);

} // namespace WebSafety
