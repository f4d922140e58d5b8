#include "contacts/contactspage.h"

#include <QGroupBox>
#include <QVBoxLayout>

ContactsPage::ContactsPage(QWidget *parent)
    : QWidget(parent), dbGrid2(new QTableView(this)), SpkRollPanel3(new QGroupBox(this)),
      PageControl2(new QTabWidget(this))
{
    setObjectName(QStringLiteral("TabSheet_Contacts"));
    dbGrid2->setObjectName(QStringLiteral("dbGrid2"));
    SpkRollPanel3->setObjectName(QStringLiteral("SpkRollPanel3"));
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SpkRollPanel3);
    layout->addWidget(dbGrid2, 1);
    layout->addWidget(PageControl2);
}
