#pragma once

#include <string>

// The longest path the tool handles: FastEcho's tools keep paths in 256-byte
// buffers, and so does the rest of the mail system.
constexpr size_t PATH_MAX_CHARS = 255;

// The full path of the configuration: by default the directory of the running
// program plus "fastecho.cfg", or the path the sysop named. Set once by the
// entry before any command runs.
std::string& config_path();

// Sets config_path from the program's path; returns false when the result would
// be longer than PATH_MAX_CHARS (nothing is set then).
bool set_config_path_from_program(const std::string& program_path);

// True when config_path is the default one beside the program (neither -c nor
// TARVIK_CONFIG named another): a tool installed away from FastEcho finds no
// configuration there, and the message then says how to name one.
bool config_path_is_default();

// Sets config_path from a path the sysop named (the -c option or TARVIK_CONFIG):
// an existing directory, or a path that ends in the directory separator, holds
// fastecho.cfg; anything else is the configuration file itself, whatever its
// name. Returns false when the result would be longer than PATH_MAX_CHARS
// (nothing is set then).
bool set_config_path_from_user(const std::string& named);

// Whether `c` separates directories on this host ('/', and on Windows '\\').
bool is_separator(char c);

// The file that an edit rewrites: config_path, or where fastecho.cfg is a
// symbolic link, the file it names (through further links, up to a limit).
// Editing the link's target keeps the link, and fastecho.new and fastecho.bak
// then lie beside the real file.
std::string edit_target_path();

// "fastecho." and `extension` in the directory of `target` (the edited file):
// fastecho.bak and fastecho.new, the names FastEcho's own tools use, lie beside
// the configuration whatever the configuration itself is called.
std::string sibling_of(const std::string& target, const char* extension);

// The directory part of `path`, without a trailing separator ("." for a bare
// name): the directory to lock or to sync.
std::string directory_name(const std::string& path);
