#include "app/startupforms.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <unordered_map>

namespace FirstUse {
namespace {

std::unordered_map<const void *, std::function<void()>> &makers()
{
    static std::unordered_map<const void *, std::function<void()>> left;
    return left;
}

} // namespace

void leave(const void *global, std::function<void()> make) { makers()[global] = std::move(make); }

void make(const void *global)
{
    const auto it = makers().find(global);
    if (it == makers().end())
        return;
    // Taken out first: the window's creation may ask for itself again.
    const std::function<void()> made = std::move(it->second);
    makers().erase(it);
    made();
}

void forgetAll() { makers().clear(); }

} // namespace FirstUse

void StartupForms::freeAll()
{
    // A window going may not bring another one into being.
    FirstUse::forgetAll();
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
