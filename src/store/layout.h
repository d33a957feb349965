#pragma once

#include <cstddef>
#include <cstdint>

// The layout of FastEcho 1.46's fastecho.cfg, configuration revision 6, as far as
// this tool reads or writes it. The file is: the 4644-byte header, the extension
// area (a run of typed blocks), the node table, the area table, and nothing else.
// Every byte not named here belongs to FastEcho and is carried through untouched.

constexpr uint16_t CONFIG_REVISION = 6;
constexpr size_t HEADER_SIZE = 4644;

// Header fields (byte offsets).
constexpr size_t HDR_REVISION = 0;             // u16, must be 6
constexpr size_t HDR_NODE_COUNT = 6;           // u16
constexpr size_t HDR_AREA_COUNT = 8;           // u16
constexpr size_t HDR_SEMAPHORE_DIR = 908;      // text; may hold $[NAME] references
constexpr size_t HDR_SEMAPHORE_DIR_END = 3230; // the text is read up to its NUL, never past here
constexpr size_t HDR_FORWARD_COUNT = 3230;     // u8, forward-AreaFix records
constexpr size_t HDR_GROUP_DEFAULT_COUNT = 3231;  // u8
constexpr size_t HDR_AKA_COUNT = 3250;         // u8, AKA entries in use
constexpr size_t HDR_AREA_RECORD_SIZE = 4630;  // u16, must be 190
constexpr size_t HDR_GROUP_DEFAULT_SIZE = 4632;  // u16
constexpr size_t HDR_MAX_AREAS = 4634;         // u16, area numbers lie below it
constexpr size_t HDR_MAX_NODE_COUNT = 4636;    // u16
constexpr size_t HDR_NODE_RECORD_SIZE = 4638;  // u16, 95 fixed bytes plus the area bits
constexpr size_t HDR_EXTENSION_SIZE = 4640;    // u32

// Extension blocks: a 2-byte type, a 4-byte data size, then the data.
constexpr size_t BLOCK_HEAD_SIZE = 6;
constexpr uint16_t BLOCK_AKA = 0x0007;             // AkaEntry array
constexpr uint16_t BLOCK_PACKER = 0x100A;          // PackerEntry array
constexpr uint16_t BLOCK_GROUP_DEFAULTS = 0x0006;  // GroupDefaultEntry array
constexpr uint16_t BLOCK_FORWARD_AREAFIX = 0x000D; // ForwardAreaFix array

// AkaEntry: one of the system's own addresses; entry 0 is the main address.
constexpr size_t AKA_ENTRY_SIZE = 42;
// PackerEntry: an archiver; the name is a NUL-terminated text at its start.
constexpr size_t PACKER_ENTRY_SIZE = 74;
constexpr size_t PACKER_NAME_WIDTH = PACKER_ENTRY_SIZE;
// GroupDefaultEntry: the group byte at 0, the area template at 16, then a node
// bit set to the entry's end (bit i set: node position i is linked by default to
// new areas of the group).
constexpr size_t GROUP_DEFAULT_GROUP = 0;
constexpr size_t GROUP_DEFAULT_TEMPLATE = 16;
// ForwardAreaFix: AreaFix requests for areas this system lacks go to an uplink,
// named by its position in the node table, as a request file. The other bytes
// (flags, security level, groups) are FastEcho's.
constexpr size_t FORWARD_RECORD_SIZE = 160;
constexpr size_t FORWARD_UPLINK = 0;              // u16, node position
constexpr size_t FORWARD_REQUEST_FILE = 4;        // text
constexpr size_t FORWARD_REQUEST_FILE_WIDTH = 56;

// Records.
constexpr size_t AREA_RECORD_SIZE = 190;
constexpr size_t NODE_FIXED_SIZE = 95;
constexpr size_t GROUP_DEFAULT_MIN_SIZE = GROUP_DEFAULT_TEMPLATE + AREA_RECORD_SIZE;
constexpr size_t GROUP_DEFAULT_NODE_BITS = GROUP_DEFAULT_MIN_SIZE;
