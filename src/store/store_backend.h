#pragma once

#include <cstdint>

// Store-internal: what each configuration store gives the steps that both
// stores share. The in-memory store of tarvik keeps the whole file as one
// image; the streaming store of tarvik-small keeps the header and three blocks
// and reads records from the open file. Opening (with the edit lock and
// FastEcho's busy semaphore), the header values and the crash-safe save are
// written once, on top of these calls.

// Reads and checks the configuration from `fd`, the file as open_config opened
// it. Returns 0, or the exit code after the message: 1 (not read), 2 (not a
// usable configuration, no memory).
int store_load(int fd);
// Forgets what store_load took in: before the file is read again, and when the
// configuration is released.
void store_forget();
// Called by the stores when the node or the area table gets other records
// (loaded, appended, removed): see table_generation.
void tables_changed();
// The 4644 header bytes of the loaded configuration, with the commands' changes
// to its counts; zeros when nothing is loaded.
const uint8_t* store_header();
// Writes the whole new configuration into `fd`, a new and empty file, while the
// old file is still open. Returns 0, or -1 with the system's error in `error`
// (the caller reports it), or STORE_WRITE_REPORTED when the store has said
// itself why the new file could not be made.
constexpr int STORE_WRITE_REPORTED = -2;
int store_write(int fd, int& error);
// The same, or the replacement that the load put in the configuration's
// place: what the save and a dry run write.
int write_config(int fd, int& error);
// The block type from which this store reads the packers: FastEcho's 0x100A,
// or 0x000A in the small build, as FastEcho's DOS tools do.
uint16_t store_packer_block_type();
// The store's own limits on the blocks a file holds, beyond the checks that
// every store makes: 0, or 2 after the message (the small build refuses a
// block it keeps that is 64 KiB or larger). Undo asks it of a backup before it
// puts the backup in place.
struct ExtensionBlocks;
int store_check_blocks(const ExtensionBlocks& blocks);
// The exit code of a save that failed: 2 in the in-memory build; 1 in the small
// build, whose DOS batch files have always seen 1 there.
int store_save_failure();

// Ends the run's command with `exit_code` (1, or 2 for a file cut short): a
// read of the loaded file failed, and has said why. The run's output ends
// there; store_failure() hands the code to the session, which saves nothing.
void fail_run(int exit_code);

// What this store can spare for what the reports gather (see gathering_room),
// in bytes.
size_t gathering_budget_bytes();

// The configuration file as open_config opened it, or -1. The streaming store
// reads its records from it.
int loaded_config_fd();

// Closes the configuration file: the save does so once the new file is
// written, before the old one is renamed.
void close_loaded_config();
