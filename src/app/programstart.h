#pragma once
// The program's start-up sequence, from the data folders and the single-instance lock to the event loop.

namespace ProgramStart {
int run(int argc, char **argv);
}
