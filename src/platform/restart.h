#pragma once
// Starting the program again (after a restore, a resume from sleep, a changed modem): the old process
// lets go of what the new one needs, starts it, and the new one waits for the old one to end before it
// takes the start-up lock, so a restart never ends with no program running.

#include <functional>

namespace Restart {

// Hooks run before the new process starts (close the database connections, the local server, ...).
void addReleaseHook(std::function<void()> hook);

// Releases, starts the program again and asks the event loop to end. False when the start failed.
bool restartApplication();

// In a process started by restartApplication(): waits (up to timeoutMs) for the old process to end.
void waitForPreviousInstance(int timeoutMs = 15000);

} // namespace Restart
