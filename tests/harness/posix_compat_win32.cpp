// The POSIX calls of posix_compat_win32.h, made of the C runtime's own.
#include "harness/posix_compat_win32.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <string>

extern "C" {

int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  // An empty value would unset the variable on Windows; the tests that set
  // one empty mean "set, but empty", which Windows cannot hold.
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

char* mkdtemp(char* pattern) {
  if (_mktemp(pattern) == nullptr) return nullptr;
  return _mkdir(pattern) == 0 ? pattern : nullptr;
}

char* realpath(const char* path, char* resolved) {
  char* full = _fullpath(resolved, path, resolved != nullptr ? _MAX_PATH : 0);
  if (full == nullptr) errno = ENOENT;
  return full;
}
}
