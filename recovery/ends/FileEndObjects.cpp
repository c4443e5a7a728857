// Formats made of top-level objects, each naming its kind and size, with no
// closing object: Windows Media (ASF: a GUID and a 64-bit size) and Apple
// Core Audio (a four-letter name and a 64-bit size after an 8-byte file
// header). The file ends where
// the next object is of no kind these files hold.

#include <algorithm>
#include <array>
#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

using Guid = std::array<std::uint8_t, 16>;
// Header, data, simple index, index, media object index, timecode index.
constexpr Guid kAsfObjects[] = {
    {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C},
    {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C},
    {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11, 0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB},
    {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE},
    {0xF8, 0x03, 0xB1, 0xFE, 0xAD, 0x12, 0x64, 0x4C, 0x84, 0x0F, 0x2A, 0x1D, 0x2F, 0x7A, 0xD4, 0x8C},
    {0xD0, 0x3F, 0xB7, 0x3C, 0x4A, 0x0C, 0x03, 0x48, 0x95, 0x3D, 0xED, 0xF7, 0xB6, 0x22, 0x8F, 0x0C},
};

class AsfEnd final : public RecordWalker {
 public:
  AsfEnd() : RecordWalker(24) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const bool known = std::any_of(std::begin(kAsfObjects), std::end(kAsfObjects),
                                   [&](const Guid& g) { return std::memcmp(head.data(), g.data(), 16) == 0; });
    // Only one header object, at the start: another is the next file's.
    if (!known || (at > 0 && std::memcmp(head.data(), kAsfObjects[0].data(), 16) == 0)) return Broken();
    const std::uint64_t size = Le64(head.data() + 16);
    if (size < 24) return Broken();
    return Next(size, 24);
  }
};

class CafEnd final : public RecordWalker {
 public:
  CafEnd() : RecordWalker(8) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at == 0) return Next(8, 12);
    const auto* h = head.data();
    for (int k = 0; k < 4; ++k) {
      if (h[k] < 0x20 || h[k] > 0x7E) return Broken();
    }
    if (std::memcmp(h, "caff", 4) == 0) return Broken();  // the next file
    const std::uint64_t size = Be64(h + 4);
    if (size == UINT64_MAX) return GiveUp();  // audio data up to the end of the file
    return Next(SaturatedAdd(12, size), 12);
  }
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeAsf() { return std::make_unique<AsfEnd>(); }
std::unique_ptr<FileEndFinder> MakeCaf() { return std::make_unique<CafEnd>(); }

}  // namespace recovery::ends
