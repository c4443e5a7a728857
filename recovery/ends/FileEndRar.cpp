// RAR archives: blocks, each a header giving its own size and that of the
// data after it, to the end-of-archive block. RAR 5 writes the sizes as
// variable-length integers, RAR 1.5 to 4 as fixed fields. Archives with
// encrypted headers cannot be walked.

#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

// RAR 5's integers: 7 bits a byte, lowest first, the top bit set on all but
// the last byte. Answers the value and moves `at` past it.
std::optional<std::uint64_t> Vint(std::span<const std::uint8_t> head, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64 && at < head.size(); shift += 7) {
    const std::uint8_t byte = head[at++];
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

class Rar5End final : public RecordWalker {
 public:
  Rar5End() : RecordWalker(8) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at == 0) return Next(8, kHead);
    std::size_t p = 4;  // after the header's CRC
    const auto size = Vint(head, p);
    const std::size_t sizeEnd = p;
    const auto type = Vint(head, p);
    const auto flags = Vint(head, p);
    if (!size || !type || !flags || *size == 0 || *size > (2u << 20) || *type == 0 || *type > 5) return Broken();
    std::uint64_t data = 0;
    if (*flags & 0x01) {
      if (!Vint(head, p)) return Broken();
    }
    if (*flags & 0x02) {
      const auto dataSize = Vint(head, p);
      if (!dataSize) return Broken();
      data = *dataSize;
    }
    if (*type == 4) return GiveUp();  // encrypted headers follow
    const std::uint64_t block = SaturatedAdd(sizeEnd + *size, data);
    if (*type == 5) return EndAt(at + block);
    return Next(block, kHead);
  }

 private:
  // Enough for the CRC and the first four integers of any block.
  static constexpr std::size_t kHead = 4 + 4 * 10;
};

class Rar4End final : public RecordWalker {
 public:
  Rar4End() : RecordWalker(7) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at == 0) return Next(7, 7);
    const std::uint8_t* h = head.data();
    const std::uint8_t type = h[2];
    const std::uint16_t flags = Le16(h + 3);
    const std::uint16_t size = Le16(h + 5);
    if (type < 0x72 || type > 0x7B || size < 7) return Broken();
    if (type == 0x73 && (flags & 0x80)) return GiveUp();  // encrypted headers
    std::uint64_t block = size;
    if (flags & 0x8000) {
      if (head.size() < 11) return Need(11);
      block += Le32(h + 7);
      // A file block's high 32 bits of the packed size.
      if (type == 0x74 && (flags & 0x100)) {
        if (head.size() < 36) return Need(36);
        block += std::uint64_t{Le32(h + 32)} << 32;
      }
    }
    if (type == 0x7B) return EndAt(at + block);
    return Next(block, 7);
  }
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeRar5() { return std::make_unique<Rar5End>(); }
std::unique_ptr<FileEndFinder> MakeRar4() { return std::make_unique<Rar4End>(); }

}  // namespace recovery::ends
