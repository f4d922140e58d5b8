#pragma once
// The windows that start-up creates, at once or on their first use, owned for the whole run and freed in the
// reverse order of their creation, before the application object goes. The windows opened for items (a contact editor,
// ...) and still open at the end go first: they use the start-up windows.

#include "app/formbase.h"

#include <functional>
#include <utility>
#include <vector>

class StartupForms {
public:
    StartupForms() = default;
    ~StartupForms() { freeAll(); }
    StartupForms(const StartupForms &) = delete;
    StartupForms &operator=(const StartupForms &) = delete;

    // Creates the window into its global (running its creation handler under the guard) and takes it over.
    // The global is cleared before the window is freed, so nothing reaches a window being destroyed.
    template <class Form> Form *create(Form *&global)
    {
        createForm(global);
        m_free.push_back([&global] { delete std::exchange(global, nullptr); });
        return global;
    }

    // Leaves the window to its first use (startupWindow() in formbase.h), when create() makes it.
    template <class Form> void createOnFirstUse(Form *&global) {
        FirstUse::leave(&global, [this, &global] { create(global); });
    }

    void freeAll();

private:
    std::vector<std::function<void()>> m_free;
};
