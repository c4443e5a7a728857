// Standard MIDI files: the MThd chunk gives the number of tracks; the file
// ends after that many MTrk chunks (chunks of other names are skipped).

#include <cctype>
#include <cstring>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

class MidiEnd final : public RecordWalker {
 public:
  MidiEnd() : RecordWalker(8) {}

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    const std::uint8_t* h = head.data();
    for (int k = 0; k < 4; ++k) {
      if (!std::isprint(h[k])) return Broken();
    }
    const std::uint64_t chunk = 8ull + Be32(h + 4);
    if (at == 0) {
      if (head.size() < 14) return Need(14);
      tracks_ = Be16(h + 10);
      if (tracks_ == 0) return GiveUp();
    } else if (std::memcmp(h, "MTrk", 4) == 0 && --tracks_ == 0) {
      return EndAt(at + chunk);
    }
    return Next(chunk, 8);
  }

 private:
  unsigned tracks_ = 0;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeMidi() { return std::make_unique<MidiEnd>(); }

}  // namespace recovery::ends
