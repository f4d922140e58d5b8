#pragma once
// Message boxes as the program's prompt handler.

namespace GuiPrompts {
void install();
}
