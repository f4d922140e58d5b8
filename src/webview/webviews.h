#pragma once
// Finds the web-view library and its factory the first time a window asks for one. The library lies in
// $MELVARO_PLUGIN_DIR, else <binary folder>/../lib/melvaro (the build puts it in build/lib/melvaro).

#include <QString>

class QWidget;
class WebViewFactory;

namespace WebViews {

// The factory, loading the library on the first call; null when it cannot be loaded (error() says why, and
// every later call answers the same without trying again).
WebViewFactory *factory();
QString error();

// Whether the library has been loaded into this process.
bool isLoaded();

// For the window side of a view, whose host widget has a layout: the notice "<what>: <why>" where the browser
// would be when the library cannot be loaded, and the made browser put into the layout with the host's focus.
void showUnavailable(QWidget *host, const QString &what);
void embed(QWidget *host, QWidget *browser);

} // namespace WebViews
