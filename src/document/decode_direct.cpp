// A record decoded straight from the JSON reader's events.
#include "document/decode_direct.h"

#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "document/decode_record.h"
#include "document/document_text.h"
#include "text/code_page.h"

#include <algorithm>
#include <deque>

// The fields a record of a kind and size shows, in their order, and the bits
// they own: made once for each.
struct DirectRecord::Plan {
  const RecordKind* kind;
  size_t size;
  std::vector<const Field*> fields;
  std::vector<std::string_view> names;  // the fields' names, measured once
  const std::vector<uint8_t>* named;
};

namespace {

const DirectRecord::Plan& plan_for(const RecordKind& kind, size_t size) {
  static std::deque<DirectRecord::Plan> known;  // a deque keeps them in place as it grows
  for (const DirectRecord::Plan& plan : known)
    if (plan.kind == &kind && plan.size == size) return plan;
  DirectRecord::Plan plan{&kind, size, {}, {}, &named_bits_for(kind, size)};
  for (const Field& field : kind.fields)
    if (field.kind != FieldKind::derived && field.offset + field_width(field, size) <= size) {
      plan.fields.push_back(&field);
      plan.names.emplace_back(field.name);
    }
  known.push_back(std::move(plan));
  return known.back();
}

// An offset key of the "unnamed" object as the dump writes it: decimal, with
// no leading zero.
bool offset_of_key(std::string_view key, size_t& offset) {
  if (key.empty() || key.size() > 7 || (key[0] == '0' && key.size() > 1)) return false;
  offset = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return false;
    offset = offset * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

}  // namespace

void DirectRecord::start(const RecordKind& kind, size_t size, uint8_t* out) {
  plan_ = &plan_for(kind, size);
  out_ = out;
  size_ = size;
  regular_ = true;
  depth_ = 1;
  expect_ = Expect::key;
  next_field_ = 0;
  field_ = nullptr;
  unnamed_seen_ = false;
  unnamed_end_ = 0;
  texts_.clear();
}

void DirectRecord::key(std::string_view key) {
  if (!regular_) return;
  if (expect_ == Expect::unnamed_key) {
    // Offsets in rising order, each past the bytes before: no key comes
    // twice, no bytes overlap.
    size_t offset = 0;
    if (!offset_of_key(key, offset) || offset >= size_ || offset < unnamed_end_) {
      stray();
      return;
    }
    offset_ = offset;
    expect_ = Expect::unnamed_hex;
    return;
  }
  if (expect_ != Expect::key || unnamed_seen_) {
    stray();
    return;
  }
  if (next_field_ < plan_->fields.size() && key == plan_->names[next_field_]) {
    field_ = plan_->fields[next_field_++];
    expect_ = Expect::value;
  } else if (key == "unnamed") {
    unnamed_seen_ = true;
    expect_ = Expect::unnamed_object;
  } else {
    stray();
  }
}

void DirectRecord::string(std::string_view text) {
  if (!regular_) return;
  if (expect_ == Expect::unnamed_hex) {
    unnamed_hex(text);
    return;
  }
  if (expect_ == Expect::flag) {
    const FlagBit* bit = flag_named(*field_, text);
    if (bit == nullptr) {
      stray();
      return;
    }
    uint8_t* at = out_ + field_->offset + bit->byte;
    *at = static_cast<uint8_t>(*at | bit->mask);
    return;
  }
  uint8_t* const at = value_place();
  if (at == nullptr) return;
  switch (field_->kind) {
    case FieldKind::text:
      text_value(text);
      return;
    case FieldKind::address: {
      const std::optional<FtnAddress> address = address_of_text(text);
      if (address)
        write_address(at, *address);
      else
        stray();
      return;
    }
    case FieldKind::groups: {
      GroupSet set;
      for (const char c : text) {
        const int group = group_index(c);
        if (group == GROUP_INVALID) {
          stray();
          return;
        }
        group_add(set, group);
      }
      std::copy(set.bytes, set.bytes + 4, at);
      return;
    }
    case FieldKind::group: {
      const int group = text.size() == 1 ? group_index(text[0]) : GROUP_INVALID;
      if (group == GROUP_INVALID)
        stray();
      else
        at[0] = static_cast<uint8_t>(group);
      return;
    }
    case FieldKind::word: {
      const size_t value = word_value(*field_, text);
      if (value == field_->words.size())
        stray();
      else
        put_field_value(*field_, at, static_cast<uint32_t>(value));
      return;
    }
    default:
      stray();
      return;
  }
}

// A text as decode_record takes it, from the code page, with no NUL in it and
// no longer than its field.
void DirectRecord::text_value(std::string_view text) {
  const size_t width = field_width(*field_, size_);
  if (!file_text_from_utf8(text, text_bytes_) || text_bytes_.size() > width ||
      text_bytes_.find('\0') != std::string::npos) {
    stray();
    return;
  }
  uint8_t* at = out_ + field_->offset;
  std::copy(text_bytes_.begin(), text_bytes_.end(), at);
  if (text_bytes_.size() < width) at[text_bytes_.size()] = 0;
  texts_.push_back({field_->offset, field_->offset + std::min(text_bytes_.size() + 1, width)});
}

// Unnamed bytes, which own no bit of a named field and lie under no text: the
// fields decoded before them set only their own bits, so the bytes go in
// beside them.
void DirectRecord::unnamed_hex(std::string_view hex) {
  expect_ = Expect::unnamed_key;
  const size_t count = hex.size() / 2;
  hex_bytes_.resize(count);
  if (count > size_ - offset_ || !hex_into(hex, hex_bytes_.data())) {
    stray();
    return;
  }
  const size_t end = offset_ + count;
  for (const Span& text : texts_)
    if (offset_ < text.end && text.begin < end) {
      stray();
      return;
    }
  const uint8_t* named = plan_->named->data() + offset_;
  uint8_t* at = out_ + offset_;
  for (size_t i = 0; i < count; ++i) {
    if ((hex_bytes_[i] & named[i]) != 0) {
      stray();
      return;
    }
    at[i] = static_cast<uint8_t>(at[i] | hex_bytes_[i]);
  }
  unnamed_end_ = std::max(end, offset_ + 1);
}

void DirectRecord::unsigned_number(unsigned long long value) {
  if (!regular_) return;
  if (expect_ == Expect::area_number) {
    const size_t limit = field_width(*field_, size_) * 8;
    if (value > 65535 || value >= limit) {
      stray();
      return;
    }
    bit_set(out_ + field_->offset, static_cast<uint32_t>(value));
    return;
  }
  uint8_t* const at = value_place();
  if (at == nullptr) return;
  switch (field_->kind) {
    case FieldKind::number:
    case FieldKind::word:
      if (value <= field_max(*field_))
        put_field_value(*field_, at, static_cast<uint32_t>(value));
      else
        stray();
      return;
    case FieldKind::signed_number:
      if (value <= 32767)
        put_u16(at, static_cast<uint16_t>(value));
      else
        stray();
      return;
    case FieldKind::group:
      if (value <= 255)
        at[0] = static_cast<uint8_t>(value);
      else
        stray();
      return;
    default:
      stray();
      return;
  }
}

void DirectRecord::negative_number(long long value) {
  if (!regular_) return;
  uint8_t* const at = value_place();
  if (at == nullptr) return;
  if (field_->kind != FieldKind::signed_number || value < -32768) {
    stray();
    return;
  }
  put_u16(at, static_cast<uint16_t>(static_cast<int16_t>(value)));
}

uint8_t* DirectRecord::value_place() {
  if (expect_ != Expect::value) {
    stray();
    return nullptr;
  }
  expect_ = Expect::key;
  return out_ + field_->offset;
}

void DirectRecord::open(bool object) {
  ++depth_;
  if (!regular_) return;
  if (expect_ == Expect::unnamed_object && object) {
    expect_ = Expect::unnamed_key;
  } else if (expect_ == Expect::value && !object && field_->kind == FieldKind::flags) {
    expect_ = Expect::flag;
  } else if (expect_ == Expect::value && !object && field_->kind == FieldKind::area_numbers) {
    expect_ = Expect::area_number;
  } else {
    stray();
  }
}

bool DirectRecord::close() {
  --depth_;
  if (depth_ == 0) {
    // Every field given, none waiting for its value.
    if (expect_ != Expect::key || next_field_ != plan_->fields.size()) stray();
    return true;
  }
  if (regular_) {
    // A list of flags or area numbers, or the unnamed bytes, is complete.
    if (expect_ == Expect::flag || expect_ == Expect::area_number || expect_ == Expect::unnamed_key)
      expect_ = Expect::key;
    else
      stray();
  }
  return false;
}
