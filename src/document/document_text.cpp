// Hex, addresses and JSON strings of the configuration's document.
#include "document/document_text.h"

#include "document/dump_out.h"

#include <array>
#include <charconv>

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a decimal number of at most 65535 from the start of `text`; moves past it.
std::optional<uint16_t> take_number(std::string_view& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || value > 65535) return std::nullopt;
  // No leading zeros beyond a single "0", no sign: one text for one number.
  if (text[0] == '0' && end - text.data() > 1) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return static_cast<uint16_t>(value);
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

bool hex_into(std::string_view hex, uint8_t* out) {
  // The value of each byte as a hex digit, 0xFF for none: the load reads
  // some megabytes of hex, and a look-up costs less than the comparisons.
  static const auto digits = [] {
    std::array<uint8_t, 256> table;
    for (int c = 0; c < 256; ++c) {
      const int value = hex_value(static_cast<char>(c));
      table[static_cast<size_t>(c)] = value < 0 ? 0xFF : static_cast<uint8_t>(value);
    }
    return table;
  }();
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    const uint8_t high = digits[static_cast<unsigned char>(hex[2 * i])];
    const uint8_t low = digits[static_cast<unsigned char>(hex[2 * i + 1])];
    if (high > 15 || low > 15) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

std::optional<std::string> bytes_of_hex(std::string_view hex) {
  std::string bytes(hex.size() / 2, '\0');
  if (!hex_into(hex, reinterpret_cast<uint8_t*>(bytes.data()))) return std::nullopt;
  return bytes;
}

void append_address(std::string& out, const FtnAddress& address) {
  char text[32];
  out.append(text, put_address(text, address));
}

std::optional<FtnAddress> address_of_text(std::string_view text) {
  FtnAddress address;
  const auto zone = take_number(text);
  if (!zone || !take_char(text, ':')) return std::nullopt;
  const auto net = take_number(text);
  if (!net || !take_char(text, '/')) return std::nullopt;
  const auto node = take_number(text);
  if (!node || !take_char(text, '.')) return std::nullopt;
  const auto point = take_number(text);
  if (!point || !text.empty()) return std::nullopt;
  address.zone = *zone;
  address.net = *net;
  address.node = *node;
  address.point = *point;
  return address;
}

void append_json_string(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += HEX_DIGITS[byte >> 4];
      out += HEX_DIGITS[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
}
