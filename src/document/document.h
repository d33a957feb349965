#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

// The configuration as one JSON document, and back (tarvik dump, load, edit).
// man/tarvik-json.5 documents every name; src/document/record_fields.cpp
// holds them.

// Writes the loaded configuration as the document, in pieces handed to
// `sink` as they are made. Returns 0, or the exit code after the message (a
// read that failed).
int dump_configuration(const std::function<void(std::string_view)>& sink);

// A document read and checked as a whole, and the configuration it describes,
// ready to take the place of the loaded one.
struct LoadedDocument {
  std::vector<uint8_t> front;  // the header and the extension area
  int tables_fd = -1;          // a scratch file: the node table, then the area table
  uint64_t tables_length = 0;
  std::string source_digest;   // the document's "digest": the file it was dumped from (empty: none)
  std::string digest;          // the digest of the configuration it describes
  size_t node_count = 0;
  size_t area_count = 0;
};

// Reads the document from the open file `fd` (`name` says which in messages:
// a path, or "standard input") and checks it whole. Returns 0 with `out`
// filled; or 1 after the problems, each "<JSON path>: <what is wrong>", and
// a last line that counts them; or 1 after the message of a read that failed.
int read_document(int fd, const std::string& name, LoadedDocument& out);

// Whether --force was given: a load replaces the configuration even when it
// changed since the dump.
void set_force_load(bool on);
bool force_load();

class ConfigSession;

// Puts the configuration of a document read by read_document in the place of
// the open one (`name` names the document in messages): unless --force was
// given, only when the open file is the one the document was dumped from
// (else the message says what to do: `again`, "dump it again and ...").
// Returns 0 (also for a document that changes nothing: "No changes made"),
// or 1 after the message.
int put_document_in_place(LoadedDocument& document, const std::string& name, const char* again,
                          ConfigSession& session);
