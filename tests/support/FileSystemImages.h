#pragma once
// Small images of the file systems the free-space map reads, as their mkfs
// tools make them, and the byte changes that damage them.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/DriveImages.h"

namespace testing_support {

enum class FileSystemKind { Fat32, Exfat, Ntfs, Ext4 };

inline const char* KindName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::Fat32: return "FAT32";
    case FileSystemKind::Exfat: return "exFAT";
    case FileSystemKind::Ntfs: return "NTFS";
    case FileSystemKind::Ext4: return "ext4";
  }
  return "";
}

// Makes an empty file system of the kind in a new file `image` of `mib` MiB
// (FAT32 needs 36 at least); false when its tool is missing or fails.
[[nodiscard]] inline bool MakeFileSystemImage(FileSystemKind kind, const std::string& image, int mib) {
  std::filesystem::remove(image);
  std::string command;
  const std::string quoted = Quoted(image);
  switch (kind) {
    case FileSystemKind::Fat32:
      if (FindTool("mkfs.vfat").empty()) return false;
      command = FindTool("mkfs.vfat") + " -F 32 -C " + quoted + " " + std::to_string(mib * 1024);
      break;
    case FileSystemKind::Exfat:
      if (FindTool("mkfs.exfat").empty()) return false;
      command = "truncate -s " + std::to_string(mib) + "M " + quoted + " && " + FindTool("mkfs.exfat") + " " + quoted;
      break;
    case FileSystemKind::Ntfs:
      if (FindTool("mkfs.ntfs").empty()) return false;
      command = "truncate -s " + std::to_string(mib) + "M " + quoted + " && " + FindTool("mkfs.ntfs") + " -F -Q -q " +
                quoted;
      break;
    case FileSystemKind::Ext4:
      if (FindTool("mkfs.ext4").empty()) return false;
      command = FindTool("mkfs.ext4") + " -q -F -b 1024 " + quoted + " " + std::to_string(mib) + "M";
      break;
  }
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes an MBR partition entry (type, first sector, sector count) into `image`.
inline void WritePartition(const std::string& image, int slot, unsigned char type, std::uint32_t first,
                           std::uint32_t count) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char entry[16] = {};
  entry[4] = type;
  for (int i = 0; i < 4; ++i) {
    entry[8 + i] = static_cast<unsigned char>(first >> (8 * i));
    entry[12 + i] = static_cast<unsigned char>(count >> (8 * i));
  }
  file.seekp(446 + 16 * slot);
  file.write(reinterpret_cast<const char*>(entry), sizeof entry);
  file.seekp(510);
  file.write("\x55\xAA", 2);
}

inline std::vector<std::uint8_t> ReadImageBytes(const std::string& image) {
  std::ifstream file(image, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Writes `bytes` over the image at `offset`.
inline void Overwrite(const std::string& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian numbers of an image's bytes.
inline std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

inline std::vector<std::uint8_t> LittleEndianBytes(std::uint64_t value, int size) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

// The blocks holding an ext2/3/4 image's block bitmaps, one per group.
inline std::vector<std::uint64_t> ExtBlockBitmaps(const std::vector<std::uint8_t>& image) {
  const std::size_t super = 1024;
  const std::uint64_t blockSize = 1024ull << LittleEndian(image, super + 24, 4);
  const std::uint64_t blocks = LittleEndian(image, super + 4, 4);
  const std::uint64_t perGroup = LittleEndian(image, super + 32, 4);
  const std::uint64_t firstDataBlock = LittleEndian(image, super + 20, 4);
  const bool wide = (LittleEndian(image, super + 96, 4) & 0x80) != 0;
  const std::uint64_t descriptorSize = wide ? LittleEndian(image, super + 0xFE, 2) : 32;
  const std::uint64_t groups = (blocks - firstDataBlock + perGroup - 1) / perGroup;
  std::vector<std::uint64_t> bitmaps;
  for (std::uint64_t group = 0; group < groups; ++group) {
    const std::size_t at = static_cast<std::size_t>((firstDataBlock + 1) * blockSize + group * descriptorSize);
    bitmaps.push_back(LittleEndian(image, at, 4));
  }
  return bitmaps;
}

}  // namespace testing_support
