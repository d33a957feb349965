#pragma once

// Reads the open file `fd` from its start and checks it exactly as open_config
// checks fastecho.cfg (length, revision, length rule, record sizes, extension
// blocks, AKA block), naming `path` in the messages; nothing is kept. Returns 0
// for a configuration open_config would load, else the load's exit code after
// the load's own message: 1 (not read), 2 (not a usable configuration, or no
// memory to read it). Never closes fd.
int check_config_file(int fd, const char* path);
