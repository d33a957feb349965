#pragma once

// The few POSIX calls that the tests use to set up their cases (environment
// variables, temporary directories, absolute paths), for the Windows test
// build, where the C runtime lacks them. Included into every test file of that
// build by CMake.

#include <csignal>
#include <cstddef>

// The break signals that Windows does not name, so that the tables of cases
// that send them compile; the harness refuses to send a signal there.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif

extern "C" {
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
char* mkdtemp(char* pattern);
char* realpath(const char* path, char* resolved);
}
