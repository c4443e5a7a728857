// MPEG program streams (MPG, VOB): packs, each a pack header followed by a
// system header and packets, every one behind a start code 00 00 01 and
// with its length, up to the end code 00 00 01 B9. A stream cut short or
// overwritten ends after its last valid packet.

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

class MpegProgramEnd final : public RecordWalker {
 public:
  MpegProgramEnd() : RecordWalker(6) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (h[0] != 0 || h[1] != 0 || h[2] != 1) return Broken();
    const std::uint8_t code = h[3];
    if (code == 0xB9) return EndAt(at + 4);
    if (code == 0xBA) {
      // MPEG-2: '01' and 14 bytes plus stuffing; MPEG-1: '0010' and 12 bytes.
      if ((h[4] >> 6) == 1) {
        if (head.size() < 14) return Need(14);
        return Next(14u + (h[13] & 7u), 6);
      }
      if ((h[4] >> 4) == 2) return Next(12, 6);
      return Broken();
    }
    // The system header and the packets of every stream: a 16-bit length.
    if (code < 0xBB) return Broken();
    return Next(6u + Be16(h + 4), 6);
  }
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeMpegProgram() { return std::make_unique<MpegProgramEnd>(); }

}  // namespace recovery::ends
