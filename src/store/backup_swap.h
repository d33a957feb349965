#pragma once

// Undoing the last save: the configuration before it, kept as fastecho.bak
// beside the edited file, and the current one change places, so that a second
// undo brings the change back.
//
// A save and an undo both end by renaming: the new configuration onto
// fastecho.cfg, then the file it replaced, kept meanwhile as fastecho.prv, onto
// fastecho.bak. A run ended between the two (killed, or the machine went down)
// leaves the replaced file as fastecho.prv and fastecho.bak one change older,
// or after an undo none at all. A fastecho.prv that is the configuration itself,
// a second name of it or a copy of its bytes, is what a run left that ended
// before its new configuration was in place, and only that.

// Finishes what a run ended between the two renames left: a fastecho.prv that
// holds the configuration before the last change becomes fastecho.bak; one that
// is the configuration itself is removed. Call only with the edit lock held.
// Returns 0, or -1 with the error of the rename (fastecho.prv then stays).
int finish_interrupted_rotation(int& error);

// Checks that the backup beside the edited configuration is one that
// open_config would load, with the load's own checks. The backup is
// fastecho.bak, or the fastecho.prv that an interrupted save or undo left (see
// above); with the edit lock held that file first takes the name fastecho.bak
// once it has passed, as finish_interrupted_rotation does, and a run without
// the lock (a dry run) only checks it. Returns 0; 1 after "Nothing to undo: %s
// does not exist" or the open's message when it cannot be opened; else the
// load's code (2 for a file that is no usable configuration) after the load's
// message and "Can't undo: %s would not load"; or the exit code of a failed
// save after "Can't rename %s to %s" when fastecho.prv could not be renamed.
int check_backup();

// Swaps the edited configuration and fastecho.bak. The current file first gets
// a second name, fastecho.prv (a hard link, or where the file system has none,
// a synced copy, made under the name fastecho.new and renamed once complete);
// then fastecho.bak is renamed onto the configuration in one step, and
// fastecho.prv becomes fastecho.bak; the directory is synced. At every moment a
// complete configuration lies under its name. Call only with the configuration
// open for an edit and the backup checked. Returns 0, or the exit code of a
// failed save (2; 1 in the small-memory build) after the message, with both
// files as they were. Once the configuration is swapped the undo counts as
// done: a backup that could not take its new name is reported, with where the
// replaced configuration is, and 0 returned.
int swap_with_backup();
