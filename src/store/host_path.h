#pragma once

#include <string>
#include <string_view>

// FastEcho runs on DOS or OS/2 (on a Linux host usually in an emulator that
// shares the directory tree), so the paths it keeps are in DOS form: C:\FE\SEM.
// Before such a path is used here it is mapped: backslashes become '/', a drive
// letter X: becomes the value of TARVIK_DRIVE_X, and a component that exists on
// disk in another letter case (DOS names are case-blind) is used as found.

// keep: map only. create: create the directories that do not exist. check:
// refuse what create would refuse, but create nothing (a dry run).
enum class MissingDirs { keep, create, check };

// Maps `dos_path` onto this host. With MissingDirs::create, directories that do
// not exist are created as written. Returns true and fills `host_path`; returns
// false when the path names a drive with no TARVIK_DRIVE_<X> variable (or, with
// MissingDirs::create or check, one that names no existing directory), with the
// variable's name in `missing_variable`.
bool map_host_path(std::string_view dos_path, MissingDirs missing, std::string& host_path,
                   std::string& missing_variable);
