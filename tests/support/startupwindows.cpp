/*
 * Creates and frees the program's start-up windows through the global Form pointers in a fixed
 * order, and finds editor windows among the application's top-level widgets.
 * destroyStartupWindows() frees the open editors before the start-up windows and sets the globals
 * back to null, so a later createStartupWindows() starts clean.
 */
#include "startupwindows.h"

#include "eventwait.h"

#include "app/addr.h"
#include "calls/melvaro_main.h"
#include "contacts/epafi.h"
#include "calendar/editordocument.h"
#include "calendar/htmleditorview.h"
#include "mail/email.h"

#include <QApplication>

void createStartupWindows(const StartupWindows &windows)
{
    Form1 = new TForm1;
    // The hook runs before Form2 exists and before any creation step, so it can set up Form1
    // first.
    if (windows.configureCallWindow)
        windows.configureCallWindow(Form1);
    Form2 = new TForm2;
    Form2->FormCreate();
    // Form1's creation runs only after Form2's has finished.
    if (windows.callWindowCreation)
        Form1->FormCreate();
    if (windows.contactEditor) {
        Form3 = new TForm3;
        Form3->FormCreate();
    }
}

void destroyStartupWindows()
{
    qDeleteAll(openMessageEditors());
    for (TForm3 *editor : openContactEditors())
        delete editor;
    delete Form3;
    delete Form2;
    delete Form1;
    Form3 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
}

QList<TForm3 *> openContactEditors()
{
    QList<TForm3 *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TForm3 *>(w); f && f != Form3 && f->isVisible())
            out << f;
    return out;
}

QList<TForm12 *> openMessageEditors()
{
    QList<TForm12 *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<TForm12 *>(w))
            out << editor;
    return out;
}

TForm12 *loadedMessageEditor()
{
    const QList<TForm12 *> open = openMessageEditors();
    if (open.size() != 1)
        return nullptr;
    TForm12 *w = open.first();
    // Waits up to 30 s for page reading to end and the browser to show a local file. On timeout it
    // only warns and still returns the editor.
    if (!waitUntil([w] { return !EditorDocument::pageReading() && w->GeckoBrowser1->url().isLocalFile(); }, 30000))
        qWarning("the editing page did not load");
    return w;
}
