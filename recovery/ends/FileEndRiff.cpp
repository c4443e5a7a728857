// RIFF (WAV, AVI, WebP) and IFF (AIFF, DjVu): a form whose header gives its
// size, made of chunks, each a four-letter name and a size, padded to an
// even length. The chunks are walked to the form's end, so a start inside a
// chunk is vouched for by the chunk that follows it.

#include <cctype>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

class FormEnd final : public RecordWalker {
 public:
  // `header`: bytes before the form's size field; `littleEndian`: RIFF.
  FormEnd(std::size_t header, bool littleEndian)
      : RecordWalker(header + 8), header_(header), little_(littleEndian) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (at == 0) {
      const std::uint32_t size = Size(h + header_);
      if (size < 4 || size == 0xFFFFFFFF) return GiveUp();
      formEnd_ = header_ + 4 + std::uint64_t{size} + (size & 1u);
      // A form longer than the drive holds: its size says nothing.
      if (formEnd_ > Room()) return GiveUp();
      return Next(header_ + 8, 8);  // the form's header and its type
    }
    if (at >= formEnd_) return EndAt(formEnd_);
    for (int k = 0; k < 4; ++k) {
      if (!std::isprint(h[k])) return Broken();
    }
    const std::uint32_t size = Size(h + 4);
    const std::uint64_t next = at + 8 + size + (size & 1u);
    if (next > formEnd_) return next - formEnd_ == 1 ? EndAt(formEnd_) : Broken();
    if (next == formEnd_) return EndAt(formEnd_);
    return Next(next - at, 8);
  }

 private:
  std::uint32_t Size(const std::uint8_t* p) const { return little_ ? Le32(p) : Be32(p); }

  std::size_t header_;
  bool little_;
  std::uint64_t formEnd_ = 0;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeRiff() { return std::make_unique<FormEnd>(4, true); }
std::unique_ptr<FileEndFinder> MakeAiff() { return std::make_unique<FormEnd>(4, false); }
std::unique_ptr<FileEndFinder> MakeDjvu() { return std::make_unique<FormEnd>(8, false); }

}  // namespace recovery::ends
