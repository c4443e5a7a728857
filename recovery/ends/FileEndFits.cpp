// FITS: header and data units. A header is 2880-byte blocks of 80-character
// cards up to END; its BITPIX, NAXISn, PCOUNT and GCOUNT give the data's
// size, padded to whole blocks. Extensions (XTENSION) follow the first unit;
// the file ends where the next block starts none.

#include <cstdlib>
#include <cstring>
#include <string>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::size_t kBlock = 2880;
constexpr std::size_t kCard = 80;

class FitsEnd final : public RecordWalker {
 public:
  FitsEnd() : RecordWalker(kBlock) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const char* block = reinterpret_cast<const char*>(head.data());
    if (!inHeader_) {
      if (at > 0 && std::memcmp(block, "XTENSION=", 9) != 0) return EndAt(at);
      inHeader_ = true;
      bitpix_ = 0;
      axes_ = 0;
      elements_ = 1;
      pcount_ = 0;
      gcount_ = 1;
    }
    if (head.size() < kBlock) return Need(kBlock);
    for (std::size_t card = 0; card < kBlock; card += kCard) {
      const std::string key(block + card, 8);
      const long long value = std::strtoll(std::string(block + card + 10, 70).c_str(), nullptr, 10);
      if (key == "END     ") {
        inHeader_ = false;
        if (bitpix_ == 0 || value < 0) return Broken();
        const std::uint64_t bytes = static_cast<std::uint64_t>(std::llabs(bitpix_) / 8) * gcount_ *
                                    (pcount_ + (axes_ == 0 ? 0 : elements_));
        // One card of what follows tells whether an extension does.
        return Next(kBlock + (bytes + kBlock - 1) / kBlock * kBlock, kCard);
      }
      if (value < 0 && key != "BITPIX  ") continue;
      if (key == "BITPIX  ") bitpix_ = value;
      else if (key == "NAXIS   ") axes_ = static_cast<std::uint64_t>(value);
      else if (key.rfind("NAXIS", 0) == 0) {
        if (value > (1ll << 40) || elements_ > (1ull << 62) / (static_cast<std::uint64_t>(value) + 1)) return GiveUp();
        elements_ *= static_cast<std::uint64_t>(value);
      } else if (key == "PCOUNT  ") pcount_ = static_cast<std::uint64_t>(value);
      else if (key == "GCOUNT  ") gcount_ = static_cast<std::uint64_t>(value);
    }
    return Next(kBlock, kBlock);  // the header goes on in the next block
  }

 private:
  bool inHeader_ = false;
  long long bitpix_ = 0;
  std::uint64_t axes_ = 0, elements_ = 1, pcount_ = 0, gcount_ = 1;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeFits() { return std::make_unique<FitsEnd>(); }

}  // namespace recovery::ends
