// Matroska and WebM: the EBML header element, then the Segment element,
// each an ID and a size in EBML's variable-length integers. The file ends
// with the segment; a segment of unknown size (live recordings) cannot tell.

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;

class MatroskaEnd final : public RecordWalker {
 public:
  MatroskaEnd() : RecordWalker(12) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    const std::uint32_t id = Be32(h);
    if (id != (at == 0 ? kEbml : kSegment)) return at == 0 ? GiveUp() : Broken();
    // The size: its first byte's leading zeros give its length, the rest its value.
    const std::uint8_t first = h[4];
    if (first == 0) return Broken();
    int length = 1;
    while ((first & (0x80 >> (length - 1))) == 0) ++length;
    std::uint64_t size = first & (0xFFu >> length);
    bool unknown = size == (0xFFu >> length);
    for (int k = 1; k < length; ++k) {
      size = size << 8 | h[4 + k];
      unknown = unknown && h[4 + k] == 0xFF;
    }
    if (unknown) return GiveUp();
    const std::uint64_t element = SaturatedAdd(4u + static_cast<unsigned>(length), size);
    if (id == kSegment) return EndAt(SaturatedAdd(at, element));
    return Next(element, 12);
  }
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeMatroska() { return std::make_unique<MatroskaEnd>(); }

}  // namespace recovery::ends
