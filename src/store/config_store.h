#pragma once

#include "addr/address.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What the commands see of the configuration store. Commands reach the file only
// through these calls, so that a store that keeps only the header in memory and
// streams the records (the small-memory build) can sit behind the same commands.
// The in-memory store keeps the whole file as one ConfigImage.
//
// Record pointers stay valid until the next call that grows or shrinks a table
// (append_node, append_area, remove_nodes, remove_areas). A command that changes
// a record's bytes says so with note_node_changed / note_area_changed.

// Opens, reads and validates fastecho.cfg at config_path; editing commands pass
// no_semaphore = false and also take FastEcho's busy semaphore, after which the
// file is read and validated again. Returns 0 when the configuration is ready,
// else the exit code, its message already printed: 1 (not opened or read),
// 2 (not a usable configuration, no memory), 244 (semaphore not obtained).
int open_config(bool no_semaphore);

// Closes the configuration file and removes this run's semaphore file. Safe to
// call any number of times; also runs at process exit once a semaphore file was
// created.
void release_config();

// The break handler's cleanup: the same as release_config, plus removing a new
// configuration file that a save had not yet put in place, using only calls that
// are safe inside a signal handler.
void release_config_on_break();

// Writes the image back: the whole configuration goes to fastecho.new, which is
// synced and then takes the place of fastecho.cfg, the previous file becoming
// fastecho.bak. Returns 0, or 2 after its message, with fastecho.cfg left as it
// was. Releases the configuration on every path.
int save_config();

// Header values of the loaded configuration.
uint16_t node_count();
uint16_t area_count();
uint16_t node_record_size();
uint16_t max_areas();
uint16_t max_node_count();
uint8_t aka_count();
// Bytes of area bits in every node record: node_record_size - 95.
size_t area_bit_bytes();

// The system's main address, the first AKA: the defaults for partial addresses.
FtnAddress main_address();
// AKA number `index`: false when the index is not below aka_count or lies beyond
// the entries that the AKA block holds.
bool aka_address(unsigned index, FtnAddress& out);
// The name of packer entry `index`: false without a packer block or when the
// block holds no such entry.
bool packer_name(unsigned index, std::string_view& out);
// The 190-byte area template of the first group-defaults entry for `group`, or
// nullptr when there is none (or the block is damaged).
const uint8_t* group_template(uint8_t group);

// Node record `index` (below node_count), node_record_size bytes.
uint8_t* node_record(uint32_t index);
// Area record `index` (below area_count), 190 bytes.
uint8_t* area_record(uint32_t index);
void note_node_changed(uint32_t index);
void note_area_changed(uint32_t index);

// Adds a zeroed record at the end of the node table (the area table moves up)
// and raises node_count. Returns the new record, or nullptr when memory ran out
// (nothing has changed then).
uint8_t* append_node();
// Adds a zeroed 190-byte record at the end of the area table and raises
// area_count. Returns it, or nullptr when memory ran out.
uint8_t* append_area();
// Removes every node record whose entry in `doomed` (node_count entries) is
// true, in one pass, keeping the order of the others; lowers node_count.
void remove_nodes(const std::vector<bool>& doomed);
// The same for area records (area_count entries); node bits are not touched.
void remove_areas(const std::vector<bool>& doomed);
