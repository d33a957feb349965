#pragma once

// The break handler for the interrupt, termination, hangup and quit signals
// (a dropped remote session ends a run like Ctrl-C): prints
// "Program terminated", releases the configuration (this run's semaphore file
// goes, a half-written new configuration too) and ends the process with exit
// code 4. Runs inside the signal; never returns.
[[noreturn]] void on_break();
