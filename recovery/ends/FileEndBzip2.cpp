// bzip2, walked without decompressing. After "BZh" and the level come the
// blocks, each starting at any bit with the 48-bit magic 0x314159265359 and
// its CRC; after the last one the 48-bit end magic 0x177245385090 and the
// stream's combined CRC, which folds in every block's CRC in turn (rotate
// left by one, xor). The stream ends there only when that CRC matches.
// Streams written one after another belong to the same file. Compressed
// data proves nothing about a start inside it, and anything that does not
// fit (no magic where one must be, a block longer than its level allows, a
// wrong combined CRC) ends the walk with Unknown: the file is kept as
// without the option.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr std::uint64_t kMask48 = (1ull << 48) - 1;
// Bytes a magic's fields are read from: its magic at any bit, CRC,
// randomised bit and origin pointer (105 bits), read 8 bytes at a time from
// the magic's first byte on.
constexpr std::size_t kHeadBytes = 19;

// The two bytes after a magic's first byte are whole bytes of the magic,
// whatever bit it starts at: the scan looks for those pairs first.
struct Pairs {
  std::vector<bool> Known = std::vector<bool>(65536);
  Pairs() {
    for (const std::uint64_t magic : {kBlockMagic, kEndMagic}) {
      for (int bit = 0; bit < 8; ++bit) Known[(magic >> (24 + bit)) & 0xFFFF] = true;
    }
  }
};

class Bzip2End final : public FileEndFinder {
 public:
  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (done_) return last_;
    window_.insert(window_.end(), bytes.begin(), bytes.end());
    Walk();
    if (done_) return last_;
    // Keep what the walk still has to read.
    const std::uint64_t keep = state_ == State::Blocks ? next_ - 1 : state_ == State::Header ? streamAt_ : streamEnd_;
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(keep - windowAt_, window_.size()));
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(drop));
    windowAt_ += drop;
    return UnknownAt(streamEnd_);
  }

  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    // Closed while looking for a further stream: the file ended with the last one.
    if (state_ == State::NextStream && streamEnd_ > 0 && streamEnd_ <= size) return streamEnd_;
    return std::nullopt;
  }

 private:
  enum class State { Header, Blocks, NextStream };

  std::uint64_t WindowEnd() const { return windowAt_ + window_.size(); }
  const std::uint8_t* At(std::uint64_t byte) const { return window_.data() + (byte - windowAt_); }
  // `count` (up to 32) bits from bit `bit` of the file, the first one highest.
  std::uint64_t Bits(std::uint64_t bit, int count) const {
    const std::uint64_t word = Be64(At(bit / 8));
    const int shift = static_cast<int>(bit % 8);
    return (word << shift) >> (64 - count);
  }
  std::uint64_t Bits48(std::uint64_t bit) const {
    return (Be64(At(bit / 8)) >> (16 - bit % 8)) & kMask48;
  }

  void Stop() {
    done_ = true;
    last_ = UnknownAt(streamEnd_);
  }

  void Walk() {
    while (!done_) {
      switch (state_) {
        case State::Header: {
          if (WindowEnd() < streamAt_ + 4 + kHeadBytes) return;
          const std::uint8_t* h = At(streamAt_);
          if (std::memcmp(h, "BZh", 3) != 0 || h[3] < '1' || h[3] > '9') return Stop();
          level_ = h[3] - '0';
          combined_ = 0;
          // The first block, or the end of an empty stream, right after.
          if (!Magic((streamAt_ + 4) * 8)) return Stop();
          break;
        }
        case State::Blocks:
          if (!Scan()) return;
          break;
        case State::NextStream: {
          // After a stream: the next one, or the file has ended.
          static constexpr char kNext[] = "BZh";
          for (std::uint64_t k = 0; k < 3; ++k) {
            if (streamEnd_ + k >= WindowEnd()) return;
            if (*At(streamEnd_ + k) != kNext[k]) {
              done_ = true;
              last_ = EndedAt(streamEnd_);
              return;
            }
          }
          streamAt_ = streamEnd_;
          state_ = State::Header;
          break;
        }
      }
    }
  }

  // A block or end magic at bit `bit`: taken when it is one, false otherwise.
  bool Magic(std::uint64_t bit) {
    const std::uint64_t magic = Bits48(bit);
    if (magic == kBlockMagic) {
      // Not randomised (never written since 0.9.5) and an origin inside the block.
      if (Bits(bit + 80, 1) != 0 || Bits(bit + 81, 24) >= level_ * 100000u) return false;
      const auto crc = static_cast<std::uint32_t>(Bits(bit + 48, 32));
      combined_ = (combined_ << 1 | combined_ >> 31) ^ crc;
      lastMagic_ = bit;
      next_ = (bit + 105) / 8 + 1;
      state_ = State::Blocks;
      return true;
    }
    if (magic == kEndMagic) {
      if (static_cast<std::uint32_t>(Bits(bit + 48, 32)) != combined_) return false;
      streamEnd_ = (bit + 80 + 7) / 8;
      state_ = State::NextStream;
      return true;
    }
    return false;
  }

  // Looks for the next magic from byte next_ on; false when more bytes are needed.
  bool Scan() {
    static const Pairs pairs;
    // A block holds at most level x 100 kB, each byte coded in at most 17 bits.
    const std::uint64_t longest = lastMagic_ / 8 + level_ * 212500ull + 4096;
    // Pairs start one byte after a magic's first byte.
    const std::uint64_t last = WindowEnd() >= kHeadBytes ? WindowEnd() - kHeadBytes + 2 : 0;
    for (; next_ < last; ++next_) {
      if (next_ > longest) {
        Stop();
        return true;
      }
      const std::uint8_t* p = At(next_);
      if (!pairs.Known[p[0] << 8 | p[1]]) continue;
      for (std::uint64_t bit = (next_ - 1) * 8; bit < next_ * 8; ++bit) {
        const std::uint64_t magic = Bits48(bit);
        if (magic != kBlockMagic && magic != kEndMagic) continue;
        if (!Magic(bit)) {
          Stop();  // a magic whose fields do not fit
          return true;
        }
        return true;
      }
    }
    return false;
  }

  State state_ = State::Header;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowAt_ = 0;   // file offset of window_[0]
  std::uint64_t streamAt_ = 0;
  std::uint64_t next_ = 0;       // the byte after a magic's first byte, to look at next
  std::uint64_t lastMagic_ = 0;  // bit of the last block magic
  std::uint32_t level_ = 9;
  std::uint32_t combined_ = 0;
  std::uint64_t streamEnd_ = 0;  // after the last complete stream
  bool done_ = false;
  EndAnswer last_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeBzip2() { return std::make_unique<Bzip2End>(); }

}  // namespace recovery::ends
