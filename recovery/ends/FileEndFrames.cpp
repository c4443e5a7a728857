// LZ4 and Zstandard frames: a frame header, then blocks each giving its
// size, to the last block and the frame's checksum. Frames written one after
// another belong to the same file.

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

// Two walkers step from record to record by the sizes stored in them, never unpacking the data.
// Each Visit reads one frame header or block header, and inFrame_ says which is due. Next gives
// the distance to the following record and the bytes it needs there. Between frames that is four,
// enough for the magic number that tells another frame from the end of the file.
constexpr std::uint32_t kLz4Magic = 0x184D2204;
constexpr std::uint32_t kZstdMagic = 0xFD2FB528;

class Lz4End final : public RecordWalker {
 public:
  Lz4End() : RecordWalker(7) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (inFrame_) {
      const std::uint32_t size = Le32(h);
      if (size == 0) {  // the end mark, then the content checksum
        inFrame_ = false;
        const std::uint64_t end = 4 + (contentChecksum_ ? 4 : 0);
        return Next(end, 4);
      }
      // The top bit only marks a block stored uncompressed, so it is masked off: 0x80001000 steps
      // over 4 + 4096 bytes, plus any block checksum.
      return Next(4 + (size & 0x7FFFFFFFu) + (blockChecksum_ ? 4 : 0), 4);
    }
    // Without the magic at byte 0 nothing is known; later, the previous frame was complete and the
    // file ends here.
    if (Le32(h) != kLz4Magic) return at == 0 ? GiveUp() : EndAt(at);
    if (head.size() < 7) return Need(7);
    const std::uint8_t flags = h[4];
    if ((flags >> 6) != 1) return Broken();
    blockChecksum_ = flags & 0x10;
    contentChecksum_ = flags & 0x04;
    inFrame_ = true;
    // Flags 0x6C add an 8-byte content size: 15 bytes.
    return Next(7 + ((flags & 0x08) ? 8 : 0) + ((flags & 0x01) ? 4 : 0), 4);
  }

 private:
  bool inFrame_ = false;
  bool blockChecksum_ = false;
  bool contentChecksum_ = false;
};

class ZstdEnd final : public RecordWalker {
 public:
  ZstdEnd() : RecordWalker(4) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    if (inFrame_) {
      if (head.size() < 3) return Need(3);
      const std::uint32_t block = static_cast<std::uint32_t>(h[0] | h[1] << 8 | h[2] << 16);
      const bool last = block & 1;
      const int type = (block >> 1) & 3;
      const std::uint32_t size = block >> 3;
      if (type == 3) return Broken();
      // A type 1 block stores a single byte, and size is its repeat count.
      const std::uint64_t next = 3 + (type == 1 ? 1 : size) + (last && checksum_ ? 4 : 0);
      if (last) inFrame_ = false;
      return Next(next, last ? 4 : 3);
    }
    if (Le32(h) != kZstdMagic) return at == 0 ? GiveUp() : EndAt(at);
    if (head.size() < 5) return Need(5);
    const std::uint8_t descriptor = h[4];
    const int sizeFlag = descriptor >> 6;
    const bool single = descriptor & 0x20;
    const int dictionary = descriptor & 3;
    if (descriptor & 0x08) return Broken();  // reserved bit
    checksum_ = descriptor & 0x04;
    // Descriptor 0x80 gives 5 + 1 + 0 + 4 = 10 bytes.
    const std::uint64_t header = 5 + (single ? 0 : 1) + (dictionary == 3 ? 4 : dictionary) +
                                 (sizeFlag == 0 ? (single ? 1 : 0) : 1u << sizeFlag);
    inFrame_ = true;
    return Next(header, 3);
  }

 private:
  bool inFrame_ = false;
  bool checksum_ = false;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeLz4() { return std::make_unique<Lz4End>(); }
std::unique_ptr<FileEndFinder> MakeZstd() { return std::make_unique<ZstdEnd>(); }

}  // namespace recovery::ends
