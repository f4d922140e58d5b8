#include "mail/viewmail.h"

TForm15 *Form15 = nullptr;

TForm15::TForm15(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("Form15")); }
