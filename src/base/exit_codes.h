#pragma once

// The process exit codes. Batch files and robots branch on these numbers,
// so they never change.
constexpr int EXIT_OK = 0;           // done, with or without changes; the usage or version asked for
constexpr int EXIT_REFUSED = 1;      // usage error, file not opened or read, a command's refusal
constexpr int EXIT_BAD_CONFIG = 2;   // not a usable configuration, no memory to load, save failed
constexpr int EXIT_FINDINGS = 3;     // check config found something inconsistent
constexpr int EXIT_BREAK = 4;        // ended by an interrupt or termination signal
constexpr int EXIT_BUSY = 244;       // FastEcho's busy semaphore not obtained
