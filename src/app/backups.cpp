#include "app/backups.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("Form6")); }
