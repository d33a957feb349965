#pragma once

#include <cstdint>

// FidoNet-technology addresses zone:net/node.point and the masks that select them.

struct FtnAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;  // 0 is the node itself
  bool operator==(const FtnAddress&) const = default;
};

// The same four fields; a field may hold MASK_ANY, and the node MASK_NET_PREFIX
// (with a net of 0 to 99) to select the nets that begin with those digits.
// A plain address used as a mask matches that address exactly.
using AddressMask = FtnAddress;

constexpr uint16_t MASK_ANY = 0xFFFF;
constexpr uint16_t MASK_NET_PREFIX = 0xFFFE;
constexpr AddressMask any_mask{MASK_ANY, MASK_ANY, MASK_ANY, MASK_ANY};
constexpr FtnAddress zero_address{};

// The 8 bytes of an address in the file: zone, net, node, point, little-endian.
constexpr int ADDRESS_BYTES = 8;
FtnAddress read_address(const uint8_t* bytes);
void write_address(uint8_t* bytes, const FtnAddress& address);

// Parses an address typed by the user; parts left out come from `main_address`
// (the system's first AKA) and the point defaults to 0. Returns 0 when the text
// was taken as an address, 1 when it is not one (it does not begin with a digit,
// ':', '/', '.' or '*'). Prints nothing.
int parse_address(const char* text, const FtnAddress& main_address, FtnAddress& out);

// Parses an address mask typed by the user ("*", "2:*", "5020/*", "15.*", "43*"),
// completing it from `main_address`. Returns 0 when the text was taken as a mask,
// 1 when it is not one (as for addresses, or a net prefix above 99). Prints nothing.
int parse_mask(const char* text, const FtnAddress& main_address, AddressMask& out);

// Returns 1 when the address matches the mask, else 0.
int address_matches(const FtnAddress& address, const AddressMask& mask);

// Writes "zone:net/node" or "zone:net/node.point" (point not 0) into `buffer`,
// which holds at least ADDRESS_TEXT_SIZE bytes; returns the length.
constexpr int ADDRESS_TEXT_SIZE = 24;
int format_address(const FtnAddress& address, char* buffer);
// Writes the address to standard output, without a newline.
void print_address(const FtnAddress& address);
