#pragma once
// TMyThread6: one name-day run on a thread of its own. It keeps namedays.txt current, moves the contacts'
// name days and celebration rows at the first run of a year, and hands today's names to the main window.
// What it changes outside itself goes through hooks that run on the main thread, so that this class needs no
// window: the main window sets them once (see NameDayHooks).

#include "platform/threads.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

// The main window's side of a run. Each hook runs on the main thread while the run waits for it; an empty
// hook is skipped, except showDateError and showListError, which then show Prompts::error. The hooks run in
// synchronized calls and open no message box, except those two, which run in a queued call of their own (an
// exit then ends the run without waiting for the box).
struct NameDayHooks {
    // Label33 takes this text: the caption and today's names.
    std::function<void(const QString &text)> setLabel33;
    // The main window's contacts dataset EPAFES is refreshed: the contacts' name days have moved.
    std::function<void()> refreshContacts;
    // TForm2::ShowNameDaysDateError: an error box with this fixed text; returns once it is closed.
    std::function<void(const QString &text)> showDateError;
    // The program's language (LangCode): a list that is not UTF-8 is read in its legacy code page. Empty: "en".
    std::function<QString()> languageCode;
    // An error box saying that namedays.txt is text in no encoding the run reads, and was left as it is (once
    // for the same list and message, however often the runs fail on it); returns once it is closed.
    std::function<void(const QString &text)> showListError;
    // TMyThread6::ShowNameDaysWindow for the name-day window: names is Label33's text after its first ":"
    // (its leading blank included, empty when nobody is celebrated). The window sets its names label and
    // shows its names panel exactly when names is not empty, or creates and shows itself when it does not
    // exist yet.
    std::function<void(const QString &names)> showNameDaysWindow;
};

class TMyThread6 : public TThreadBase {
    Q_OBJECT
public:
    // The fixed text of the error box for a line whose date cannot be read (not translated).
    static const QString DateErrorText;

    // Set by the main window before the first run.
    static void setHooks(NameDayHooks hooks);

    // Starts a run that frees itself when done, or, while a run is under way, joins that one instead of
    // starting a second: either way onEnd (when given) runs on the main thread once the run has ended, unless
    // context is gone by then. Returns the run (nullptr once an exit is under way: no run starts then).
    static TMyThread6 *Start(QObject *context = nullptr, std::function<void()> onEnd = {});
    // Whether a run is under way.
    static bool RunUnderWay();

    // Run on the main thread at the end of a run when SHOW_WIDGET is "1".
    void ShowNameDaysWindow();

    // Label33's text from the label text a run sets: what follows its first ":".
    static QString NamesOfLabel(const QString &label);

protected:
    void Execute() override;

private:
    TMyThread6();
    ~TMyThread6() override;

    struct EndHandler {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> fn;
    };

    void RunSteps(const NameDayHooks &hooks);
    void EndRun();

    QString m_label;
    QList<EndHandler> m_endHandlers; // guarded by the run lock
};
