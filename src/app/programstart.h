#pragma once
// The program's start-up sequence, from the data folders and the single-instance lock to the event loop.

#include <QPointer>

class TMyThread1;

// The caller-ID listener when start-up started it (a backup pauses it), else none.
extern QPointer<TMyThread1> CallerIdThread;

namespace ProgramStart {
int run(int argc, char **argv);

// The start-up's database step, before any window: true when the database file is ready for the windows.
// Otherwise the user was told why and offered the restore of a backup; the program ends.
bool databaseReady();
}
