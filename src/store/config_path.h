#pragma once

#include <string>

// The longest path the tool handles: FastEcho's tools keep paths in 256-byte
// buffers, and so does the rest of the mail system.
constexpr size_t PATH_MAX_CHARS = 255;

// The full path of fastecho.cfg: the directory of the running program plus
// "fastecho.cfg". Set once by the entry before any command runs.
std::string& config_path();

// Sets config_path from the program's path; returns false when the result would
// be longer than PATH_MAX_CHARS (nothing is set then).
bool set_config_path_from_program(const std::string& program_path);

// config_path with its last three characters ("cfg") replaced by `extension`:
// fastecho.bak and fastecho.new beside the configuration.
std::string sibling_path(const char* extension);
