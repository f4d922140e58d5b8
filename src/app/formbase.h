#pragma once
// What every window of the program shares: the creation handler that start-up runs under a guard, and
// the operation that applies the current language's texts to the window.

#include <QString>

#include <exception>
#include <functional>

class FormBase {
public:
    virtual ~FormBase() = default;
    // Runs once, right after construction. A failure throws; the guard reports it and start-up goes on.
    virtual void FormCreate() {}
    // Applies the texts of the string table to this window's captions, hints and titles.
    virtual void applyTranslation() {}
};

// Constructs a window, runs its creation handler and reports a failure of the handler in a message box:
// the rest of that handler is skipped, the window still exists and start-up goes on with the next one.
template <class Form> Form *createForm(Form *&global)
{
    global = new Form();
    runCreationHandler(*global);
    return global;
}

void reportCreationFailure(const QString &what);
// The start-up windows that the start leaves to their first use. Start-up hands in how each is made
// (StartupForms::createOnFirstUse); the window is made, creation handler and all, when it is first asked for.
namespace FirstUse {
void leave(const void *global, std::function<void()> make);
void make(const void *global);
// At the end of the run nothing is made any more.
void forgetAll();
} // namespace FirstUse

// The start-up window in its global, made now when the start left it to its first use; null when there is
// none (a test that makes only the windows it needs).
template <class Form> Form *startupWindow(Form *&global) {
    if (!global)
        FirstUse::make(&global);
    return global;
}


template <class Form> void runCreationHandler(Form &form)
{
    try {
        form.FormCreate();
    } catch (const std::exception &e) {
        reportCreationFailure(QString::fromUtf8(e.what()));
    }
}
