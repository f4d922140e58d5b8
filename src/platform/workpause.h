#pragma once
// The pause a backup asks of the mail threads: a thread marks the stretch in which it writes to the database
// (WorkPause::Work) and does not begin a new one while a pause is on; the backup waits until no stretch is
// under way. A thread between two stretches, or waiting for its next run, counts as paused already.

namespace WorkPause {

// Held by a worker thread while it writes to the database. Waits first while a pause is on (an exit under
// way ends the wait). A thread holds one at a time and makes no modal call while holding it.
class Work {
public:
    Work();
    ~Work();
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
};

// Held by the main thread for a backup: no new stretch begins until it is let go.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

    // Waits until no stretch is under way, serving the main thread's events (a worker may be inside a
    // synchronized call) but not the user's; false when one still was after timeoutMs.
    [[nodiscard]] bool settle(int timeoutMs);
};

// Stretches under way at this moment.
int busyCount();

} // namespace WorkPause
