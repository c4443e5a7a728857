// GIF: the screen descriptor and its colour table, then blocks (extensions
// and images, each with its sub-blocks) up to the trailer byte 0x3B.

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

class GifEnd final : public RecordWalker {
 public:
  GifEnd() : RecordWalker(13) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (at == 0) return Next(13 + ColourTable(h[10]), 1);
    if (inSubBlocks_) {
      if (h[0] == 0) inSubBlocks_ = false;  // the block's terminator
      return Next(1u + h[0], 1);
    }
    switch (h[0]) {
      case 0x3B:
        return EndAt(at + 1);
      case 0x21:  // extension: introducer, label, then sub-blocks
        inSubBlocks_ = true;
        return Next(2, 1);
      case 0x2C:  // image descriptor, local colour table, LZW code size, sub-blocks
        if (head.size() < 10) return Need(10);
        inSubBlocks_ = true;
        return Next(10 + ColourTable(h[9]) + 1, 1);
      default:
        return Broken();
    }
  }

 private:
  static std::uint32_t ColourTable(std::uint8_t packed) {
    return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0u;
  }

  bool inSubBlocks_ = false;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeGif() { return std::make_unique<GifEnd>(); }

}  // namespace recovery::ends
