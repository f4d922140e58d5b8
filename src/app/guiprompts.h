#pragma once
// Message boxes as the program's prompt handler, and the file, text and comments dialogs as its chooser.

namespace GuiPrompts {
void install();
}
