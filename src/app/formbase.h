#pragma once
// What every window of the program shares: the creation handler that start-up runs under a guard, and
// the operation that applies the current language's texts to the window.

#include <QString>

#include <exception>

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

template <class Form> void runCreationHandler(Form &form)
{
    try {
        form.FormCreate();
    } catch (const std::exception &e) {
        reportCreationFailure(QString::fromUtf8(e.what()));
    }
}
