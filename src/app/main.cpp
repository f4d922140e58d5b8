/*
 * Hands the whole run, its arguments and its exit code to ProgramStart::run.
 */
#include "app/programstart.h"

int main(int argc, char **argv) { return ProgramStart::run(argc, argv); }
