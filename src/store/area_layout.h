#pragma once

#include <cstddef>
#include <cstdint>

// FastEcho's area record, 190 bytes. Offsets of the fields this tool uses; every
// other byte belongs to FastEcho and is carried through.

constexpr size_t AREA_NAME = 0;             // text, 52 bytes
constexpr size_t AREA_BOARD = 52;           // u16, HMB board 1..200
constexpr size_t AREA_NUMBER = 54;          // u16, bit index in every node's area bits
constexpr size_t AREA_READ_SECURITY = 56;   // u16
constexpr size_t AREA_WRITE_SECURITY = 58;  // u16
constexpr size_t AREA_AKA_INDEX = 60;       // u8
constexpr size_t AREA_GROUP = 61;           // u8, group index 0..31
constexpr size_t AREA_KIND = 62;            // u8: type in bits 4-7, storage in bits 0-3
constexpr size_t AREA_FLAGS = 64;           // u8
constexpr size_t AREA_FLAGS2 = 65;          // u8
constexpr size_t AREA_DAYS = 76;            // i16
constexpr size_t AREA_MESSAGES = 78;        // i16
constexpr size_t AREA_RECV_DAYS = 80;       // i16
constexpr size_t AREA_PATH = 82;            // text, 56 bytes
constexpr size_t AREA_DESCRIPTION = 138;    // text, 52 bytes

constexpr size_t AREA_NAME_WIDTH = 52;
constexpr size_t AREA_NAME_MAX_CHARS = 51;
constexpr size_t AREA_PATH_WIDTH = 56;
constexpr size_t AREA_PATH_MAX_CHARS = 55;
constexpr size_t AREA_DESCRIPTION_WIDTH = 52;
constexpr size_t AREA_DESCRIPTION_MAX_CHARS = 51;

// area_type, bits 4 to 7 of area_kind.
constexpr unsigned AREA_ECHOMAIL = 0;
constexpr unsigned AREA_NETMAIL = 1;
constexpr unsigned AREA_LOCAL = 2;
constexpr unsigned AREA_BADMAIL = 3;
constexpr unsigned AREA_DUPES = 4;

// storage, bits 0 to 3 of area_kind.
constexpr unsigned STORAGE_HMB = 0;
constexpr unsigned STORAGE_MSG = 1;
constexpr unsigned STORAGE_SQUISH = 2;
constexpr unsigned STORAGE_JAM = 3;
constexpr unsigned STORAGE_PASSTHRU = 7;

inline unsigned area_type(uint8_t kind) { return kind >> 4; }
inline unsigned area_storage(uint8_t kind) { return kind & 0x0F; }

// The words the reports and the comparison use for an area_type and a
// storage: "echomail" ... "dupes" or "unknown"; "HMB" ... "Passthru" or
// "Unknown".
inline const char* area_type_word(unsigned type) {
  switch (type) {
    case AREA_ECHOMAIL: return "echomail";
    case AREA_NETMAIL: return "netmail";
    case AREA_LOCAL: return "local";
    case AREA_BADMAIL: return "badmail";
    case AREA_DUPES: return "dupes";
    default: return "unknown";
  }
}
inline const char* area_storage_word(unsigned storage) {
  switch (storage) {
    case STORAGE_HMB: return "HMB";
    case STORAGE_MSG: return "MSG";
    case STORAGE_SQUISH: return "Squish";
    case STORAGE_JAM: return "JAM";
    case STORAGE_PASSTHRU: return "Passthru";
    default: return "Unknown";
  }
}
inline uint8_t make_area_kind(unsigned type, unsigned storage) {
  return static_cast<uint8_t>((type << 4) | (storage & 0x0F));
}

// area_flags bits.
constexpr uint8_t AREA_AUTO_ADD = 0x01;
constexpr uint8_t AREA_TINY_SEEN = 0x02;
constexpr uint8_t AREA_CPD = 0x04;
constexpr uint8_t AREA_PASSIVE = 0x08;
constexpr uint8_t AREA_KEEP_SEEN = 0x10;
constexpr uint8_t AREA_MANDATORY = 0x20;
// area_flags2 bits.
constexpr uint8_t AREA_HIDDEN = 0x04;
// The remote bit: FastEcho's setup shows it inverted as "Manual"; the letter R of
// charea clears it and !R sets it.
constexpr uint8_t AREA_REMOTE = 0x08;

// The board value of an area that has no HMB board.
constexpr uint16_t NO_BOARD = 0x4000;
constexpr unsigned HMB_BOARD_MIN = 1;
constexpr unsigned HMB_BOARD_MAX = 200;
