// Formats that are a row of members or sections with no closing record: ar
// archives (and Debian packages), WebAssembly modules. The file ends where
// the next bytes are not a member or section: the data no longer fits.

#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

// "!<arch>\n", then members: a 60-byte header ending in "`\n" with the size in
// decimal, the data padded to an even length.
class ArEnd final : public RecordWalker {
 public:
  ArEnd() : RecordWalker(8) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at == 0) return Next(8, 60);
    const std::uint8_t* h = head.data();
    if (h[58] != '`' || h[59] != '\n') return Broken();
    std::uint64_t size = 0;
    std::size_t k = 48;
    for (; k < 58 && h[k] >= '0' && h[k] <= '9'; ++k) size = size * 10 + (h[k] - '0');
    if (k == 48) return Broken();
    for (; k < 58; ++k) {
      if (h[k] != ' ') return Broken();
    }
    return Next(60 + size + (size & 1u), 60);
  }
};

// "\0asm", a version, then sections: an id (custom 0, or 1 to 12 in rising
// order) and a size in LEB128. A custom section starts with its name's size.
class WasmEnd final : public RecordWalker {
 public:
  WasmEnd() : RecordWalker(8) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at == 0) return Next(8, 1);
    const std::uint8_t id = head[0];
    if (id > 12 || (id != 0 && id <= lastId_)) return Broken();
    if (head.size() < 11) return Need(11);
    std::uint64_t size = 0;
    std::size_t used = 1;
    for (int shift = 0;; shift += 7, ++used) {
      if (used > 5) return Broken();
      size |= std::uint64_t{head[used] & 0x7Fu} << shift;
      if ((head[used] & 0x80) == 0) break;
    }
    ++used;
    if (id == 0 && (size == 0 || head[used] > size)) return Broken();  // a name no longer than the section
    if (id != 0) lastId_ = id;
    return Next(used + size, 1);
  }

 private:
  std::uint8_t lastId_ = 0;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeAr() { return std::make_unique<ArEnd>(); }
std::unique_ptr<FileEndFinder> MakeWasm() { return std::make_unique<WasmEnd>(); }

}  // namespace recovery::ends
