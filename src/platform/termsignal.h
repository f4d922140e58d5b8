#pragma once
// The session's request to end (SIGTERM, SIGINT, SIGHUP) turned into a call on the main thread, so the
// program ends the way its own Exit does: threads stopped, the database detached. The embedded database
// engine installs handlers of its own, so this is installed after the first connection.

#include <functional>

namespace TermSignal {
void install(std::function<void()> onRequest);
}
