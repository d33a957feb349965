#include "addr/address.h"

#include "base/ascii.h"
#include "base/bytes.h"

#include <optional>
#include <string_view>

namespace {

// The characters an address or mask is made of. A typed address ends at the first
// other character, so "2:5020/15,pw" or "15 extra" still name node 15.
bool is_address_char(char c) { return is_digit(c) || c == ':' || c == '/' || c == '.' || c == '*'; }

std::string_view usable_text(const char* text) {
  size_t length = 0;
  while (text[length] != '\0' && is_address_char(text[length])) ++length;
  return {text, length};
}

std::string_view after(std::string_view text, size_t position) { return text.substr(position + 1); }

size_t count_of(std::string_view text, char c) {
  size_t count = 0;
  for (char t : text) count += t == c ? 1 : 0;
  return count;
}

// Reads the numbers of one text and remembers whether any of them did not fit
// the 16 bits of an address field: such a text names no address at all, and
// wrapping it round would name another node.
struct NumberReader {
  bool too_large = false;
  uint16_t operator()(std::string_view text) {
    const std::optional<uint16_t> number = leading_number_u16(text);
    if (!number) too_large = true;
    return number.value_or(0);
  }
};

// The mask after its zone has been read: `rest` is the text behind the zone.
ParseResult parse_mask_fields(std::string_view rest, const FtnAddress& main_address, NumberReader& number,
                              AddressMask& out) {
  std::string_view node_part;
  if (!rest.empty() && rest.front() == '*') return ParseResult::ok;
  if (!rest.empty() && rest.front() == '/') {
    out.fixed.net = main_address.net;
    node_part = rest.substr(1);
  } else if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
    out.fixed.net = number(rest);
    node_part = after(rest, slash);
  } else if (rest.find('.') == std::string_view::npos && rest.find('*') != std::string_view::npos) {
    // "43*": every net whose number begins with these (at most two) digits.
    const uint16_t prefix = number(rest);
    if (number.too_large) return ParseResult::too_large;
    if (prefix > 99) return ParseResult::not_address;
    out.fixed.net = prefix;
    out.fixed_fields = 2;
    out.net_prefix = true;
    return ParseResult::ok;
  } else {
    out.fixed.net = main_address.net;
    node_part = rest;
  }
  out.fixed_fields = 2;

  if (!node_part.empty() && node_part.front() == '*') return ParseResult::ok;
  out.fixed.node = (!node_part.empty() && node_part.front() == '.') ? main_address.node : number(node_part);
  out.fixed_fields = 3;

  // A node without a point part means the node itself, none of its points.
  size_t dot = node_part.find('.');
  if (dot == std::string_view::npos) {
    out.fixed.point = 0;
  } else if (dot + 1 < node_part.size() && node_part[dot + 1] == '*') {
    return ParseResult::ok;
  } else {
    out.fixed.point = number(after(node_part, dot));
  }
  out.fixed_fields = 4;
  return ParseResult::ok;
}

// FastEcho's mask values: 65535 in a field selects every value of it and of
// the fields after it, and a node of 65534 behind a net of 0 to 99 stands for
// every net that begins with those digits ("7:50/65534" is "7:50*"). A sysop's
// lists of masks use both, so a typed mask keeps them; an address typed for
// one node never goes through here and names exactly what it says.
constexpr uint16_t MASK_ANY = 0xFFFF;
constexpr uint16_t MASK_NET_PREFIX = 0xFFFE;

void widen_reserved_values(AddressMask& mask) {
  const uint16_t fields[] = {mask.fixed.zone, mask.fixed.net, mask.fixed.node, mask.fixed.point};
  for (uint8_t i = 0; i < mask.fixed_fields; ++i) {
    if (fields[i] == MASK_ANY) {
      mask.fixed_fields = i;
      mask.net_prefix = false;
      return;
    }
    if (i == 2 && fields[i] == MASK_NET_PREFIX && mask.fixed.net < 100) {
      mask.fixed_fields = 2;
      mask.net_prefix = true;
      return;
    }
  }
}

}  // namespace

FtnAddress read_address(const uint8_t* bytes) {
  return FtnAddress{get_u16(bytes), get_u16(bytes + 2), get_u16(bytes + 4), get_u16(bytes + 6)};
}

void write_address(uint8_t* bytes, const FtnAddress& address) {
  put_u16(bytes, address.zone);
  put_u16(bytes + 2, address.net);
  put_u16(bytes + 4, address.node);
  put_u16(bytes + 6, address.point);
}

ParseResult parse_address(const char* text, const FtnAddress& main_address, FtnAddress& out) {
  std::string_view rest = usable_text(text);
  if (rest.empty()) return ParseResult::not_address;
  // "2:5020/*" or "2:5020/16.1.2" is no one node: taking its leading part
  // would edit or create another node than the sysop thought of.
  if (rest.find('*') != std::string_view::npos || count_of(rest, ':') > 1 || count_of(rest, '/') > 1 ||
      count_of(rest, '.') > 1)
    return ParseResult::not_single;

  NumberReader number;
  out = FtnAddress{main_address.zone, main_address.net, main_address.node, 0};
  if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    out.zone = number(rest);
    rest = after(rest, colon);
  }
  if (size_t slash = rest.find('/'); slash == 0) {
    rest = rest.substr(1);
  } else if (slash != std::string_view::npos) {
    out.net = number(rest);
    rest = after(rest, slash);
  }
  // "15" and "15.2" name a node of the own net, ".2" a point of the own node.
  size_t dot = rest.find('.');
  if (dot != 0) out.node = number(rest);
  if (dot != std::string_view::npos) out.point = number(after(rest, dot));
  return number.too_large ? ParseResult::too_large : ParseResult::ok;
}

ParseResult parse_mask(const char* text, const FtnAddress& main_address, AddressMask& out) {
  std::string_view rest = usable_text(text);
  if (rest.empty()) return ParseResult::not_address;
  // A "*" selects everything from its field on, so nothing behind it counts.
  if (size_t star = rest.find('*'); star != std::string_view::npos) rest = rest.substr(0, star + 1);

  NumberReader number;
  out = AddressMask{};
  out.fixed.zone = main_address.zone;
  if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    out.fixed.zone = number(rest);
    rest = after(rest, colon);
  } else if (rest.front() == '*') {
    return ParseResult::ok;
  }
  out.fixed_fields = 1;

  const ParseResult result = parse_mask_fields(rest, main_address, number, out);
  if (number.too_large) return ParseResult::too_large;
  if (result == ParseResult::ok) widen_reserved_values(out);
  return result;
}

bool address_matches(const FtnAddress& address, const AddressMask& mask) {
  if (mask.fixed_fields < 1) return true;
  if (address.zone != mask.fixed.zone) return false;
  if (mask.fixed_fields < 2) return true;
  if (mask.net_prefix) {
    unsigned net = address.net;
    while (net > 99) net /= 10;
    return net == mask.fixed.net;
  }
  if (address.net != mask.fixed.net) return false;
  if (mask.fixed_fields < 3) return true;
  if (address.node != mask.fixed.node) return false;
  if (mask.fixed_fields < 4) return true;
  return address.point == mask.fixed.point;
}

int format_address(const FtnAddress& address, char* buffer) {
  // The longest text, "65535:65535/65535.65535", and its NUL fill ADDRESS_TEXT_SIZE exactly.
  char* end = put_decimal(buffer, address.zone);
  *end++ = ':';
  end = put_decimal(end, address.net);
  *end++ = '/';
  end = put_decimal(end, address.node);
  if (address.point != 0) {
    *end++ = '.';
    end = put_decimal(end, address.point);
  }
  *end = 0;
  return static_cast<int>(end - buffer);
}
