#include "app/startupforms.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

void StartupForms::freeAll()
{
    // Item windows free themselves when closed; those still open are freed as their close would.
    QList<QPointer<QWidget>> itemWindows;
    if (!m_free.empty())
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->testAttribute(Qt::WA_DeleteOnClose))
                itemWindows << w;
    for (const QPointer<QWidget> &w : itemWindows)
        delete w.data();
    while (!m_free.empty()) {
        const std::function<void()> free = std::move(m_free.back());
        m_free.pop_back();
        free();
    }
}
