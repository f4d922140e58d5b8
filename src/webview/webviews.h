#pragma once
// Finds the web-view library and its factory the first time a window asks for one. The library lies in
// $MELVARO_PLUGIN_DIR, else <binary folder>/../lib/melvaro (the build puts it in build/lib/melvaro).

#include <QString>

class WebViewFactory;

namespace WebViews {

// The factory, loading the library on the first call; null when it cannot be loaded (error() says why, and
// every later call answers the same without trying again).
WebViewFactory *factory();
QString error();

// Whether the library has been loaded into this process.
bool isLoaded();

} // namespace WebViews
