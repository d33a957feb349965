#pragma once

#include "store/layout.h"

#include <cstddef>
#include <cstdint>

// FastEcho's node record: 95 fixed bytes, then the area bits, node_record_size
// bytes in all (a header field). Offsets of the fields this tool uses; every
// other byte belongs to FastEcho and is carried through.

constexpr size_t NODE_ADDRESS = 0;          // FtnAddress, 8 bytes
constexpr size_t NODE_ARC_DEST = 8;         // FtnAddress; only addnode writes it
constexpr size_t NODE_AKA_INDEX = 16;       // u8, index of the own AKA towards the node
constexpr size_t NODE_FLAGS = 20;           // u8
constexpr size_t NODE_ARC_ATTR = 21;        // u8
constexpr size_t NODE_PACKER = 22;          // u8, packer index in bits 1 to 4
constexpr size_t NODE_PKT_PASSWORD = 27;    // text, 9 bytes
constexpr size_t NODE_PASSWORD = 36;        // text, 9 bytes
constexpr size_t NODE_SECURITY_LEVEL = 45;  // u16
constexpr size_t NODE_GROUPS = 47;          // GroupSet, 4 bytes
constexpr size_t NODE_ARC_SIZE = 57;        // u16, kilobytes
constexpr size_t NODE_SYSOP_NAME = 59;      // text, 36 bytes
constexpr size_t NODE_AREA_BITS = NODE_FIXED_SIZE;  // BitSet indexed by area_number, behind the fixed part

constexpr size_t PASSWORD_WIDTH = 9;        // 8 characters and a NUL
constexpr size_t PASSWORD_MAX_CHARS = 8;
constexpr size_t SYSOP_NAME_WIDTH = 36;     // 35 characters and a NUL
constexpr size_t SYSOP_NAME_MAX_CHARS = 35;

// node_flags bits.
constexpr uint8_t NODE_PASSIVE = 0x01;
constexpr uint8_t NODE_ADDED_BY_TOOL = 0x02;  // set on every record addnode creates

// arc_attr: the mail attribute in bits 0-1, the direct flag in bit 2.
constexpr uint8_t ARC_MODE_MASK = 0x03;
constexpr uint8_t ARC_NONE = 0;
constexpr uint8_t ARC_HOLD = 1;
constexpr uint8_t ARC_CRASH = 2;
constexpr uint8_t ARC_DIRECT = 0x04;

// The packer index that means plain packets (no packer entry).
constexpr unsigned PACKER_NONE = 15;
inline unsigned packer_index(uint8_t packer_byte) { return (packer_byte >> 1) & 0x0F; }
