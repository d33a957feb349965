#pragma once

// Moves a file to another name, waiting while another program holds it (ten
// attempts one second apart, "Config locked, waiting..." at the first). Returns 0,
// or -1 (after "Can't rename %s to %s: %s!" when it stayed locked).
int rename_retrying(const char* from, const char* to);

// For the break handler: removes the new configuration file that a save is
// writing and has not yet put in place. Signal-safe.
void abandon_save_on_break();
