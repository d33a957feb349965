#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts that a report writes many times, made once per run and then copied: a
// node's address in the subscriber lists of "check area", an area's line in the
// node reports of "check node". Kept by a small index (a table position), in
// one growing buffer; the caller never keeps a view past the next call. The
// cache holds at most `budget_bytes`: past that, texts are made each time they
// are asked for (the small build keeps its memory so).
class TextCache {
 public:
  TextCache() = default;
  explicit TextCache(size_t budget_bytes) : budget_(budget_bytes) {}

  // The text for `index` (below `count`, the number of indexes there are): the
  // stored one, or else the one that make(std::string& texts) appends to
  // `texts`, which must not be empty.
  template <typename Make>
  std::string_view get(uint32_t index, size_t count, Make make) {
    if (index < entries_.size()) {
      const Entry& entry = entries_[index];
      if (entry.size != 0) return {texts_.data() + entry.at, entry.size};
    }
    return make_text(index, count, make);
  }

 private:
  struct Entry {
    uint32_t at = 0;
    uint32_t size = 0;  // 0: not made yet
  };

  // A text not stored yet: made, and stored while the budget allows.
  template <typename Make>
  std::string_view make_text(uint32_t index, size_t count, Make make) {
    if (entries_.size() <= index && !grow(index, count)) {
      scratch_.clear();
      make(scratch_);
      return scratch_;
    }
    Entry& entry = entries_[index];
    if (entry.size == 0) {
      if (held_bytes() >= budget_) {
        scratch_.clear();
        make(scratch_);
        return scratch_;
      }
      // The texts' room is taken once, for as many as the budget can hold:
      // grown by doubling, the buffer would hold its old and its new room at
      // once, twice the budget and more. Room never written takes no memory.
      if (texts_.empty()) texts_.reserve(std::min(budget_ - held_bytes(), count * TEXT_ROOM));
      entry.at = static_cast<uint32_t>(texts_.size());
      make(texts_);
      entry.size = static_cast<uint32_t>(texts_.size() - entry.at);
    }
    return {texts_.data() + entry.at, entry.size};
  }

  size_t held_bytes() const { return entries_.size() * sizeof(Entry) + texts_.size(); }

  // Makes room for entries up to `index`: all `count` at once while the budget
  // allows, else only as far as the index reached. False when even that does
  // not fit.
  bool grow(uint32_t index, size_t count) {
    const size_t wanted = count > index ? count : index + size_t{1};
    if (wanted * sizeof(Entry) + texts_.size() <= budget_) {
      entries_.resize(wanted);
      return true;
    }
    if ((index + size_t{1}) * sizeof(Entry) + texts_.size() > budget_) return false;
    // Taken once, as the texts' room is: entries added one index at a time
    // would double the vector past the budget.
    if (entries_.capacity() == 0) entries_.reserve(std::min(count, budget_ / sizeof(Entry)));
    entries_.resize(index + size_t{1});
    return true;
  }

  // Room for one text when the room is first taken: a report's line of an
  // area or a node's address, even in a code page's multi-byte form.
  static constexpr size_t TEXT_ROOM = 64;

  size_t budget_ = SIZE_MAX;
  std::vector<Entry> entries_;
  std::string texts_;
  std::string scratch_;
};
