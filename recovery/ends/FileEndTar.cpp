// tar: 512-byte headers, each checked by its checksum and giving the size of
// the member's data, to the two zero blocks that end the archive and the
// zeros that fill its last record of 10240 bytes.

#include <algorithm>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint64_t kBlock = 512;
constexpr std::uint64_t kRecord = 10240;

// An octal field (NUL or blank ended), or GNU's base-256 form.
std::optional<std::uint64_t> Number(const std::uint8_t* field, std::size_t width) {
  if (field[0] & 0x80) {
    std::uint64_t value = field[0] & 0x7F;
    for (std::size_t k = 1; k < width; ++k) {
      if (value >> 55) return std::nullopt;
      value = value << 8 | field[k];
    }
    return value;
  }
  std::uint64_t value = 0;
  std::size_t k = 0;
  while (k < width && field[k] == ' ') ++k;
  for (; k < width && field[k] >= '0' && field[k] <= '7'; ++k) value = value * 8 + (field[k] - '0');
  if (k < width && field[k] != 0 && field[k] != ' ') return std::nullopt;
  return value;
}

bool Zero(std::span<const std::uint8_t> block) {
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

class TarEnd final : public RecordWalker {
 public:
  TarEnd() : RecordWalker(kBlock) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const bool zero = Zero(head.first(kBlock));
    if (zeros_ >= 2) {
      // The end blocks are in; zeros up to the record's end still belong.
      const std::uint64_t recordEnd = (at + kRecord - 1) / kRecord * kRecord;
      if (!zero || at >= recordEnd) return EndAt(at);
      return at + kBlock >= recordEnd ? EndAt(recordEnd) : Next(kBlock, kBlock);
    }
    if (zero) {
      ++zeros_;
      return zeros_ == 2 && (at + kBlock) % kRecord == 0 ? EndAt(at + kBlock) : Next(kBlock, kBlock);
    }
    if (zeros_ > 0 || !Valid(head.data())) return Broken();
    const auto size = Number(head.data() + 124, 12);
    if (!size) return Broken();
    // Links and folders carry no data whatever their size field says.
    const std::uint8_t type = head[156];
    const bool data = !(type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6');
    return Next(kBlock + (data ? (*size + kBlock - 1) / kBlock * kBlock : 0), kBlock);
  }

 private:
  static bool Valid(const std::uint8_t* h) {
    const auto stored = Number(h + 148, 8);
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < kBlock; ++k) sum += (k >= 148 && k < 156) ? ' ' : h[k];
    return sum == *stored;
  }

  int zeros_ = 0;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeTar() { return std::make_unique<TarEnd>(); }

}  // namespace recovery::ends
