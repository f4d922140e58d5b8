#include "calendar/notify.h"

TForm13 *Form13 = nullptr;

TForm13::TForm13(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("Form13")); }
