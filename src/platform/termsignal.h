#pragma once
// The session's request to end (SIGTERM, SIGINT, SIGHUP) turned into a call on the main thread, so the
// program ends the way its own Exit does: threads stopped, windows freed, the database detached.
//
// The embedded database client installs a handler of its own at the process's first attach, and that one
// shuts the engine down, which leaves a start-up failing on every further statement. So the signals are held
// (blocked) from the top of main, before any thread exists and inherits another mask, until the program's
// handler has replaced the client's; then they are let in, and one that came meanwhile is taken then.

#include <functional>

namespace TermSignal {

// At the top of main, before any thread exists: the three signals wait until takeOver().
void block();
// On the main thread, before the first attach: what runs (on the main thread, from the event loop or a
// modal box's loop) when a request has come. Further requests go to the same call.
void prepare(std::function<void()> onRequest);
// Puts the program's handler in place of whatever is there and, on the main thread, lets the signals in.
// Safe to call again (after the first attach, and once start-up is over).
void takeOver();

} // namespace TermSignal
