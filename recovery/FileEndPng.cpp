// PNG and MNG: the signature, then chunks (length, type, data, CRC) up to
// IEND (PNG) or MEND (MNG).

#include <cctype>
#include <cstring>

#include "recovery/FileEndFinders.h"
#include "recovery/RecordWalker.h"

namespace recovery::ends {
namespace {

class PngEnd final : public RecordWalker {
 public:
  PngEnd() : RecordWalker(8) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at == 0) {
      mng_ = head[0] == 0x8A;
      return Next(8, 8);
    }
    const std::uint32_t length = Be32(head.data());
    const std::uint8_t* type = head.data() + 4;
    for (int k = 0; k < 4; ++k) {
      if (!std::isalpha(type[k])) return Broken();
    }
    if (length > 0x7FFFFFFFu) return Broken();
    const std::uint64_t chunk = 12ull + length;
    // Each picture of an MNG ends with its own IEND; the MNG with MEND.
    if (std::memcmp(type, mng_ ? "MEND" : "IEND", 4) == 0) return EndAt(at + chunk);
    return Next(chunk, 8);
  }

 private:
  bool mng_ = false;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakePng() { return std::make_unique<PngEnd>(); }

}  // namespace recovery::ends
