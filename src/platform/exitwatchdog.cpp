/*
 * Starts a detached thread that sleeps for the given seconds and, if the process still exists,
 * appends a timestamped note to the error log and ends the process with the given status. Only the
 * first call does this, and the note's text and the log's path are built before the thread starts.
 */
#include "platform/exitwatchdog.h"

#include "platform/clock.h"
#include "platform/errorlog.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace ExitWatchdog {

void arm(int status, int seconds)
{
    static bool armed = false;
    if (armed)
        return;
    armed = true;
    const std::string path = QFile::encodeName(ErrorLog::filePath()).toStdString();
    const std::string entry =
        (Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
         QStringLiteral(" The program did not end within %1 s of its exit and was ended by its watchdog\r\n")
             .arg(seconds))
            .toStdString();
    // Detached: a normal end of the process takes the sleeping thread with it.
    std::thread([path, entry, status, seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // The log is opened with O_APPEND and O_CREAT and mode 0600, so a log that was never made
        // is created; a failed open or write still ends the process.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, entry.data(), entry.size());
            ::close(fd);
        }
        ::_exit(status);
    }).detach();
}

} // namespace ExitWatchdog
