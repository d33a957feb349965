#pragma once

// The program's entry: reads the options, sets config_path, installs the break
// handler and runs one command. Returns the process exit code.
int tarvik_main(int argc, char** argv);

// Writes the usage text to standard output.
void print_usage();

// Writes "tarvik <version>" to standard output: the version of this build.
void print_version();
