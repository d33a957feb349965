#pragma once

#include <optional>
#include <string>

// The longest path the tool handles: FastEcho's tools keep paths in 256-byte
// buffers, and so does the rest of the mail system.
constexpr size_t PATH_MAX_CHARS = 255;

// Where the configuration lies. The front makes it once, from the command line,
// the environment or the program's own path, and hands it to the command's
// session, which opens the file there.
struct ConfigLocation {
  std::string path;  // the full path of the configuration
  // The default beside the program (neither -c nor TARVIK_CONFIG named
  // another): a tool installed away from FastEcho finds no configuration
  // there, and the message then says how to name one.
  bool beside_program = false;
};

// The directory of the running program plus "fastecho.cfg"; nullopt when that
// would be longer than PATH_MAX_CHARS.
std::optional<ConfigLocation> location_beside_program(const std::string& program_path);

// A path the sysop named (the -c option or TARVIK_CONFIG): an existing
// directory, or a path that ends in the directory separator, holds
// fastecho.cfg; anything else is the configuration file itself, whatever its
// name. nullopt when the result would be longer than PATH_MAX_CHARS.
std::optional<ConfigLocation> location_named(const std::string& named);

// The path of the configuration that open_config opened last, as it was
// handed to it (empty before): what the store's messages and the save name.
const std::string& config_path();

// Whether `c` separates directories on this host ('/', and on Windows '\\').
bool is_separator(char c);

// The file that an edit of `config` rewrites: `config`, or where it is a
// symbolic link, the file it names (through further links, up to a limit).
// Editing the link's target keeps the link, and fastecho.new and fastecho.bak
// then lie beside the real file.
std::string edit_target_path(const std::string& config);
// The same for the configuration that open_config opened.
std::string edit_target_path();

// "fastecho." and `extension` in the directory of `target` (the edited file):
// fastecho.bak and fastecho.new, the names FastEcho's own tools use, lie beside
// the configuration whatever the configuration itself is called.
std::string sibling_of(const std::string& target, const char* extension);

// The directory part of `path`, without a trailing separator ("." for a bare
// name): the directory to lock or to sync.
std::string directory_name(const std::string& path);
