// MP3: an ID3v2 tag (its size), then frames, each header giving the frame's
// length, then an APE tag and an ID3v1 tag ("TAG", 128 bytes). The file ends
// where the next bytes are none of these: the data no longer fits.

#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

// Bit rates in kbit/s by [MPEG-1?][layer 1..3][index].
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

struct Frame {
  std::uint32_t length = 0;  // 0: not a frame
  std::uint32_t kind = 0;    // version, layer and sample rate bits: the same in every frame
};

Frame ReadFrame(const std::uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return {};
  const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const int layer = 4 - ((h[1] >> 1) & 3);
  const int rateIndex = h[2] >> 4;
  const int srIndex = (h[2] >> 2) & 3;
  if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || srIndex == 3) return {};
  const bool mpeg1 = version == 3;
  const int sampleRate = kSampleRates[srIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int bitRate = kBitRates[mpeg1 ? 1 : 0][layer - 1][rateIndex] * 1000;
  const int padding = (h[2] >> 1) & 1;
  std::uint32_t length = 0;
  if (layer == 1) {
    length = static_cast<std::uint32_t>((12 * bitRate / sampleRate + padding) * 4);
  } else {
    const int factor = layer == 3 && !mpeg1 ? 72 : 144;
    length = static_cast<std::uint32_t>(factor * bitRate / sampleRate + padding);
  }
  return {length, static_cast<std::uint32_t>(h[1] & 0x1E) << 8 | (h[2] & 0x0C)};
}

class Mp3End final : public RecordWalker {
 public:
  Mp3End() : RecordWalker(4) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (std::memcmp(h, "ID3", 3) == 0 && !framesSeen_) {
      if (head.size() < 10) return Need(10);
      const std::uint64_t size = (h[6] & 0x7Fu) << 21 | (h[7] & 0x7Fu) << 14 | (h[8] & 0x7Fu) << 7 | (h[9] & 0x7Fu);
      return Next(10 + size + ((h[5] & 0x10) ? 10 : 0), 4);
    }
    if (std::memcmp(h, "TAG", 3) == 0 && framesSeen_) {
      if (head.size() < 128) return Need(128);
      return EndAt(at + 128);
    }
    if (std::memcmp(h, "APET", 4) == 0 && framesSeen_) {
      if (head.size() < 32) return Need(32);
      if (std::memcmp(h, "APETAGEX", 8) != 0) return Broken();
      // The header's size counts the items and the footer, not the header.
      const bool header = (Le32(h + 20) & 0x20000000u) != 0;
      return Next(Le32(h + 12) + (header ? 32u : 0u), 4);
    }
    const Frame frame = ReadFrame(h);
    if (frame.length < 4 || (framesSeen_ && frame.kind != kind_)) return Broken();
    kind_ = frame.kind;
    framesSeen_ = true;
    return Next(frame.length, 4);
  }

 private:
  bool framesSeen_ = false;
  std::uint32_t kind_ = 0;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeMp3() { return std::make_unique<Mp3End>(); }

}  // namespace recovery::ends
