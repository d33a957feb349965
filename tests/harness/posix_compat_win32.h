#pragma once

// The few POSIX calls that the tests use to set up their cases (environment
// variables, temporary directories, absolute paths), for the Windows test
// build, where the C runtime lacks them. Included into every test file of that
// build by CMake.

#include <cstddef>

extern "C" {
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
char* mkdtemp(char* pattern);
char* realpath(const char* path, char* resolved);
}
