/*
 * Names a dialog's two closing buttons and puts them after a stretch, which pushes them to the
 * row's right end.
 */
#include "app/dialogbuttons.h"

#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *closingButtonRow(QPushButton *bitBtn1, QPushButton *bitBtn2) {
    bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(bitBtn1);
    row->addWidget(bitBtn2);
    return row;
}
