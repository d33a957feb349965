#pragma once

#include "addr/address.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The small texts of the JSON document, read by the load and written by the
// dump (with the writers of dump_out.h): hex for bytes no field names,
// addresses in full, JSON strings.

// The shape of the document: raised whenever a name is renamed, removed or
// changes its meaning.
constexpr int DOCUMENT_FORMAT = 1;

// The bytes of a hex text (either case, two digits a byte), or nothing.
std::optional<std::string> bytes_of_hex(std::string_view hex);
// The same into `out`, which has room for hex.size() / 2 bytes; false (with
// `out` partly written) when the text is not hex.
bool hex_into(std::string_view hex, uint8_t* out);

// "zone:net/node.point", the point always written: the document names a node
// by the four numbers the file holds, with no defaults. (The dump writes it
// with put_address, dump_out.h.)
void append_address(std::string& out, const FtnAddress& address);
// Reads exactly that form (each number 0 to 65535), or nothing.
std::optional<FtnAddress> address_of_text(std::string_view text);

// Appends `utf8` as a JSON string, quoted and escaped.
void append_json_string(std::string& out, std::string_view utf8);
