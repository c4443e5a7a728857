// PNG and MNG: the signature, then chunks (length, type, data, CRC) up to
// IEND (PNG) or MEND (MNG). A chunk counts only when its type is one the
// chunk naming rules allow and its CRC matches: text or another file's bytes
// read as a chunk fail there, whatever length they seem to give.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

// Four ASCII letters, the third (reserved bit) upper case.
bool ValidChunkType(const std::uint8_t* type) {
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t c = type[k];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return type[2] >= 'A' && type[2] <= 'Z';
}

class PngEnd final : public FileEndFinder {
 public:
  void SetRoom(std::uint64_t bytes) override { room_ = bytes; }

  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (done_) return last_;
    while (!bytes.empty()) {
      if (state_ == State::Data) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size()));
        crc_ = crc32(crc_, bytes.data(), static_cast<uInt>(take));
        Advance(bytes, take);
        left_ -= take;
        if (left_ == 0) Gather(4, State::Crc);
        continue;
      }
      const std::size_t take = std::min(want_ - have_, bytes.size());
      std::memcpy(head_.data() + have_, bytes.data(), take);
      have_ += take;
      Advance(bytes, take);
      if (have_ < want_) break;
      if (const auto answer = Gathered()) return Finish(*answer);
    }
    return InsideAt(checked_);
  }

 private:
  enum class State { Signature, Head, Data, Crc };

  void Advance(std::span<const std::uint8_t>& bytes, std::size_t taken) {
    bytes = bytes.subspan(taken);
    fed_ += taken;
  }
  void Gather(std::size_t bytes, State state) {
    want_ = bytes;
    have_ = 0;
    state_ = state;
  }

  // A whole signature, chunk head or CRC: the answer when the file ends or
  // breaks there.
  std::optional<EndAnswer> Gathered() {
    switch (state_) {
      case State::Signature:
        mng_ = head_[0] == 0x8A;
        Gather(8, State::Head);
        return std::nullopt;
      case State::Head: {
        chunkAt_ = fed_ - 8;
        const std::uint64_t length = Be32(head_.data());
        std::memcpy(type_.data(), head_.data() + 4, 4);
        if (length > 0x7FFFFFFFu || !ValidChunkType(type_.data()) || chunkAt_ + 12 + length > room_) {
          return BrokenAt(chunkAt_, checked_);
        }
        crc_ = crc32(crc32(0, nullptr, 0), type_.data(), 4);
        left_ = length;
        if (left_ == 0) {
          Gather(4, State::Crc);
        } else {
          state_ = State::Data;
        }
        return std::nullopt;
      }
      case State::Crc:
        if (Be32(head_.data()) != crc_) return BrokenAt(chunkAt_, checked_);
        checked_ = fed_;  // the chunk holds through its last byte
        // Each picture of an MNG ends with its own IEND; the MNG with MEND.
        if (std::memcmp(type_.data(), mng_ ? "MEND" : "IEND", 4) == 0) return EndedAt(fed_);
        Gather(8, State::Head);
        return std::nullopt;
      case State::Data:
        break;
    }
    return std::nullopt;
  }

  EndAnswer Finish(EndAnswer answer) {
    done_ = true;
    last_ = answer;
    return answer;
  }

  State state_ = State::Signature;
  std::array<std::uint8_t, 8> head_{};
  std::array<std::uint8_t, 4> type_{};
  std::size_t want_ = 8;
  std::size_t have_ = 0;
  std::uint64_t left_ = 0;  // data bytes of the chunk still to come
  std::uint64_t fed_ = 0;
  std::uint64_t chunkAt_ = 0;
  std::uint64_t checked_ = 0;
  std::uint64_t room_ = UINT64_MAX;
  uLong crc_ = 0;
  bool mng_ = false;
  bool done_ = false;
  EndAnswer last_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakePng() { return std::make_unique<PngEnd>(); }

}  // namespace recovery::ends
