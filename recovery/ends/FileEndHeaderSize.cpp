// Formats whose header states the file's size, or the offsets and sizes of
// everything in it: the file ends there.

#include <algorithm>
#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

// What a header says: the file's size, or how many header bytes it needs
// to say it (more than given), or nothing (0, 0): cannot tell.
struct Extent {
  std::uint64_t Size = 0;
  std::size_t Need = 0;
};
using ExtentOf = Extent (*)(std::span<const std::uint8_t> head);
// The most header a finder of this kind gathers.
constexpr std::size_t kMaxHeaderExtent = 128 * 1024;

class HeaderExtentEnd final : public RecordWalker {
 public:
  // A size in a header is no proof of what lies before it: a start there is
  // not vouched for, only the end is taken.
  HeaderExtentEnd(std::size_t head, ExtentOf extent) : RecordWalker(head), extent_(extent) { SetSure(false); }

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at != 0) return GiveUp();
    const Extent extent = extent_(head);
    if (extent.Need > head.size()) return Need(extent.Need);
    // A size that does not even cover the header is no size.
    if (extent.Size < head.size()) return GiveUp();
    return EndAt(extent.Size);
  }

 private:
  ExtentOf extent_;
};

Extent Bmp(std::span<const std::uint8_t> h) {
  const std::uint32_t size = Le32(h.data() + 2);
  const std::uint32_t pixels = Le32(h.data() + 10);
  const std::uint32_t info = Le32(h.data() + 14);
  const bool knownInfo = info == 12 || info == 40 || info == 52 || info == 56 || info == 64 ||
                         info == 108 || info == 124;
  if (!knownInfo || pixels < 14 + info || pixels > size) return {};
  return {size};
}

Extent Cabinet(std::span<const std::uint8_t> h) { return {Le32(h.data() + 8)}; }
Extent Woff(std::span<const std::uint8_t> h) { return {Be32(h.data() + 8)}; }

Extent SunAudio(std::span<const std::uint8_t> h) {
  const std::uint32_t offset = Be32(h.data() + 4);
  const std::uint32_t size = Be32(h.data() + 8);
  if (offset < 24 || size == 0xFFFFFFFF) return {};
  return {std::uint64_t{offset} + size};
}

Extent Sqlite(std::span<const std::uint8_t> h) {
  const std::uint8_t* p = h.data();
  const std::uint32_t pageSize = Be16(p + 16) == 1 ? 65536u : Be16(p + 16);
  const std::uint32_t pages = Be32(p + 28);
  // The page count is valid only when written by the same change as the counter.
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || pages == 0 || Be32(p + 92) != Be32(p + 24)) return {};
  return {std::uint64_t{pageSize} * pages};
}

Extent SevenZip(std::span<const std::uint8_t> h) {
  const std::uint64_t offset = Le64(h.data() + 12);
  const std::uint64_t size = Le64(h.data() + 20);
  if (size == 0 || offset > (1ull << 48) || size > (1ull << 40)) return {};
  return {32 + offset + size};
}

// The primary volume descriptor at 32768: volume space size (blocks) and
// logical block size, in their little-endian halves.
Extent Iso9660(std::span<const std::uint8_t> h) {
  constexpr std::size_t pvd = 32768;
  if (h.size() < pvd + 132) return {0, pvd + 132};
  const std::uint64_t blocks = Le32(h.data() + pvd + 80);
  const std::uint64_t blockSize = Le16(h.data() + pvd + 128);
  if (blockSize < 512 || (blockSize & (blockSize - 1)) != 0) return {};
  return {blocks * blockSize};
}

// VirtualBox: data offset, then the allocated blocks with their extra bytes.
Extent Vdi(std::span<const std::uint8_t> h) {
  const std::uint8_t* p = h.data();
  const std::uint64_t data = Le32(p + 0x158);
  const std::uint64_t block = Le32(p + 0x178) + std::uint64_t{Le32(p + 0x17C)};
  const std::uint64_t allocated = Le32(p + 0x184);
  if (block == 0 || allocated > Le32(p + 0x180)) return {};
  return {data + allocated * block};
}

// Outlook: the header's end-of-file offset, 64-bit in Unicode files, 32-bit
// in ANSI ones.
Extent Pst(std::span<const std::uint8_t> h) {
  const std::uint16_t version = Le16(h.data() + 10);
  if (version >= 23) return {Le64(h.data() + 0xB8)};
  if (version == 14 || version == 15) return {Le32(h.data() + 0xA8)};
  return {};
}

// The bytes used, padded to 4 KiB as mksquashfs writes its images.
Extent Squashfs(std::span<const std::uint8_t> h) {
  const std::uint64_t used = Le64(h.data() + 40);
  return {used > (1ull << 50) ? 0 : (used + 4095) & ~std::uint64_t{4095}};
}

// Icons: the directory's entries, each an image's size and offset.
Extent Icon(std::span<const std::uint8_t> h) {
  const std::size_t count = Le16(h.data() + 4);
  const std::size_t directory = 6 + 16 * count;
  if (count == 0) return {};
  if (h.size() < directory) return {0, directory};
  std::uint64_t end = directory;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* entry = h.data() + 6 + 16 * k;
    end = std::max<std::uint64_t>(end, std::uint64_t{Le32(entry + 12)} + Le32(entry + 8));
  }
  return {end};
}

// TrueType and OpenType: the table directory's furthest table, each table
// padded to four bytes.
Extent Sfnt(std::span<const std::uint8_t> h) {
  const std::size_t tables = Be16(h.data() + 4);
  const std::size_t directory = 12 + 16 * tables;
  if (tables == 0) return {};
  if (h.size() < directory) return {0, directory};
  std::uint64_t end = directory;
  for (std::size_t k = 0; k < tables; ++k) {
    const std::uint8_t* record = h.data() + 12 + 16 * k;
    const std::uint64_t tableEnd = std::uint64_t{Be32(record + 8)} + Be32(record + 12);
    end = std::max<std::uint64_t>(end, (tableEnd + 3) & ~std::uint64_t{3});
  }
  return {end};
}

// ELF: the furthest of the header, the program and section header tables
// and the segments' bytes in the file.
Extent Elf(std::span<const std::uint8_t> h) {
  const std::uint8_t* p = h.data();
  const bool wide = p[4] == 2;
  const bool little = p[5] == 1;
  auto u16 = [&](std::size_t at) -> std::uint64_t { return little ? Le16(p + at) : Be16(p + at); };
  auto u32 = [&](std::size_t at) -> std::uint64_t { return little ? Le32(p + at) : Be32(p + at); };
  auto u64 = [&](std::size_t at) -> std::uint64_t { return little ? Le64(p + at) : Be64(p + at); };
  auto word = [&](std::size_t at) { return wide ? u64(at) : u32(at); };
  const std::uint64_t phoff = word(wide ? 32 : 28);
  const std::uint64_t shoff = word(wide ? 40 : 32);
  const std::uint64_t ehsize = u16(wide ? 52 : 40);
  const std::uint64_t phentsize = u16(wide ? 54 : 42), phnum = u16(wide ? 56 : 44);
  const std::uint64_t shentsize = u16(wide ? 58 : 46), shnum = u16(wide ? 60 : 48);
  const std::uint64_t phend = phoff + phentsize * phnum;
  if (phnum > 0 && (phentsize < (wide ? 56u : 32u) || phend > (1u << 16))) return {};
  if (h.size() < phend) return {0, static_cast<std::size_t>(phend)};
  std::uint64_t end = std::max({ehsize, phend, SaturatedAdd(shoff, shentsize * shnum)});
  for (std::uint64_t k = 0; k < phnum; ++k) {
    const std::size_t entry = static_cast<std::size_t>(phoff + k * phentsize);
    const std::uint64_t offset = wide ? u64(entry + 8) : u32(entry + 4);
    const std::uint64_t size = wide ? u64(entry + 32) : u32(entry + 16);
    end = std::max(end, SaturatedAdd(offset, size));
  }
  return {end};
}

// Fujifilm RAF: the offsets and lengths of its preview JPEG, CFA header and
// CFA data.
Extent Raf(std::span<const std::uint8_t> h) {
  std::uint64_t end = 0;
  for (std::size_t at = 84; at < 108; at += 8) {
    end = std::max<std::uint64_t>(end, std::uint64_t{Be32(h.data() + at)} + Be32(h.data() + at + 4));
  }
  return {end};
}

// TrueType collections: every font's table directory, and the DSIG table of
// a version 2 header.
Extent FontCollection(std::span<const std::uint8_t> h) {
  const std::uint8_t* p = h.data();
  const std::size_t fonts = Be32(p + 8);
  if (fonts == 0 || fonts > 1024) return {};
  const std::size_t header = 12 + 4 * fonts + (Be16(p + 4) >= 2 ? 12 : 0);
  if (h.size() < header) return {0, header};
  std::uint64_t end = header;
  std::size_t need = header;
  if (Be16(p + 4) >= 2) end = std::max<std::uint64_t>(end, std::uint64_t{Be32(p + header - 4)} + Be32(p + header - 8));
  for (std::size_t k = 0; k < fonts; ++k) need = std::max<std::size_t>(need, Be32(p + 12 + 4 * k) + 12);
  if (need > kMaxHeaderExtent) return {};
  if (h.size() < need) return {0, need};
  for (std::size_t k = 0; k < fonts; ++k) {
    const std::size_t font = Be32(p + 12 + 4 * k);
    need = std::max<std::size_t>(need, font + 12 + 16 * std::size_t{Be16(p + font + 4)});
  }
  if (need > kMaxHeaderExtent) return {};
  if (h.size() < need) return {0, need};
  for (std::size_t k = 0; k < fonts; ++k) {
    const std::size_t font = Be32(p + 12 + 4 * k);
    // Table offsets in a collection count from the file's start.
    const Extent one = Sfnt(h.subspan(font));
    if (one.Size == 0) return {};
    end = std::max(end, one.Size);
  }
  return {end};
}

// Dynamic VHD: the footer's copy, the dynamic header with the block table's
// place and size, then every allocated block (a sector bitmap and the block)
// and the footer again at the end.
Extent Vhd(std::span<const std::uint8_t> h) {
  const std::uint8_t* dynamic = h.data() + 512;
  const std::uint64_t table = Be64(dynamic + 16);
  const std::uint64_t entries = Be32(dynamic + 28);
  const std::uint64_t block = Be32(dynamic + 32);
  if (block < 512 || (block & (block - 1)) != 0) return {};
  const std::uint64_t tableEnd = (table + 4 * entries + 511) / 512 * 512;
  if (table < 1024 || tableEnd > kMaxHeaderExtent) return {};
  if (h.size() < tableEnd) return {0, static_cast<std::size_t>(tableEnd)};
  const std::uint64_t bitmap = (block / 512 / 8 + 511) / 512 * 512;
  std::uint64_t end = tableEnd;
  for (std::uint64_t k = 0; k < entries; ++k) {
    const std::uint32_t sector = Be32(h.data() + table + 4 * k);
    if (sector != 0xFFFFFFFF) end = std::max(end, std::uint64_t{sector} * 512 + bitmap + block);
  }
  return {end + 512};
}

// Netpbm's binary pictures: "P4" (bitmap), "P5" (grey) or "P6" (colour),
// then width, height and (not for P4) the largest sample value as decimal
// text between blanks and comments, one blank, then the raster.
Extent Netpbm(std::span<const std::uint8_t> h) {
  constexpr std::size_t kMostHeader = 1024;
  const char kind = static_cast<char>(h[1]);
  const int fields = kind == '4' ? 2 : 3;
  std::uint64_t values[3] = {0, 0, 0};
  std::size_t at = 2;
  for (int field = 0; field < fields; ++field) {
    for (;;) {  // blanks and comments before the number
      if (at >= h.size()) return {0, h.size() < kMostHeader ? std::min(kMostHeader, h.size() * 2) : 0};
      const char c = static_cast<char>(h[at]);
      if (c == '#') {
        while (at < h.size() && h[at] != '\n' && h[at] != '\r') ++at;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++at;
      } else {
        break;
      }
    }
    std::size_t digits = 0;
    for (; at < h.size() && h[at] >= '0' && h[at] <= '9'; ++at, ++digits) {
      if (digits == 9) return {};  // no picture is that large
      values[field] = values[field] * 10 + (h[at] - '0');
    }
    if (at >= h.size()) return {0, h.size() < kMostHeader ? std::min(kMostHeader, h.size() * 2) : 0};
    const char after = static_cast<char>(h[at]);
    if (digits == 0 || values[field] == 0 || !(after == ' ' || after == '\t' || after == '\n' || after == '\r')) {
      return {};
    }
  }
  const std::uint64_t header = at + 1;  // the one blank after the last number
  const std::uint64_t width = values[0];
  const std::uint64_t height = values[1];
  if (kind == '4') return {header + (width + 7) / 8 * height};
  if (values[2] > 65535) return {};
  const std::uint64_t sample = values[2] > 255 ? 2 : 1;
  return {header + width * height * sample * (kind == '6' ? 3 : 1)};
}

template <std::size_t Head, ExtentOf Of>
std::unique_ptr<FileEndFinder> Make() {
  return std::make_unique<HeaderExtentEnd>(Head, Of);
}

}  // namespace

std::unique_ptr<FileEndFinder> MakeBmp() { return Make<18, Bmp>(); }
std::unique_ptr<FileEndFinder> MakeCabinet() { return Make<12, Cabinet>(); }
std::unique_ptr<FileEndFinder> MakeWoff() { return Make<12, Woff>(); }
std::unique_ptr<FileEndFinder> MakeSunAudio() { return Make<12, SunAudio>(); }
std::unique_ptr<FileEndFinder> MakeSqlite() { return Make<100, Sqlite>(); }
std::unique_ptr<FileEndFinder> MakeSevenZip() { return Make<32, SevenZip>(); }
std::unique_ptr<FileEndFinder> MakeIso9660() { return Make<32768 + 132, Iso9660>(); }
std::unique_ptr<FileEndFinder> MakeVdi() { return Make<0x190, Vdi>(); }
std::unique_ptr<FileEndFinder> MakePst() { return Make<0xC0, Pst>(); }
std::unique_ptr<FileEndFinder> MakeSquashfs() { return Make<96, Squashfs>(); }
std::unique_ptr<FileEndFinder> MakeIcon() { return Make<6, Icon>(); }
std::unique_ptr<FileEndFinder> MakeSfnt() { return Make<12, Sfnt>(); }
std::unique_ptr<FileEndFinder> MakeElf() { return Make<64, Elf>(); }
std::unique_ptr<FileEndFinder> MakeRaf() { return Make<108, Raf>(); }
std::unique_ptr<FileEndFinder> MakeVhd() { return Make<1024, Vhd>(); }
std::unique_ptr<FileEndFinder> MakeFontCollection() { return Make<12, FontCollection>(); }
std::unique_ptr<FileEndFinder> MakeNetpbm() { return Make<16, Netpbm>(); }

}  // namespace recovery::ends
