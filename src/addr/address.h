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
constexpr FtnAddress zero_address{};

// A mask selects addresses by their leading fields: the first `fixed_fields` of
// zone, net, node and point must equal those of `fixed`, the later ones may be
// anything. With `net_prefix` (zone fixed, net 0 to 99) the net matches when
// its leading digits equal `fixed.net`. Only parse_mask makes wildcards of
// FastEcho's reserved values; an FtnAddress is compared field by field, 65535
// included, so a node typed for an edit never turns into a wildcard.
struct AddressMask {
  FtnAddress fixed;
  uint8_t fixed_fields = 0;  // 0 (every address) to 4 (exactly `fixed`)
  bool net_prefix = false;
  bool operator==(const AddressMask&) const = default;
};
constexpr AddressMask any_mask{};

// The 8 bytes of an address in the file: zone, net, node, point, little-endian.
constexpr int ADDRESS_BYTES = 8;
FtnAddress read_address(const uint8_t* bytes);
void write_address(uint8_t* bytes, const FtnAddress& address);

// What a parser made of a text typed by the user.
enum class ParseResult {
  ok,
  not_address,  // no usable text (it does not begin with a digit, ':', '/', '.' or '*'), or a bad net prefix
  too_large,    // a number above 65535 in one of the fields
  not_single,   // an address with a '*' or a second ':', '/' or '.' (addresses only)
};

// Parses one address typed by the user; parts left out come from `main_address`
// (the system's first AKA) and the point defaults to 0. Text behind the usable
// part ("2:5020/15@fidonet") is ignored. The result does not depend on
// `main_address`, so a text can be checked before the configuration is loaded.
// Prints nothing.
ParseResult parse_address(const char* text, const FtnAddress& main_address, FtnAddress& out);

// Parses an address mask typed by the user ("*", "2:*", "5020/*", "15.*", "43*"),
// completing it from `main_address`; as for addresses, the result does not
// depend on `main_address`. FastEcho's reserved field values keep their
// meaning: 65535 in a field makes it and the later fields match anything
// ("7:65535/15" is "7:*"), and a node of 65534 behind a net of 0 to 99 is that
// net prefix ("7:50/65534" is "7:50*"). Prints nothing.
ParseResult parse_mask(const char* text, const FtnAddress& main_address, AddressMask& out);

// True when the address matches the mask.
bool address_matches(const FtnAddress& address, const AddressMask& mask);

// Writes "zone:net/node" or "zone:net/node.point" (point not 0) into `buffer`,
// which holds at least ADDRESS_TEXT_SIZE bytes; returns the length.
constexpr int ADDRESS_TEXT_SIZE = 24;
int format_address(const FtnAddress& address, char* buffer);
