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

// The file that an edit rewrites: config_path, or where fastecho.cfg is a
// symbolic link, the file it names (through further links, up to a limit).
// Editing the link's target keeps the link, and fastecho.new and fastecho.bak
// then lie beside the real file.
std::string edit_target_path();

// "fastecho." plus `extension` in the directory of `target`.
std::string sibling_of(const std::string& target, const char* extension);

// The directory part of `path` ("." for a bare name).
std::string directory_of(const std::string& path);
