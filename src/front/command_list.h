#pragma once

#include "command/command.h"

#include <span>

// Every command, in the order of the usage text. Adding a command means its
// own file and a line in command_list.cpp.
std::span<const CommandRow* const> command_rows();
