#include "calls/callspage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

CallsPage::CallsPage(QWidget *parent)
    : QWidget(parent), DateEdit1(new QDateEdit(this)), DateEdit2(new QDateEdit(this)), DBGrid1(new QTableView(this))
{
    setObjectName(QStringLiteral("TabSheet_Calls"));
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    for (QDateEdit *e : {DateEdit1, DateEdit2})
        e->setCalendarPopup(true);
    auto *filter = new QHBoxLayout;
    filter->addWidget(DateEdit1);
    filter->addWidget(DateEdit2);
    filter->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(DBGrid1, 1);
}
