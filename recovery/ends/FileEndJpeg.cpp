// JPEG: the marker segments, each with its length, then the entropy-coded
// data of each scan up to the next marker, to EOI. Thumbnails inside APP1
// lie within its length. A multi-picture file (MPF in APP2) names the
// pictures stored after EOI; the file ends after the last of them.

#include <algorithm>
#include <cstring>
#include <vector>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

class JpegEnd final : public FileEndFinder {
 public:
  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (done_) return last_;
    const std::uint64_t base = fed_;
    fed_ += bytes.size();
    const std::uint8_t* data = bytes.data();
    std::size_t i = static_cast<std::size_t>(pos_ - base);
    while (i < bytes.size()) {
      const std::uint64_t at = base + i;
      switch (state_) {
        case State::Soi:
          if (data[i] != (at == 0 ? 0xFF : 0xD8)) return Finish(UnknownAt(0));
          if (at == 1) state_ = State::Marker;
          ++i;
          break;
        case State::Marker:
          if (data[i] != 0xFF) return Finish(BrokenAt(at, checked_));
          markerAt_ = at;
          state_ = State::MarkerCode;
          ++i;
          break;
        case State::Entropy: {
          const void* ff = std::memchr(data + i, 0xFF, bytes.size() - i);
          if (ff == nullptr) {
            i = bytes.size();
            break;
          }
          i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data);
          markerAt_ = base + i;
          state_ = State::EntropyMarker;
          ++i;
          break;
        }
        case State::EntropyMarker:
          if (data[i] == 0x00 || (data[i] >= 0xD0 && data[i] <= 0xD7)) {
            if (data[i] != 0x00) checked_ = markerAt_;  // a restart marker
            state_ = State::Entropy;
            ++i;
            break;
          }
          if (data[i] != 0xFF && !FollowsScan(data[i])) return Finish(BrokenAt(markerAt_, checked_));
          [[fallthrough]];
        case State::MarkerCode: {
          const std::uint8_t code = data[i];
          if (code == 0xFF) {  // fill byte before the marker
            markerAt_ = at;
            ++i;
            break;
          }
          if (code == 0x00 || code == 0xD8) return Finish(BrokenAt(markerAt_, checked_));
          checked_ = markerAt_;
          ++i;
          if (code == 0xD9) {
            eoiEnd_ = at + 1;
            if (picturesEnd_ <= eoiEnd_) return Finish(EndedAt(eoiEnd_));
            state_ = State::AfterEoi;
          } else if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
            state_ = State::Marker;
          } else {
            if (code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE) progressive_ = true;
            code_ = code;
            lengthHave_ = 0;
            state_ = State::Length;
          }
          break;
        }
        case State::Length:
          length_ = static_cast<std::uint16_t>(length_ << 8 | data[i]);
          ++i;
          if (++lengthHave_ < 2) break;
          if (length_ < 2) return Finish(BrokenAt(markerAt_, checked_));
          skip_ = length_ - 2u;
          afterSkip_ = code_ == 0xDA ? State::Entropy : State::Marker;
          segmentStart_ = base + i;
          segment_.clear();
          state_ = code_ == 0xE2 ? State::App2 : State::Skip;
          break;
        case State::App2: {
          const std::size_t take = std::min<std::size_t>(skip_, bytes.size() - i);
          segment_.insert(segment_.end(), data + i, data + i + take);
          i += take;
          skip_ -= take;
          if (skip_ == 0) {
            ReadMultiPicture();
            state_ = afterSkip_;
          }
          break;
        }
        case State::Skip: {
          const std::size_t take = std::min<std::size_t>(skip_, bytes.size() - i);
          i += take;
          skip_ -= take;
          if (skip_ == 0) state_ = afterSkip_;
          break;
        }
        case State::AfterEoi:
          i = bytes.size();
          break;
      }
    }
    pos_ = base + i;
    if (state_ == State::AfterEoi) {
      // Only the directory vouches for the pictures after EOI: not sure enough
      // to keep a start inside, sure enough to end the file after them.
      return fed_ >= picturesEnd_ ? Finish(EndedAt(picturesEnd_)) : UnknownAt(checked_);
    }
    // Entropy-coded data has no length: a start inside it is not vouched for.
    const bool sure = state_ != State::Entropy && state_ != State::EntropyMarker;
    return sure ? InsideAt(checked_) : UnknownAt(checked_);
  }

 private:
  enum class State { Soi, Marker, MarkerCode, Length, Skip, App2, Entropy, EntropyMarker, AfterEoi };

  // After a scan's data: its end (EOI), or in a progressive picture the
  // tables and header of the next scan. Anything else is not this picture.
  bool FollowsScan(std::uint8_t code) const {
    if (code == 0xD9) return true;
    return progressive_ && (code == 0xC4 || code == 0xDA || code == 0xDB || code == 0xDD || code == 0xFE ||
                            code == 0xCC || (code >= 0xE0 && code <= 0xEF));
  }

  EndAnswer Finish(EndAnswer answer) {
    done_ = true;
    last_ = answer;
    segment_ = {};
    return answer;
  }

  // "MPF\0", a TIFF header, an IFD whose MP Entry tag lists each picture's
  // size and offset (from the TIFF header; 0 for the first picture).
  void ReadMultiPicture() {
    const std::vector<std::uint8_t>& s = segment_;
    if (s.size() < 16 || std::memcmp(s.data(), "MPF\0", 4) != 0) return;
    const std::uint8_t* tiff = s.data() + 4;
    const std::size_t tiffSize = s.size() - 4;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return;
    auto u16 = [&](std::size_t at) { return little ? Le16(tiff + at) : Be16(tiff + at); };
    auto u32 = [&](std::size_t at) { return little ? Le32(tiff + at) : Be32(tiff + at); };
    const std::size_t ifd = u32(4);
    if (ifd + 2 > tiffSize) return;
    const std::size_t count = u16(ifd);
    for (std::size_t k = 0; k < count && ifd + 2 + 12 * (k + 1) <= tiffSize; ++k) {
      const std::size_t entry = ifd + 2 + 12 * k;
      if (u16(entry) != 0xB002) continue;
      const std::size_t bytes = u32(entry + 4);
      const std::size_t table = u32(entry + 8);
      for (std::size_t e = 0; e + 16 <= bytes && table + e + 16 <= tiffSize; e += 16) {
        const std::uint64_t size = u32(table + e + 4);
        const std::uint64_t offset = u32(table + e + 8);
        if (offset == 0) continue;  // the first picture: this file itself
        picturesEnd_ = std::max(picturesEnd_, segmentStart_ + 4 + offset + size);
      }
    }
  }

  State state_ = State::Soi;
  State afterSkip_ = State::Marker;
  std::uint64_t fed_ = 0;
  std::uint64_t pos_ = 0;        // next byte to look at
  std::uint64_t markerAt_ = 0;   // the 0xFF of the marker being read
  std::uint64_t checked_ = 0;
  std::uint64_t eoiEnd_ = 0;
  std::uint64_t picturesEnd_ = 0;  // end of the last picture MPF names
  std::uint64_t segmentStart_ = 0;
  std::uint64_t skip_ = 0;
  std::uint16_t length_ = 0;
  int lengthHave_ = 0;
  std::uint8_t code_ = 0;
  bool progressive_ = false;
  std::vector<std::uint8_t> segment_;  // one APP2 segment, at most 64 KiB
  bool done_ = false;
  EndAnswer last_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeJpeg() { return std::make_unique<JpegEnd>(); }

}  // namespace recovery::ends
