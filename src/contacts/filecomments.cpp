#include "contacts/filecomments.h"

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("Form8")); }
