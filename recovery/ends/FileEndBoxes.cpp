// ISO media (MP4, MOV, M4A, 3GP, HEIF, AVIF, CR3) and JPEG 2000: top-level
// boxes, each with its size, one after another. There is no closing box: the
// file ends where the next bytes are not a box of a kind these files hold.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

// Box types found at the top level of these files. Only known ones continue
// the file: a size read from whatever follows it could swallow the next files.
constexpr std::string_view kTopLevel[] = {
    "ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta", "moof", "mfra", "pdin", "styp",
    "sidx", "ssix", "prft", "emsg", "pnot", "PICT", "junk", "jP  ", "jp2h", "jp2c", "jp2i", "xml ",
    "uinf", "res ", "jpch", "jplh", "asoc", "idat", "iloc", "iinf", "iprp", "pitm", "udta", "otyp"};

bool KnownTopLevel(const std::uint8_t* type) {
  return std::any_of(std::begin(kTopLevel), std::end(kTopLevel),
                     [&](std::string_view known) { return std::memcmp(type, known.data(), 4) == 0; });
}

class BoxesEnd final : public RecordWalker {
 public:
  BoxesEnd() : RecordWalker(8) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t /*at*/) override {
    const std::uint8_t* h = head.data();
    if (!KnownTopLevel(h + 4)) return Broken();
    // A file type box opens a file (JPEG 2000: right after its signature
    // box): another one is the next file's.
    const bool opening = std::memcmp(h + 4, "ftyp", 4) == 0 || std::memcmp(h + 4, "jP  ", 4) == 0;
    if (opening && boxes_ > (afterSignature_ ? 1u : 0u)) return Broken();
    if (boxes_ == 0) afterSignature_ = std::memcmp(h + 4, "jP  ", 4) == 0;
    ++boxes_;
    std::uint64_t size = Be32(h);
    if (size == 1) {
      if (head.size() < 16) return Need(16);
      size = Be64(h + 8);
      if (size < 16) return Broken();
    } else if (size == 0) {
      return GiveUp();  // the box runs to the end of the file, wherever that is
    } else if (size < 8) {
      return Broken();
    }
    return Next(size, 8);
  }

 private:
  unsigned boxes_ = 0;
  bool afterSignature_ = false;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeBoxes() { return std::make_unique<BoxesEnd>(); }

}  // namespace recovery::ends
