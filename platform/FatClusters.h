#pragma once
// The clusters of a FAT or exFAT file system. The Sleuth Kit numbers these
// file systems' blocks by sector; a cluster is taken or free as a whole, so
// one look at any of its sectors says it for all of them.

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// Bytes a cluster holds; nullopt when the sector is neither a FAT boot
// sector (bytes per sector 512 to 4096, sectors per cluster a power of two up
// to 128) nor an exFAT one (its name, sector shift 9 to 12, cluster up to
// 32 MiB).
[[nodiscard]] std::optional<std::uint64_t> FatClusterBytes(std::span<const std::uint8_t> boot);

// Whether `isLive` holds for any of the `count` blocks from `first` on, where
// blocks are taken or freed `unitBlocks` at a time in aligned units: asked of
// every `unitBlocks`-th block from `first` and of the last, so of at least
// one block in each unit they touch, wherever `first` lies in its unit.
template <typename IsLive>
[[nodiscard]] bool AnyBlockIsLive(std::uint64_t first, std::uint64_t count, std::uint64_t unitBlocks, IsLive isLive) {
  if (count == 0) return false;
  const std::uint64_t step = unitBlocks == 0 ? 1 : unitBlocks;
  for (std::uint64_t at = 0; at < count; at += step) {
    if (isLive(first + at)) return true;
  }
  // The last block's unit, where `first` does not begin one.
  return isLive(first + count - 1);
}

}  // namespace platform
