#include "calls/callsoptions.h"

TForm19 *Form19 = nullptr;

TForm19::TForm19(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("Form19")); }
