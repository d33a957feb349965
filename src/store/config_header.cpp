// The header values of the loaded configuration and the entries of its AKA,
// packer and group-defaults blocks, the same for both stores.
#include "store/config_store.h"

#include "addr/address.h"
#include "base/bytes.h"
#include "store/layout.h"
#include "store/store_backend.h"

uint16_t node_count() { return get_u16(store_header() + HDR_NODE_COUNT); }
uint16_t area_count() { return get_u16(store_header() + HDR_AREA_COUNT); }
uint16_t node_record_size() { return get_u16(store_header() + HDR_NODE_RECORD_SIZE); }
uint16_t max_areas() { return get_u16(store_header() + HDR_MAX_AREAS); }
uint16_t max_node_count() { return get_u16(store_header() + HDR_MAX_NODE_COUNT); }
uint8_t aka_count() { return get_u8(store_header() + HDR_AKA_COUNT); }
uint8_t forward_count() { return get_u8(store_header() + HDR_FORWARD_COUNT); }
uint8_t group_default_count() { return get_u8(store_header() + HDR_GROUP_DEFAULT_COUNT); }
uint16_t group_default_size() { return get_u16(store_header() + HDR_GROUP_DEFAULT_SIZE); }

size_t area_bit_bytes() {
  const uint16_t size = node_record_size();
  return size > NODE_FIXED_SIZE ? size - NODE_FIXED_SIZE : 0;
}

FtnAddress main_address() {
  // Entry 0 regardless of aka_count: FastEcho's main address is always there,
  // and the load refused an AKA block too short to hold it.
  const BlockBytes akas = aka_block();
  if (!akas.present() || akas.size < AKA_ENTRY_SIZE) return zero_address;
  return read_address(akas.data);
}

bool aka_address(unsigned index, FtnAddress& out) {
  const BlockBytes akas = aka_block();
  if (index >= aka_count() || !akas.present()) return false;
  if (index >= akas.size / AKA_ENTRY_SIZE) return false;
  out = read_address(akas.data + static_cast<size_t>(index) * AKA_ENTRY_SIZE);
  return true;
}

bool packer_name(unsigned index, std::string_view& out) {
  const BlockBytes packers = packer_block();
  if (!packers.present() || index >= packers.size / PACKER_ENTRY_SIZE) return false;
  out = field_text(packers.data + static_cast<size_t>(index) * PACKER_ENTRY_SIZE, PACKER_NAME_WIDTH);
  return true;
}

const uint8_t* group_template(uint8_t group) {
  const BlockBytes defaults = group_defaults_block();
  if (!defaults.present()) return nullptr;
  const size_t entry_size = group_default_size();
  // An entry too small to hold the template is no template at all.
  if (entry_size < GROUP_DEFAULT_MIN_SIZE) return nullptr;
  const unsigned count = group_default_count();
  const size_t whole_entries = defaults.size / entry_size;
  for (unsigned i = 0; i < count; ++i) {
    // Entries only lie further on: once one is cut off by the block's end, so
    // is every later one.
    if (i >= whole_entries) return nullptr;
    const uint8_t* entry = defaults.data + i * entry_size;
    if (entry[GROUP_DEFAULT_GROUP] == group) return entry + GROUP_DEFAULT_TEMPLATE;
  }
  return nullptr;
}
