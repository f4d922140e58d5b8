#pragma once
// The real program as a process of its own on a test's data folders: started, seen running, asked to end
// as a session asks it (SIGTERM), and how it ended.

#include <QProcess>
#include <QString>

#include <memory>

class TestDataDirs;

namespace ProgramProcess {

// The start-up lock's text, "<missing>" when there is no lock file.
QByteArray lockText(const TestDataDirs &dirs);
// Running, past its start-up: its instance server answers and the lock says "0" (a start writes "1" before
// its server listens and "0" once it runs).
bool running(const TestDataDirs &dirs);

std::unique_ptr<QProcess> start(const QString &binary,
                                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Sends SIGTERM and waits. Empty when the process ended by itself with exit code 0 within timeoutMs; else
// what happened (still running, and so killed; a crash; another exit code).
QString terminate(QProcess &process, int timeoutMs = 15000);
// Waits for an end already asked for: the same verdict.
QString waitForCleanEnd(QProcess &process, int timeoutMs = 15000);

} // namespace ProgramProcess
