#pragma once
// The start-up windows a window test works with, made and freed in the program's order: the incoming-call
// window Form1, the main window Form2 with its creation run and, when asked, the contact editor's template
// Form3. Freeing also frees every contact editor and message editor still open.

#include <QList>

#include <functional>

class TForm1;
class TForm3;
class TForm12;

struct StartupWindows {
    bool contactEditor = false;
    // Runs Form1's creation (its local server and tray) after the main window's, as start-up does.
    bool callWindowCreation = false;
    // Set up Form1 before anything else uses it (test hooks such as the restart).
    std::function<void(TForm1 *)> configureCallWindow;
};

void createStartupWindows(const StartupWindows &windows = {});
void destroyStartupWindows();

// The contact editors opened for items (the start-up template not counted).
QList<TForm3 *> openContactEditors();

// The message editors open, shown or not.
QList<TForm12 *> openMessageEditors();
// The one message editor open, once its editing page has loaded (a warning when it did not within 30 s); null
// unless exactly one is open.
TForm12 *loadedMessageEditor();
