#pragma once

// For the break handler: removes the new configuration file that a save is
// writing and has not yet put in place. Signal-safe.
void abandon_save_on_break();
