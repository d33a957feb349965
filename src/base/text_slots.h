#pragma once

#include "base/message.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Short texts that a report copies many times, kept by index (a table
// position) in slots of OUT_PADDED bytes each: the text's length in the first
// byte, then the text. Where TextCache finds a text through its entry, a slot
// lies where the index alone says, and one fixed move copies it into the
// output (the area lines of "check node": benchmark row "large, check node
// all", 4.97 ms, 6.10 ms with the lines in a TextCache). A slot holds a text of
// up to SLOT - 1 bytes; an empty slot (length 0) holds none.
class TextSlots {
 public:
  static constexpr size_t SLOT = OUT_PADDED;

  // Takes room for `count` empty slots when that fits in `budget_bytes`;
  // without room every slot stays empty (ready() is false).
  void take_room(size_t count, size_t budget_bytes) {
    // One slot more: the fixed move of the last text reads into it.
    const size_t bytes = (count + 1) * SLOT;
    if (bytes <= budget_bytes) slots_.assign(bytes, 0);
  }

  bool ready() const { return !slots_.empty(); }

  // Room in the slot of `index` (below the count) for a text of `size` bytes,
  // which the caller writes there: null, and the slot left empty, when the
  // text is empty or too long for a slot.
  char* room(uint32_t index, size_t size) {
    if (size == 0 || size >= SLOT) return nullptr;
    char* slot = slots_.data() + static_cast<size_t>(index) * SLOT;
    slot[0] = static_cast<char>(size);
    return slot + 1;
  }

  // Appends the text of `index` to standard output: false when its slot is
  // empty (or there are no slots).
  bool append(uint32_t index) const {
    if (slots_.empty()) return false;
    const char* slot = slots_.data() + static_cast<size_t>(index) * SLOT;
    const size_t size = static_cast<uint8_t>(slot[0]);
    if (size == 0) return false;
    out_append_padded(slot + 1, size);
    return true;
  }

 private:
  std::vector<char> slots_;
};
