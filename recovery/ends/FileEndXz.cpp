// xz, walked without decompressing. A stream is a header, blocks, an index
// and a footer. A block is a header (with its CRC32), LZMA2 chunks that each
// give their compressed and uncompressed sizes, padding and the check of the
// block's data. The index lists every block's sizes and the footer gives the
// index's size: the stream ends only when both agree with the walk and their
// CRC32s match. Streams written one after another belong to the same file.
// Compressed data proves nothing about a start inside it, so the walk never
// vouches for one; anything that does not fit ends the walk with Unknown, and
// the file is kept as without the option.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint8_t kMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::uint64_t kLzma2 = 0x21;

// A variable-length integer: seven bits a byte, low bits first.
class Vli {
 public:
  // False when the number is malformed.
  bool Add(std::uint8_t byte) {
    if (bytes_ == 9 || (bytes_ > 0 && byte == 0)) return false;  // too long, or not in its shortest form
    value_ |= std::uint64_t{byte & 0x7Fu} << (7 * bytes_);
    ++bytes_;
    done_ = (byte & 0x80) == 0;
    return true;
  }
  bool Done() const { return done_; }
  std::uint64_t Value() const { return value_; }
  void Clear() { *this = {}; }

 private:
  std::uint64_t value_ = 0;
  int bytes_ = 0;
  bool done_ = false;
};

// Reads VLIs one after another from a block header's bytes.
bool ReadVli(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint64_t& value) {
  Vli vli;
  while (at < bytes.size()) {
    if (!vli.Add(bytes[at++])) return false;
    if (vli.Done()) {
      value = vli.Value();
      return true;
    }
  }
  return false;
}

// Blocks walked and blocks the index lists, folded into one number each.
struct BlockSizes {
  std::uint64_t Count = 0;
  std::uint64_t Hash = 0;
  void Add(std::uint64_t unpadded, std::uint64_t uncompressed) {
    ++Count;
    Hash = (Hash ^ unpadded) * 0x100000001B3ull;
    Hash = (Hash ^ uncompressed) * 0x100000001B3ull;
  }
  friend bool operator==(const BlockSizes&, const BlockSizes&) = default;
};

class XzEnd final : public FileEndFinder {
 public:
  void SetRoom(std::uint64_t bytes) override { room_ = bytes; }

  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (done_) return last_;
    while (!bytes.empty()) {
      if (skip_ > 0) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
        skip_ -= take;
        Advance(bytes, take);
        continue;
      }
      const std::size_t take = std::min(want_ - have_, bytes.size());
      std::memcpy(head_.data() + have_, bytes.data(), take);
      have_ += take;
      Advance(bytes, take);
      if (have_ < want_) break;
      if (!Gathered()) return last_;
    }
    return UnknownAt(streamEnd_);
  }

  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    // Closed while looking for a further stream: the file ended with the last one.
    if (state_ == State::NextMagic && streamEnd_ > 0 && streamEnd_ <= size) return streamEnd_;
    return std::nullopt;
  }

 private:
  enum class State {
    StreamHeader, BlockOrIndex, BlockHeader, Chunk, BlockPadding, Index, IndexPadding, IndexCrc, Footer, NextMagic
  };

  void Advance(std::span<const std::uint8_t>& bytes, std::size_t taken) {
    bytes = bytes.subspan(taken);
    fed_ += taken;
  }
  void Gather(std::size_t bytes, State state) {
    want_ = bytes;
    have_ = 0;
    state_ = state;
  }
  // Skips `bytes` of data, then gathers `next` bytes in `state`.
  bool Skip(std::uint64_t bytes, std::size_t next, State state) {
    if (SaturatedAdd(fed_, bytes) > room_) return Stop();  // past the drive's end
    Gather(next, state);
    skip_ = bytes;
    return true;
  }
  bool Stop() {
    done_ = true;
    last_ = UnknownAt(streamEnd_);
    return false;
  }
  bool End(std::uint64_t size) {
    done_ = true;
    last_ = EndedAt(size);
    return false;
  }

  // A whole head was gathered: false when the walk ended.
  bool Gathered() {
    const std::uint8_t* h = head_.data();
    switch (state_) {
      case State::StreamHeader:
        if (std::memcmp(h, kMagic, 6) != 0 || h[6] != 0 || h[7] > 0x0F ||
            crc32(0, h + 6, 2) != Le32(h + 8)) {
          return Stop();
        }
        std::memcpy(flags_, h + 6, 2);
        checkSize_ = h[7] == 0 ? 0 : 4u << ((h[7] - 1) / 3);
        walked_ = {};
        Gather(1, State::BlockOrIndex);
        return true;
      case State::BlockOrIndex:
        if (h[0] == 0) {
          listed_ = {};
          indexAt_ = fed_ - 1;
          indexCrc_ = crc32(0, h, 1);
          records_ = UINT64_MAX;  // the count comes first
          vli_.Clear();
          Gather(1, State::Index);
          return true;
        }
        want_ = (h[0] + 1u) * 4u;
        state_ = State::BlockHeader;
        return true;
      case State::BlockHeader: return BlockHeader();
      case State::Chunk: return Chunk();
      case State::BlockPadding:
        if (h[0] != 0) return Stop();
        if (--padding_ > 0) {
          Gather(1, State::BlockPadding);
          return true;
        }
        return Skip(checkSize_, 1, State::BlockOrIndex) && BlockDone();
      case State::Index: return IndexByte();
      case State::IndexPadding:
        if (h[0] != 0) return Stop();
        indexCrc_ = crc32(indexCrc_, h, 1);
        if ((fed_ - indexAt_) % 4 != 0) {
          Gather(1, State::IndexPadding);
        } else {
          Gather(4, State::IndexCrc);
        }
        return true;
      case State::IndexCrc:
        if (Le32(h) != indexCrc_) return Stop();
        Gather(12, State::Footer);
        return true;
      case State::Footer:
        if (crc32(0, h + 4, 6) != Le32(h) || (Le32(h + 4) + 1ull) * 4 != fed_ - 12 - indexAt_ ||
            std::memcmp(h + 8, flags_, 2) != 0 || h[10] != 'Y' || h[11] != 'Z') {
          return Stop();
        }
        streamEnd_ = fed_;
        Gather(1, State::NextMagic);
        return true;
      case State::NextMagic:
        // After a stream: the next one, or the file has ended.
        if (h[have_ - 1] != kMagic[have_ - 1]) return End(streamEnd_);
        if (have_ < 6) {
          ++want_;
        } else {
          Gather(12, State::StreamHeader);
          std::memcpy(head_.data(), kMagic, 6);
          have_ = 6;
        }
        return true;
    }
    return Stop();
  }

  bool BlockHeader() {
    const std::span<const std::uint8_t> header(head_.data(), want_);
    if (crc32(0, header.data(), static_cast<uInt>(header.size() - 4)) != Le32(header.data() + header.size() - 4)) {
      return Stop();
    }
    const std::uint8_t flags = header[1];
    if ((flags & 0x3C) != 0) return Stop();
    std::size_t at = 2;
    statedCompressed_ = statedUncompressed_ = UINT64_MAX;
    if ((flags & 0x40) && !ReadVli(header, at, statedCompressed_)) return Stop();
    if ((flags & 0x80) && !ReadVli(header, at, statedUncompressed_)) return Stop();
    const int filters = (flags & 3) + 1;
    for (int k = 0; k < filters; ++k) {
      std::uint64_t id = 0, size = 0;
      if (!ReadVli(header, at, id) || !ReadVli(header, at, size) || size > header.size() - 4 - at) return Stop();
      // LZMA2 last, and only there: its chunks are what the walk reads.
      if ((id == kLzma2) != (k == filters - 1)) return Stop();
      if (id == kLzma2 && (size != 1 || header[at] > 40)) return Stop();
      at += static_cast<std::size_t>(size);
    }
    for (; at < header.size() - 4; ++at) {
      if (header[at] != 0) return Stop();
    }
    headerSize_ = header.size();
    dataAt_ = fed_;
    uncompressed_ = 0;
    needDictionaryReset_ = needProperties_ = true;
    Gather(1, State::Chunk);
    return true;
  }

  bool Chunk() {
    const std::uint8_t* h = head_.data();
    const std::uint8_t control = h[0];
    if (control == 0) {
      // The end of the block's LZMA2 data.
      const std::uint64_t compressed = fed_ - dataAt_;
      if ((statedCompressed_ != UINT64_MAX && statedCompressed_ != compressed) ||
          (statedUncompressed_ != UINT64_MAX && statedUncompressed_ != uncompressed_)) {
        return Stop();
      }
      unpadded_ = headerSize_ + compressed + checkSize_;
      padding_ = (4 - compressed % 4) % 4;
      if (padding_ > 0) {
        Gather(1, State::BlockPadding);
        return true;
      }
      return Skip(checkSize_, 1, State::BlockOrIndex) && BlockDone();
    }
    if (control < 0x80) {
      // Uncompressed data; 1 resets the dictionary.
      if (control > 2 || (control == 2 && needDictionaryReset_)) return Stop();
      if (have_ < 3) {
        want_ = 3;
        return true;
      }
      const std::uint32_t size = Be16(h + 1) + 1u;
      uncompressed_ += size;
      needDictionaryReset_ = false;
      return Skip(size, 1, State::Chunk) && WithinStatedSize();
    }
    const int reset = (control >> 5) & 3;  // 3: dictionary, 2: properties, 1: state
    if ((needDictionaryReset_ && reset != 3) || (needProperties_ && reset < 2)) return Stop();
    const std::size_t size = reset >= 2 ? 6 : 5;
    if (have_ < size) {
      want_ = size;
      return true;
    }
    if (reset >= 2) {
      const std::uint8_t properties = h[5];
      const int lc = properties % 9, lp = properties / 9 % 5;
      if (properties > 224 || lc + lp > 4) return Stop();
    }
    uncompressed_ += ((control & 0x1Fu) << 16 | Be16(h + 1)) + 1u;
    needDictionaryReset_ = needProperties_ = false;
    return Skip(Be16(h + 3) + 1u, 1, State::Chunk) && WithinStatedSize();
  }

  bool WithinStatedSize() {
    if (statedCompressed_ != UINT64_MAX && fed_ + skip_ - dataAt_ > statedCompressed_) return Stop();
    return true;
  }

  bool BlockDone() {
    walked_.Add(unpadded_, uncompressed_);
    return true;
  }

  // One byte of the index's records: their count, then two sizes each.
  bool IndexByte() {
    const std::uint8_t byte = head_[0];
    indexCrc_ = crc32(indexCrc_, &byte, 1);
    if (!vli_.Add(byte)) return Stop();
    if (vli_.Done()) {
      const std::uint64_t value = vli_.Value();
      vli_.Clear();
      if (records_ == UINT64_MAX) {
        if (value != walked_.Count) return Stop();
        records_ = value;
        sizes_ = 0;
      } else if (sizes_ == 0) {
        unpadded_ = value;
        sizes_ = 1;
      } else {
        listed_.Add(unpadded_, value);
        sizes_ = 0;
      }
      if (listed_.Count == records_ && sizes_ == 0) {
        if (!(listed_ == walked_)) return Stop();
        if ((fed_ - indexAt_) % 4 != 0) {
          Gather(1, State::IndexPadding);
        } else {
          Gather(4, State::IndexCrc);
        }
        return true;
      }
    }
    Gather(1, State::Index);
    return true;
  }

  State state_ = State::StreamHeader;
  std::array<std::uint8_t, 1024> head_{};
  std::size_t want_ = 12;
  std::size_t have_ = 0;
  std::uint64_t skip_ = 0;
  std::uint64_t fed_ = 0;
  std::uint64_t room_ = UINT64_MAX;
  std::uint8_t flags_[2]{};
  std::uint32_t checkSize_ = 0;
  // The block being walked.
  std::uint64_t headerSize_ = 0;
  std::uint64_t dataAt_ = 0;
  std::uint64_t statedCompressed_ = UINT64_MAX;
  std::uint64_t statedUncompressed_ = UINT64_MAX;
  std::uint64_t uncompressed_ = 0;
  std::uint64_t unpadded_ = 0;
  std::uint32_t padding_ = 0;
  bool needDictionaryReset_ = true;
  bool needProperties_ = true;
  // The index.
  BlockSizes walked_;
  BlockSizes listed_;
  std::uint64_t indexAt_ = 0;
  std::uint64_t records_ = 0;
  int sizes_ = 0;
  Vli vli_;
  uLong indexCrc_ = 0;
  std::uint64_t streamEnd_ = 0;  // after the last complete stream
  bool done_ = false;
  EndAnswer last_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeXz() { return std::make_unique<XzEnd>(); }

}  // namespace recovery::ends
