#pragma once

#include "store/host_path.h"

#include <cstdint>

// What addarea's arguments ask for, once they are checked.
struct NewArea {
  const char* name = "";         // upper case, at most 51 characters
  const char* description = "";  // as typed, at most 51 characters
  const char* path = "";         // upper case; empty for passthru and HMB
  uint8_t group = 0;             // group index 0 to 31
  unsigned type = 0;             // area_type
  unsigned storage = 0;          // storage
  uint16_t board = 0;            // the HMB board given, or NO_BOARD
  bool choose_board = false;     // HMB without a board: the lowest free one is taken
};

// Checks addarea's arguments before anything is loaded. Upper-cases the name, the group and the path and cuts the
// name and description to 51 characters, in place (warnings on standard output).
// Returns 0 with `area` filled, or 1 after the refusal's lines on standard error.
// `storage_value` is nullptr when the command line has none.
int check_addarea_args(char* name, char* description, char* group, char* type, char* storage,
                       char* storage_value, NewArea& area);

// Creates the directories that the message base at `path` (DOS form) needs,
// mapped onto this host; `storage` is STORAGE_MSG, STORAGE_JAM or STORAGE_SQUISH.
// Failures to create are ignored (the directory may exist); a drive letter that
// the host does not map, or maps to a directory that does not exist, is warned
// about on standard error. Called only once the area will be added, so a
// refused command leaves nothing behind on disk. With MissingDirs::check (a dry
// run) nothing is created, but the same warnings are given.
void make_base_directories(const char* path, unsigned storage, MissingDirs missing);
