// The ZIP family (ZIP, JAR, OOXML, ODF, EPUB): local entries, each with the
// sizes its header gives (or, for deflated data followed by a data
// descriptor, to the end of the deflate stream), the central directory,
// zip64 records, and the end record with its comment.

#include <cstring>
#include <memory>
#include <vector>

#include "recovery/ends/DeflateStream.h"
#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint32_t kLocal = 0x04034B50;
constexpr std::uint32_t kCentral = 0x02014B50;
constexpr std::uint32_t kEnd = 0x06054B50;
constexpr std::uint32_t kZip64End = 0x06064B50;
constexpr std::uint32_t kZip64Locator = 0x07064B50;
constexpr std::uint32_t kDescriptor = 0x08074B50;
constexpr std::uint32_t kSignature = 0x05054B50;
constexpr std::uint32_t kExtraData = 0x08064B50;

class ZipEnd final : public RecordWalker {
 public:
  ZipEnd() : RecordWalker(4) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (afterStream_) return Descriptor(head);
    switch (Le32(h)) {
      case kLocal:
        return Local(head);
      case kCentral:
        if (head.size() < 46) return Need(46);
        return Next(46ull + Le16(h + 28) + Le16(h + 30) + Le16(h + 32), 4);
      case kEnd:
        if (head.size() < 22) return Need(22);
        return EndAt(at + 22 + Le16(h + 20));
      case kZip64End:
        if (head.size() < 12) return Need(12);
        return Next(SaturatedAdd(12, Le64(h + 4)), 4);
      case kZip64Locator:
        return Next(20, 4);
      case kSignature:
        if (head.size() < 6) return Need(6);
        return Next(6u + Le16(h + 4), 4);
      case kExtraData:
        if (head.size() < 8) return Need(8);
        return Next(8ull + Le32(h + 4), 4);
      case kDescriptor:  // a split archive's marker before the first entry
        if (at == 0) return Next(4, 4);
        return GiveUp();
      default:
        // Not a record: an archive overwritten here, or one with data we do
        // not know between its records. Keep the bytes.
        return GiveUp();
    }
  }

  Streamed Stream(std::span<const std::uint8_t> bytes) override {
    std::size_t used = 0;
    const Decoded decoded = deflate_->Decode(bytes, used, scratch_);
    if (decoded == Decoded::Error) return {0, false, {}};
    if (decoded == Decoded::More) return {used, false, {}};
    deflate_->Restart();
    afterStream_ = true;
    return {used, true, Next(0, 4)};
  }

 private:
  Step Local(std::span<const std::uint8_t> head) {
    if (head.size() < 30) return Need(30);
    const std::uint8_t* h = head.data();
    const std::uint16_t flags = Le16(h + 6);
    const std::uint16_t method = Le16(h + 8);
    std::uint64_t compressed = Le32(h + 18);
    const std::uint64_t names = 30ull + Le16(h + 26) + Le16(h + 28);
    zip64Sizes_ = false;
    if (compressed == 0xFFFFFFFF) {
      if (head.size() < names) return Need(static_cast<std::size_t>(names));
      const auto sizes = Zip64Sizes(head.subspan(30 + Le16(h + 26), Le16(h + 28)));
      if (!sizes) return GiveUp();
      compressed = *sizes;
      zip64Sizes_ = true;
    }
    if ((flags & 0x08) == 0) return Next(SaturatedAdd(names, compressed), 4);
    // Sizes follow the data: only a deflate stream tells where it ends.
    if (method != 8 || (flags & 0x01) != 0) return GiveUp();
    if (head.size() < names) return Need(static_cast<std::size_t>(names));
    if (!deflate_) {
      deflate_ = std::make_unique<DeflateStream>(DeflateStream::Trailer::None);
      scratch_.resize(32 * 1024);
    }
    SetSure(false);  // compressed data gives no size: a start inside is not vouched for
    return StreamFrom(names);
  }

  // After a deflate stream: the descriptor, with or without its signature;
  // zip64 entries keep 8-byte sizes in it.
  Step Descriptor(std::span<const std::uint8_t> head) {
    afterStream_ = false;
    SetSure(true);
    const std::uint64_t sizes = zip64Sizes_ ? 16 : 8;
    if (Le32(head.data()) == kDescriptor) return Next(4 + 4 + sizes, 4);
    return Next(4 + sizes, 4);
  }

  static std::optional<std::uint64_t> Zip64Sizes(std::span<const std::uint8_t> extra) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
      const std::uint16_t id = Le16(extra.data() + at);
      const std::uint16_t size = Le16(extra.data() + at + 2);
      if (id == 0x0001 && size >= 16 && at + 4 + 16 <= extra.size()) return Le64(extra.data() + at + 12);
      at += 4u + size;
    }
    return std::nullopt;
  }

  std::unique_ptr<DeflateStream> deflate_;  // made for the first member that needs it
  bool afterStream_ = false;
  bool zip64Sizes_ = false;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeZip() { return std::make_unique<ZipEnd>(); }

}  // namespace recovery::ends
