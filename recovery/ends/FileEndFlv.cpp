// Flash video: a 9-byte header, then tags, each followed by the size of the
// tag before it, which must agree. The file ends after the last tag's size.

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

class FlvEnd final : public RecordWalker {
 public:
  FlvEnd() : RecordWalker(9) {}

 protected:
  // Each record: the previous tag's size (4 bytes), then a tag header (11).
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (at == 0) {
      const std::uint32_t header = Be32(h + 5);
      if (header < 9) return GiveUp();
      return Next(header, 15);
    }
    if (Be32(h) != previous_) return Broken();
    const std::uint8_t type = h[4] & 0x1F;
    if ((type != 8 && type != 9 && type != 18) || h[12] != 0 || h[13] != 0 || h[14] != 0) {
      return previous_ == 0 ? Broken() : EndAt(at + 4);
    }
    const std::uint32_t size = static_cast<std::uint32_t>(h[5] << 16 | h[6] << 8 | h[7]);
    previous_ = 11 + size;
    return Next(4 + 11 + size, 15);
  }

 private:
  std::uint32_t previous_ = 0;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeFlv() { return std::make_unique<FlvEnd>(); }

}  // namespace recovery::ends
