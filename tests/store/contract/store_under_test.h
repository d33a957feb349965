#pragma once

// Which of the two configuration stores this test binary was linked with, and
// what the tests expect of it where the two differ on purpose. The small
// build's streaming store keeps the ways of FastEcho's DOS tools that scripts
// and DOS systems rely on. The build sets TARVIK_SMALL_STORE to 1 for the
// binary linked with the streaming store, to 0 for the in-memory one.

#include <cstdint>

namespace storetest {

constexpr bool SMALL_STORE = TARVIK_SMALL_STORE != 0;

// The block type the store reads the packers from: FastEcho's 0x100A, or the
// DOS tools' 0x000A in the small build.
constexpr uint16_t expected_packer_block_type() { return SMALL_STORE ? 0x000A : 0x100A; }
// The packer block type that the store takes for a foreign block.
constexpr uint16_t other_packer_block_type() { return SMALL_STORE ? 0x100A : 0x000A; }
// The exit code of a save that failed: 2, or 1 in the small build.
constexpr int expected_save_failure() { return SMALL_STORE ? 1 : 2; }
// Whether a block the store keeps in memory may be 64 KiB or larger: the small
// build holds its blocks in buffers of 16-bit size and refuses such a file.
constexpr bool takes_large_blocks() { return !SMALL_STORE; }

}  // namespace storetest
