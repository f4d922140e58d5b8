#include "contacts/importdata.h"

TForm18 *Form18 = nullptr;

TForm18::TForm18(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("Form18")); }
