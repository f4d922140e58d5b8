#pragma once
// The last resort of the program's end: once the end has begun, the process is given a few seconds to get
// through freeing its windows, detaching from the database and the libraries' own clean-up. If it is still
// there after that, the watchdog notes it in the error log and ends the process with the status it was ending
// with.

namespace ExitWatchdog {

// Starts the countdown (once; later calls change nothing). Call on the main thread while Qt still works: the
// entry's text and the log's path are made now, the firing itself uses only system calls.
void arm(int status, int seconds = 10);

} // namespace ExitWatchdog
