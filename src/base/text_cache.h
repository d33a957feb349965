#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts that a report writes many times, made once per run and then copied: a
// node's address in the subscriber lists of "check area", an area's line in the
// node reports of "check node". Kept by a small index (a table position), in
// one growing buffer; the caller never keeps a view past the next call.
class TextCache {
 public:
  // The text for `index` (below `count`, the number of indexes there are): the
  // stored one, or else the one that make(std::string& texts) appends to
  // `texts`, which must not be empty.
  template <typename Make>
  std::string_view get(uint32_t index, size_t count, Make make) {
    if (entries_.size() <= index) entries_.resize(count > index ? count : index + 1u);
    Entry& entry = entries_[index];
    if (entry.size == 0) {
      entry.at = texts_.size();
      make(texts_);
      entry.size = texts_.size() - entry.at;
    }
    return std::string_view(texts_).substr(entry.at, entry.size);
  }

 private:
  struct Entry {
    size_t at = 0;
    size_t size = 0;  // 0: not made yet
  };
  std::vector<Entry> entries_;
  std::string texts_;
};
