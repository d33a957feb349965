#include "addr/address.h"

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/message.h"

#include <cstdio>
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

int parse_address(const char* text, const FtnAddress& main_address, FtnAddress& out) {
  std::string_view rest = usable_text(text);
  if (rest.empty()) return 1;

  out = FtnAddress{main_address.zone, main_address.net, main_address.node, 0};
  if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    out.zone = leading_number_u16(rest);
    rest = after(rest, colon);
  }
  if (size_t slash = rest.find('/'); slash == 0) {
    rest = rest.substr(1);
  } else if (slash != std::string_view::npos) {
    out.net = leading_number_u16(rest);
    rest = after(rest, slash);
  }
  // "15" and "15.2" name a node of the own net, ".2" a point of the own node.
  size_t dot = rest.find('.');
  if (dot != 0) out.node = leading_number_u16(rest);
  if (dot != std::string_view::npos) out.point = leading_number_u16(after(rest, dot));
  return 0;
}

int parse_mask(const char* text, const FtnAddress& main_address, AddressMask& out) {
  std::string_view rest = usable_text(text);
  if (rest.empty()) return 1;
  // A "*" selects everything from its field on, so nothing behind it counts.
  if (size_t star = rest.find('*'); star != std::string_view::npos) rest = rest.substr(0, star + 1);

  out = AddressMask{main_address.zone, MASK_ANY, MASK_ANY, MASK_ANY};

  if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    out.zone = leading_number_u16(rest);
    rest = after(rest, colon);
  } else if (rest.front() == '*') {
    out.zone = MASK_ANY;
    return 0;
  }

  std::string_view node_part;
  if (!rest.empty() && rest.front() == '*') return 0;
  if (!rest.empty() && rest.front() == '/') {
    out.net = main_address.net;
    node_part = rest.substr(1);
  } else if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
    out.net = leading_number_u16(rest);
    node_part = after(rest, slash);
  } else if (rest.find('.') == std::string_view::npos && rest.find('*') != std::string_view::npos) {
    // "43*": every net whose number begins with these (at most two) digits.
    uint16_t prefix = leading_number_u16(rest);
    if (prefix > 99) return 1;
    out.net = prefix;
    out.node = MASK_NET_PREFIX;
    return 0;
  } else {
    out.net = main_address.net;
    node_part = rest;
  }

  if (!node_part.empty() && node_part.front() == '*') return 0;
  out.node = (!node_part.empty() && node_part.front() == '.') ? main_address.node : leading_number_u16(node_part);

  // A node without a point part means the node itself, none of its points.
  size_t dot = node_part.find('.');
  if (dot == std::string_view::npos) {
    out.point = 0;
  } else if (dot + 1 < node_part.size() && node_part[dot + 1] == '*') {
    out.point = MASK_ANY;
  } else {
    out.point = leading_number_u16(after(node_part, dot));
  }
  return 0;
}

int address_matches(const FtnAddress& address, const AddressMask& mask) {
  if (mask.zone == MASK_ANY) return 1;
  if (address.zone != mask.zone) return 0;
  if (mask.net == MASK_ANY) return 1;
  if (mask.net < 100 && mask.node == MASK_NET_PREFIX) {
    unsigned net = address.net;
    while (net > 99) net /= 10;
    return net == mask.net ? 1 : 0;
  }
  if (address.net != mask.net) return 0;
  if (mask.node == MASK_ANY) return 1;
  if (address.node != mask.node) return 0;
  if (mask.point == MASK_ANY) return 1;
  return address.point == mask.point ? 1 : 0;
}

int format_address(const FtnAddress& address, char* buffer) {
  unsigned zone = address.zone, net = address.net, node = address.node, point = address.point;
  // The longest text, "65535:65535/65535.65535", fills ADDRESS_TEXT_SIZE exactly.
  if (point != 0) return std::snprintf(buffer, ADDRESS_TEXT_SIZE, "%u:%u/%u.%u", zone, net, node, point);
  return std::snprintf(buffer, ADDRESS_TEXT_SIZE, "%u:%u/%u", zone, net, node);
}

void print_address(const FtnAddress& address) {
  char text[ADDRESS_TEXT_SIZE];
  format_address(address, text);
  out_text("%s", text);
}
