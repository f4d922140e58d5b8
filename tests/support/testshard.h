#pragma once
// Runs a long test program's functions as one of several parts, so ctest can run the parts side by side.
// MELVARO_TEST_SHARD="i/n" (set by melvaro_add_test's SHARDS) keeps the functions whose place in the class
// is i modulo n; without it, or when functions are named on the command line, every function runs as usual.

#include <QObject>

namespace TestShard {
int exec(QObject *test, int argc, char **argv);
}
