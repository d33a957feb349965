#pragma once

// Undoing the last save: the configuration before it, kept as fastecho.bak
// beside the edited file, and the current one change places, so that a second
// undo brings the change back.

// Checks that fastecho.bak beside the edited configuration is one that
// open_config would load, with the load's own checks. Returns 0; 1 after
// "Nothing to undo: %s does not exist" or the open's message when it cannot be
// opened; else the load's code (2 for a file that is no usable configuration)
// after the load's message and "Can't undo: %s would not load".
int check_backup();

// Swaps the edited configuration and fastecho.bak. The current file first gets
// a second name, fastecho.prv (a hard link, or where the file system has none,
// a synced copy); then fastecho.bak is renamed onto the configuration in one
// step, and fastecho.prv becomes fastecho.bak; the directory is synced. At
// every moment a complete configuration lies under its name. Call only with
// the configuration open for an edit and the backup checked. Returns 0, or the
// exit code of a failed save (2; 1 in the small-memory build) after the
// message, with both files as they were. Once the configuration is
// swapped the undo counts as done: a backup that could not take its new name
// is reported, with where the replaced configuration is, and 0 returned.
int swap_with_backup();
