// Ogg (Vorbis, Opus, Speex, FLAC, Theora): pages, each giving its length in
// its segment table, to the page that ends the last of the file's streams.
// A further chain of streams (a new beginning-of-stream page) continues it.

#include <algorithm>
#include <cstring>
#include <set>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint8_t kBeginning = 0x02;
constexpr std::uint8_t kEnd = 0x04;
constexpr std::size_t kMaxStreams = 256;

class OggEnd final : public RecordWalker {
 public:
  OggEnd() : RecordWalker(27) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    const bool page = std::memcmp(h, "OggS", 4) == 0 && h[4] == 0;
    if (allEnded_) {
      // After the last stream: only a new chain goes on with the file.
      if (!page || (h[5] & kBeginning) == 0) return EndAt(at);
      allEnded_ = false;
    }
    if (!page) return Broken();
    const std::size_t segments = h[26];
    if (head.size() < 27 + segments) return Need(27 + segments);
    std::uint64_t body = 0;
    for (std::size_t k = 0; k < segments; ++k) body += h[27 + k];
    const std::uint32_t serial = Le32(h + 14);
    if (h[5] & kBeginning) {
      if (open_.size() >= kMaxStreams) return GiveUp();
      open_.insert(serial);
    }
    if (h[5] & kEnd) {
      open_.erase(serial);
      allEnded_ = open_.empty();
    }
    return Next(27 + segments + body, 27);
  }

 private:
  std::set<std::uint32_t> open_;  // streams begun and not yet ended
  bool allEnded_ = false;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeOgg() { return std::make_unique<OggEnd>(); }

}  // namespace recovery::ends
