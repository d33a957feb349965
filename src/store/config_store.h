#pragma once

#include "addr/address.h"
#include "store/config_path.h"
#include "store/node_refs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the commands see of the configuration store. Commands reach the file only
// through these calls, so that a store that keeps only the header in memory and
// streams the records (the small-memory build) sits behind the same commands as
// the in-memory store, which keeps the whole file as one ConfigImage.
//
// Reading a record and taking it for change are different calls. A record read
// with node_record / area_record is valid until the next read of that table and
// must not be written through. A command that changes a record takes it with
// change_node / change_area (or gets a new one from append_node / append_area),
// writes the new bytes at once, and does not keep the pointer past the next call
// on that table. Edits that touch a whole table are store operations, so that a
// streaming store applies them while it copies the file and never holds a table.
//
// Every operation may be called any number of times between the open and the
// save, in any order, and each one sees what the ones before it did: a record
// appended can be taken for change, edited by edit_areas, have its bits
// cleared and be removed; a second removal, edit or clearing adds to the
// first; reads after a change show it; the save writes the sum of them. A
// batch of commands runs on one loaded configuration so, and both stores keep
// this (the contract tests repeat and interleave every operation and compare
// the saved bytes).
//
// A call that can fail says so in its result, which the caller must look at.

// What a command needs of the configuration: reports only read it (opened for
// reading only, no lock, no semaphore); edits take the edit lock that makes this
// tool's runs take turns, then FastEcho's busy semaphore, after which the file
// is read and validated again. A command with access none reads whatever files
// it needs itself, and the front opens nothing for it.
enum class Access { report, edit, none };

// Opens, reads and validates the configuration at `location` for `access`. Returns 0
// when the configuration is ready, else the exit code, its message already
// printed: 1 (not opened or read), 2 (not a usable configuration, no memory),
// 244 (semaphore not obtained). Commands open through their ConfigSession.
[[nodiscard]] int open_config(const ConfigLocation& location, Access access);

// Opens the configuration for a dry run of an edit: read as a report reads it
// (no lock, no semaphore, nothing that FastEcho would wait for), but failing
// as the edit would where it could not write the file or make its semaphore,
// with the edit's message and exit code.
[[nodiscard]] int open_config_for_dry_run(const ConfigLocation& location);

// What the save of a dry run would meet, without writing: a directory where
// fastecho.new cannot be made fails as the save would (its message, 2, or 1 in
// the small build); a fastecho.bak that cannot be replaced gets the save's
// warning. Returns 0 or the save's exit code.
int probe_save();

// Writes the configuration as the save would write it, with the command's
// changes, into `fd` (a new, empty file), without touching fastecho.cfg: what a
// dry run compares with the file on disk. Returns 0, or 1 after the message.
[[nodiscard]] int write_pending_config(int fd);

// Closes the configuration file, removes this run's semaphore file and lets the
// edit lock go. Safe to
// call any number of times; also runs at process exit once a semaphore file was
// created.
void release_config();

// The break handler's cleanup: the same as release_config, plus removing a new
// configuration file that a save had not yet put in place, using only calls that
// are safe inside a signal handler.
void release_config_on_break();

// Writes the changed configuration back: it goes to fastecho.new, which is
// synced and then takes the place of fastecho.cfg, the previous file becoming
// fastecho.bak. Returns 0, or 2 after its message, with fastecho.cfg left as it
// was. The caller releases the configuration afterwards, on every path.
int save_config();

// A store that reads records from the file as the commands ask for them
// (tarvik-small) can meet a read that fails once the file is loaded: a failing
// disk, or a file that another program has cut short. It says why, ends the
// run's output there (the lines before it stay), and from then on reads give
// zeroed records. The failure comes back here, as the exit code the command
// ends with: 1, or 2 for a file cut short; 0 while every read has worked. The
// session checks it after the command and after the save, and a failed run
// saves nothing.
[[nodiscard]] int store_failure();

// The configuration file as a whole, for the dump and the load, which work on
// the file as it lies on disk and never inside a batch of other commands.
//
// The 4644 bytes of the header.
const uint8_t* config_header_bytes();
// Reads the whole extension area (every block, in the file's order) into
// `out`. False after "Can't read <path>: <error>!".
[[nodiscard]] bool read_extension_area(std::vector<uint8_t>& out);
// The digest (see base/digest.h) of the loaded file's bytes on disk, or
// nothing after "Can't read <path>: <error>!".
[[nodiscard]] std::optional<std::string> loaded_file_digest();
// From now on the configuration to save is a whole new one, already checked
// by the caller: `front` (the header and the extension area) followed by the
// `tables_length` bytes of the open file `tables_fd` (the node and the area
// table), which the store closes. No other operation may follow in the run.
void replace_config(std::vector<uint8_t> front, int tables_fd, uint64_t tables_length);
// True when the save has something to write: a record was changed, added or
// removed (config_changed), or the configuration was replaced.
bool config_to_save();

// True once a record was taken for change, added or removed since the
// configuration was opened: only then is there anything to save.
bool config_changed();

// What a report gathers from the tables and holds beside them, each kind in
// the room the store gives it. How much that is is the store's to say, from
// what it holds itself: the in-memory store, which holds the file, spares half
// the size of the nodes' area bits (less on a large file whose pages it lets go
// of behind a report); the streaming store keeps to a few hundred kilobytes,
// and the report makes more passes over the tables instead.
enum class Gathering {
  area_lines,        // a node report's area lines, formatted once each
  node_notes,        // what check area writes down of every node in its counting pass
  subscriber_lists,  // check area's lists of subscribers, for a batch of areas at a time
  address_texts,     // check area's address texts of the subscribers
};
[[nodiscard]] size_t gathering_room(Gathering use);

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

// The header's counts of forward-AreaFix records and group-defaults entries,
// and the size of one group-defaults entry.
uint8_t forward_count();
uint8_t group_default_count();
uint16_t group_default_size();

// The data of an extension block: the last block of its type, as FastEcho uses
// it; data is nullptr when the file has no such block. Valid until the next
// call that grows or shrinks a table. A store that does not hold a block in
// memory reads it when asked.
struct BlockBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool present() const { return data != nullptr; }
};
BlockBytes aka_block();
BlockBytes packer_block();
BlockBytes group_defaults_block();
BlockBytes forward_areafix_block();

// Node record `index` (below node_count), node_record_size bytes, to read.
const uint8_t* node_record(uint32_t index);
// Area record `index` (below area_count), 190 bytes, to read.
const uint8_t* area_record(uint32_t index);
// The number of every area, in table order: one walk over the area table, for
// a command that needs them all before anything else.
std::vector<uint16_t> area_numbers();
// The same records taken for change: the bytes are the record's, and what the
// command writes there is saved.
// nullptr when the store cannot make the record writable (memory ran out), and
// for an index that is not below the table's count, which no command asks
// for; nothing has changed then.
[[nodiscard]] uint8_t* change_node(uint32_t index);
[[nodiscard]] uint8_t* change_area(uint32_t index);

// A number that changes whenever the node or the area table gets other
// records than it had (a configuration loaded, a record appended or removed;
// never for a change inside a record): what a command keeps about the tables'
// positions (an index by address or by name) holds while the number stays.
uint64_t table_generation();

// Adds a zeroed record at the end of the node table (the area table moves up)
// and raises node_count; the count must be below 65535 (the command checks the
// table's limit first). Returns the new record to fill in, or nullptr when
// memory ran out (nothing has changed then).
[[nodiscard]] uint8_t* append_node();
// Adds a zeroed 190-byte record at the end of the area table and raises
// area_count, as append_node does.
[[nodiscard]] uint8_t* append_area();
// What removing nodes did outside the node table.
struct NodeRemoval {
  std::vector<CutForward> cut_forwards;  // forward-AreaFix records that went with their uplink
  BlockFault forward_fault;              // a damaged forward-AreaFix block, left as it was
  BlockFault group_fault;                // a damaged group-defaults block, left as it was
};

// Removes every node record whose entry in `doomed` (node_count entries) is
// true, in one pass, keeping the order of the others; lowers node_count.
// FastEcho's references to node positions move with the nodes: forward-AreaFix
// records are renumbered, those whose uplink goes are cut out of their block
// (its size, extension_size and the header's count lowered), and the removed
// nodes' bits are taken out of every group-defaults entry. A damaged block is
// left as it is and named in the result; the nodes go all the same.
[[nodiscard]] NodeRemoval remove_nodes(const std::vector<bool>& doomed);
// The same for area records (area_count entries); node bits are not touched.
void remove_areas(const std::vector<bool>& doomed);
// Clears, in every node record, the area bits set in `numbers` (a bit set over
// the area numbers, at most area_bit_bytes() long): the subscriptions to areas
// that go.
void clear_subscriptions(const std::vector<uint8_t>& numbers);
// Applies `edit` to every area record whose entry in `selected` (area_count
// entries) is true. The edit prints nothing, and may run any time until the
// save (a streaming store runs it as it reads or writes each record): it holds
// what it needs by value.
void edit_areas(const std::vector<bool>& selected, const std::function<void(uint8_t* record)>& edit);
