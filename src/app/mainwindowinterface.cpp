/*
 * Keeps one published main window: construction publishes it, and destruction withdraws it only
 * while it is still the published one.
 */
#include "app/mainwindowinterface.h"

namespace {
MainWindowInterface *published = nullptr;
}

MainWindowInterface::MainWindowInterface() {
    published = this;
}

MainWindowInterface::~MainWindowInterface() {
    if (published == this)
        published = nullptr;
}

MainWindowInterface *mainWindow() {
    return published;
}
