#include "calendar/randevu.h"

TForm11 *Form11 = nullptr;

TForm11::TForm11(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("Form11")); }
