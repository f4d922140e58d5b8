#include "calls/melvaro_main.h"

#include "app/addr.h"
#include "platform/singleinstance.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QWidget(parent), m_instanceServer(new InstanceServer(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Melvaro - call data"));
    connect(m_instanceServer, &InstanceServer::restoreRequested, this, &TForm1::showMainWindow);
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    if (!m_instanceServer->listen())
        qWarning("The restore request of a second start cannot be received");
}

void TForm1::showMainWindow()
{
    if (!Form2)
        return;
    Form2->showMaximized();
    Form2->raise();
    Form2->activateWindow();
}
