// The packer blocks of both types that the loaded file holds.
#include "store/packer_blocks.h"

#include "store/config_checks.h"
#include "store/config_path.h"
#include "store/store_backend.h"

int find_packer_blocks(std::vector<PackerBlockEntries>& out) {
  out.clear();
  const int fd = loaded_config_fd();
  const char* path = config_path().c_str();
  // The load has walked these heads already and found them sound, so the walk
  // can only fail where the file cannot be read.
  auto read_head = [fd, path](uint64_t offset, uint8_t* head) {
    return read_checked_at(fd, path, offset, head, BLOCK_HEAD_SIZE);
  };
  for (uint16_t type : PACKER_BLOCK_TYPES) {
    ExtensionBlocks blocks;
    const int found = find_blocks(store_header(), type, read_head, blocks);
    if (found != 0) return found;
    if (blocks.packer.found()) out.push_back({type, blocks.packer.size / PACKER_ENTRY_SIZE});
  }
  return 0;
}
