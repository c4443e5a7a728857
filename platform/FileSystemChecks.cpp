/*
 * Weighs the sizes a file system states about itself against the drive and against one another,
 * reading a few sectors through the caller's callback. DoubtBeforeWalk tests the extent first and
 * then hands over to the FAT, exFAT or ext test by type name; the first contradiction becomes the
 * answer's text, and nullopt means none was found. OwnFreeBytes gets a stored free count through
 * the same layout readers, and DoubtAfterWalk compares such a count with what a walk of the map
 * found. No state is kept between calls, so a sector may be read more than once.
 */
#include "platform/FileSystemChecks.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed read gives nullopt, not a partly filled buffer, so callers may index fixed offsets
// below `length` without further tests.
std::optional<Bytes> ReadBytes(const ReadDrive& read, std::uint64_t offset, std::size_t length) {
  Bytes bytes(length);
  if (!read(offset, bytes)) return std::nullopt;
  return bytes;
}

// Fields are little-endian and are built byte by byte, so alignment and host byte order do not
// matter: 00 02 gives 0x0200, or 512. The caller must have read up to `at` + 1. The 64-bit result
// leaves room for products of fields.
std::uint64_t U16(const Bytes& b, std::size_t at) { return std::uint64_t{b[at]} | std::uint64_t{b[at + 1]} << 8; }
std::uint64_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
std::uint64_t U64(const Bytes& b, std::size_t at) { return U32(b, at) | U32(b, at + 4) << 32; }

std::string Number(std::uint64_t value) { return std::to_string(value); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether the file system ends inside the drive.
std::optional<std::string> ExtentDoubt(const ClaimedFileSystem& fs) {
  if (fs.blockSize == 0) return "it has no block size";
  // Dividing the room, instead of multiplying the claimed count, keeps a wildly large count from
  // overflowing. A start at or past the drive's end gives 0 instead of a wrapped difference. With
  // a drive of 1048576 bytes, offset 512 and blocks of 4096, the room is 255 blocks, so a claim of
  // 256 is doubted.
  const std::uint64_t room = fs.offset < fs.driveBytes ? (fs.driveBytes - fs.offset) / fs.blockSize : 0;
  if (fs.blockCount <= room) return std::nullopt;
  return "it claims " + Number(fs.blockCount) + " blocks of " + Number(fs.blockSize) + " bytes, more than the " +
         Number(room) + " the drive holds";
}

// A FAT volume's boot sector, with the sizes that place its tables.
struct FatLayout {
  std::uint64_t bytesPerSector = 0;
  std::uint64_t sectorsPerCluster = 0;
  std::uint64_t reserved = 0;
  std::uint64_t fatCount = 0;
  std::uint64_t fatSectors = 0;
  std::uint64_t totalSectors = 0;
  std::uint64_t tablesEnd = 0;  // sectors before the first cluster
  std::uint64_t media = 0;
  std::uint64_t rootCluster = 0;
  std::uint64_t fsInfoSector = 0;

  std::uint64_t Clusters() const {
    // Tables that fill the volume, or a cluster size of zero, give no clusters instead of a
    // wrapped subtraction or a division by zero.
    return tablesEnd < totalSectors && sectorsPerCluster ? (totalSectors - tablesEnd) / sectorsPerCluster : 0;
  }

  static std::optional<FatLayout> Read(const ClaimedFileSystem& fs, const ReadDrive& read) {
    const auto boot = ReadBytes(read, fs.offset, 512);
    if (!boot) return std::nullopt;
    const Bytes& b = *boot;
    FatLayout layout;
    layout.bytesPerSector = U16(b, 11);
    layout.sectorsPerCluster = b[13];
    layout.reserved = U16(b, 14);
    layout.fatCount = b[16];
    // The 16-bit total is used when it is set; zero there means the count is in the 32-bit field.
    // The table size below follows the same rule.
    layout.totalSectors = U16(b, 19) ? U16(b, 19) : U32(b, 32);
    layout.media = b[21];
    layout.fatSectors = U16(b, 22) ? U16(b, 22) : U32(b, 36);
    layout.rootCluster = U32(b, 44);
    layout.fsInfoSector = U16(b, 48);
    // The root folder's size below is divided by this.
    if (layout.bytesPerSector == 0) return std::nullopt;
    // Root entries take 32 bytes and fill whole sectors: 512 entries in 512-byte sectors make 32
    // sectors. FAT32 states 0 entries here, which rounds to 0, as its root folder lives in
    // clusters.
    const std::uint64_t rootSectors = (U16(b, 17) * 32 + layout.bytesPerSector - 1) / layout.bytesPerSector;
    layout.tablesEnd = layout.reserved + layout.fatCount * layout.fatSectors + rootSectors;
    return layout;
  }
};

std::uint64_t FatEntryBits(const std::string& type) {
  if (type == "fat12") return 12;
  if (type == "fat16") return 16;
  return 32;
}

std::optional<std::string> FatDoubt(const ClaimedFileSystem& fs, const ReadDrive& read) {
  const auto layout = FatLayout::Read(fs, read);
  if (!layout) return "its boot sector cannot be read";
  // A flipped high bit in the reserved count shows here: 32 becoming 32800 leaves no room for
  // clusters in a volume of 20000 sectors.
  if (layout->tablesEnd >= layout->totalSectors) {
    return "its reserved area and tables take " + Number(layout->tablesEnd) + " of its " +
           Number(layout->totalSectors) + " sectors";
  }
  // Every FAT begins with the media byte and an end-of-chain entry; anything
  // else there means the boot sector puts its tables in the wrong place.
  const auto fat = ReadBytes(read, fs.offset + layout->reserved * layout->bytesPerSector, 4);
  // The second and third bytes are 0xFF in all three entry widths. The fourth differs between
  // them, so it is read but not compared.
  if (!fat || (*fat)[0] != layout->media || (*fat)[1] != 0xFF || (*fat)[2] != 0xFF) {
    return "no FAT begins where its boot sector puts the first one, after " + Number(layout->reserved) +
           " reserved sectors";
  }
  const std::uint64_t clusters = layout->Clusters();
  // The two extra entries are the reserved ones, 0 and 1. One 512-byte sector of FAT16 holds 4096
  // / 16 = 256 entries, enough for 254 clusters.
  if (layout->fatSectors * layout->bytesPerSector * 8 / FatEntryBits(fs.type) < clusters + 2) {
    return "its FAT of " + Number(layout->fatSectors) + " sectors is too small for its " + Number(clusters) +
           " clusters";
  }
  // Cluster numbers start at 2, so 100 clusters are numbered 2 to 101.
  if (fs.type == "fat32" && (layout->rootCluster < 2 || layout->rootCluster > clusters + 1)) {
    return "its root folder's cluster " + Number(layout->rootCluster) + " lies outside its " + Number(clusters) +
           " clusters";
  }
  return std::nullopt;
}

// An exFAT boot sector's fields that place the volume's parts.
struct ExfatLayout {
  std::uint64_t sectorBytes = 0;
  std::uint64_t volumeSectors = 0;
  std::uint64_t clusterHeapOffset = 0;
  std::uint64_t clusterCount = 0;
  std::uint64_t clusterSectors = 0;

  static std::optional<ExfatLayout> Read(const Bytes& b) {
    const std::uint64_t sectorShift = b[108];
    const std::uint64_t clusterShift = b[109];
    // Both shifts are bounded before use: sectors come out between 512 and 4096 bytes, and no
    // damaged byte can shift by more bits than the type has.
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25) return std::nullopt;
    ExfatLayout layout;
    layout.sectorBytes = std::uint64_t{1} << sectorShift;
    layout.volumeSectors = U64(b, 72);
    layout.clusterHeapOffset = U32(b, 88);
    layout.clusterCount = U32(b, 92);
    layout.clusterSectors = std::uint64_t{1} << clusterShift;
    return layout;
  }
};

// The checksum of an exFAT boot region's first eleven sectors, with the
// volume flags and the percentage in use left out as they change.
std::uint32_t ExfatBootChecksum(const Bytes& region, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (i == 106 || i == 107 || i == 112) continue;
    // Rotates the 32-bit sum right by one bit, then adds the next byte, wrapping on overflow. From
    // a sum of 1 and a byte of 2 comes 0x80000000 + 2.
    sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + region[i];
  }
  return sum;
}

std::optional<std::string> ExfatDoubt(const ClaimedFileSystem& fs, const ReadDrive& read) {
  const auto boot = ReadBytes(read, fs.offset, 512);
  if (!boot) return "its boot sector cannot be read";
  const auto layout = ExfatLayout::Read(*boot);
  if (!layout) return "its boot sector gives no sector or cluster size";
  // The region is counted in the volume's own sectors, so the first read has to supply their size:
  // 12 sectors are 6144 bytes at 512 each. The twelfth holds the checksum of the eleven before it,
  // repeated; its first copy is compared.
  const auto region = ReadBytes(read, fs.offset, 12 * layout->sectorBytes);
  if (!region || U32(*region, 11 * layout->sectorBytes) != ExfatBootChecksum(*region, 11 * layout->sectorBytes)) {
    return "its boot region does not match its checksum";
  }
  // A 32-bit count times at most 2^25 sectors stays below 2^57, so this sum cannot wrap.
  if (layout->clusterHeapOffset + layout->clusterCount * layout->clusterSectors > layout->volumeSectors) {
    return "its " + Number(layout->clusterCount) + " clusters run past its " + Number(layout->volumeSectors) +
           " sectors";
  }
  return std::nullopt;
}

// An ext2/3/4 superblock's block counts.
struct ExtCounts {
  std::uint64_t blocks = 0;
  std::uint64_t freeBlocks = 0;
  std::uint64_t blockSize = 0;

  static std::optional<ExtCounts> Read(const ClaimedFileSystem& fs, const ReadDrive& read) {
    const auto super = ReadBytes(read, fs.offset + 1024, 1024);
    // The superblock starts 1024 bytes into the file system. Its magic number must match, and the
    // size exponent is capped at 16 (64 MiB blocks) to keep the shift below in range.
    if (!super || U16(*super, 56) != 0xEF53 || U32(*super, 24) > 16) return std::nullopt;
    const Bytes& s = *super;
    const bool wide = (U32(s, 96) & 0x80) != 0;  // 64-bit block numbers
    ExtCounts counts;
    // The high halves count only when the 64-bit flag is set; otherwise those bytes are not taken
    // as part of the number.
    counts.blocks = U32(s, 4) | (wide ? U32(s, 0x150) << 32 : 0);
    counts.freeBlocks = U32(s, 12) | (wide ? U32(s, 0x158) << 32 : 0);
    counts.blockSize = std::uint64_t{1024} << U32(s, 24);
    return counts;
  }
};

std::optional<std::string> ExtDoubt(const ClaimedFileSystem& fs, const ReadDrive& read) {
  const auto counts = ExtCounts::Read(fs, read);
  if (!counts) return "its superblock cannot be read";
  if (counts->freeBlocks > counts->blocks) {
    return "it counts " + Number(counts->freeBlocks) + " free blocks of its " + Number(counts->blocks);
  }
  return std::nullopt;
}

bool IsFat(const std::string& type) { return type == "fat12" || type == "fat16" || type == "fat32"; }
// "exfat" does not match this prefix.
bool IsExt(const std::string& type) { return StartsWith(type, "ext"); }

}  // namespace

std::optional<std::string> DoubtBeforeWalk(const ClaimedFileSystem& fileSystem, const ReadDrive& read) {
  if (auto doubt = ExtentDoubt(fileSystem)) return doubt;
  if (IsFat(fileSystem.type)) return FatDoubt(fileSystem, read);
  if (fileSystem.type == "exfat") return ExfatDoubt(fileSystem, read);
  if (IsExt(fileSystem.type)) return ExtDoubt(fileSystem, read);
  // Other types, such as NTFS, pass on the extent test alone.
  return std::nullopt;
}

std::optional<std::uint64_t> OwnFreeBytes(const ClaimedFileSystem& fileSystem, const ReadDrive& read) {
  if (fileSystem.type == "fat32") {
    const auto layout = FatLayout::Read(fileSystem, read);
    if (!layout || layout->fsInfoSector == 0) return std::nullopt;
    const auto info = ReadBytes(read, fileSystem.offset + layout->fsInfoSector * layout->bytesPerSector, 512);
    if (!info || U32(*info, 0) != 0x41615252 || U32(*info, 484) != 0x61417272) return std::nullopt;
    const std::uint64_t freeClusters = U32(*info, 488);  // 0xFFFFFFFF: not known
    // Also turns away the "not known" mark, which is larger than a real cluster count.
    if (freeClusters > layout->Clusters()) return std::nullopt;
    return freeClusters * layout->sectorsPerCluster * layout->bytesPerSector;
  }
  if (IsExt(fileSystem.type)) {
    const auto counts = ExtCounts::Read(fileSystem, read);
    if (!counts || counts->freeBlocks > counts->blocks) return std::nullopt;
    return counts->freeBlocks * counts->blockSize;
  }
  return std::nullopt;
}

std::optional<std::string> DoubtAfterWalk(const ClaimedFileSystem& fileSystem, std::uint64_t ownFreeBytes,
                                          std::uint64_t mapFreeBytes) {
  // Counts kept by the file system lag a little behind its tables: only a
  // far smaller map is a sign of damage.
  const std::uint64_t volumeBytes = fileSystem.blockCount * fileSystem.blockSize;
  // With 500 MB counted free on a 1000 MB volume the slack is 50 MB, so a map showing 450 MB
  // passes and one showing 449 MB does not. The one percent floor matters for nearly full volumes:
  // 5 MB counted free there passes even against a map showing none.
  const std::uint64_t slack = std::max(ownFreeBytes / 10, volumeBytes / 100);
  if (mapFreeBytes + slack >= ownFreeBytes) return std::nullopt;
  // Keeps a sector size of zero from dividing the message's figures by zero.
  const std::uint64_t sector = std::max<std::uint64_t>(fileSystem.sectorSize, 1);
  return "its allocation map leaves " + Number(mapFreeBytes / sector) + " sectors free where it counts " +
         Number(ownFreeBytes / sector) + " free itself";
}

}  // namespace platform
