// The main window's language: the language menu and the switch that re-applies every window's texts.
#include "app/addr.h"

void TForm2::MenuItem53Click() {}
void TForm2::MenuItem54Click() {}
void TForm2::MenuItem55Click() {}
void TForm2::perevod() {}
void TForm2::applyTranslation() {}
