#include "calendar/openperiodic.h"

TForm10 *Form10 = nullptr;

TForm10::TForm10(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("Form10")); }
