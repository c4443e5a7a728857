// Compares the compiled matcher with a slow, literal walk of the scripts on
// thousands of random catalogues and sectors.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FileTypes.h"
#include "recovery/FileDetection.h"
#include "recovery/ReferenceDetection.h"

namespace {

using reference::ReferenceDetect;
using reference::Walk;

// Builds random texts for a format's ScanBytes, mixing well-formed items with odd and broken ones.
// All choices come from one generator with a given seed, so a failing round comes back on the next
// run of the same build.
class ScriptGenerator {
 public:
  explicit ScriptGenerator(unsigned seed) : random_(seed) {}

  std::string Script() {
    std::string script = Pick({"", " ", "\r\n", "\t"});
    const int lines = Below(4);
    for (int n = 0; n < lines; ++n) {
      // Lone CR, lone LF, CRLF and blank lines are mixed, because where a line ends decides which
      // items are judged together.
      if (n > 0) script += Pick({"\r\n", "\r\n", "\n", "\r", "\r\n\r\n", "\r\n \r\n"});
      script += Line();
    }
    return script + Pick({"", "", " ", "\r\n", "\n\t"});
  }

  // Gives 0 to n - 1; n must be above zero, since it is the divisor.
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::mt19937& Random() { return random_; }

 private:
  // An entry listed twice is drawn twice as often, which is how the callers weight their choices.
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Below(static_cast<int>(choices.size())));
  }

  std::string Number(bool offset) {
    // A script holds at most 3 lines of 4 items with 2 numbers each, so one bad number in forty
    // leaves many scripts readable.
    if (Below(40) == 0) {
      return Pick({"", "zz", "$", "x", "0x", "-$1", "+", "2147483648", "$123456789", "1 2", "#", "="});
    }
    if (offset) {
      // The offsets reach before the sector, to its edges, into later sectors, past the 1536-byte
      // buffer and to both ends of the 32-bit range.
      return Pick({"0", "1", "2", "3", "0", "1", " 2 ", "$3", "x1", "0X2", "+1", "-1", "-512", "512",
                   "513", "1024", "1536", "007", "$00000000001", "-2147483648", "2147483647"});
    }
    // Only the low byte counts, so 256, 257 and -254 want 0, 1 and 2, which the buffers contain;
    // -1 wants 255, which they never do.
    return Pick({"0", "1", "2", "3", "1", "2", "$2", "x3", "0x1", "256", "257", "-254", "-1",
                 "$FFFFFF01", "+3", " 2", "\t1 "});
  }

  std::string Item() {
    switch (Below(10)) {
      case 0:
        return Pick({"", "note", " ", "#1"});
      case 1:
        return Number(true) + "=" + Number(false);  // no "#"
      case 2:
        return Number(true) + " = byte #" + Number(false);
      case 3:
        return Number(true) + "=x#" + Number(false) + Pick({"", "#", "=1"});
      default:
        return Number(true) + Pick({"=#", " = #", "=#", "= #"}) + Number(false);
    }
  }

  std::string Line() {
    std::string line;
    const int items = Below(5);
    for (int j = 0; j < items; ++j) {
      if (j > 0) line += ",";
      line += Item();
    }
    return line + Pick({"", "", "", ",", ",,"});
  }

  std::mt19937 random_;
};

TEST(SignatureMatcherRandom, CompiledAnswersEqualTheScriptWalk) {
  ScriptGenerator generator(20261215);
  TDataStorage* previous = DataStorage;
  int starts = 0, stops = 0, noStarts = 0;
  constexpr std::size_t kSector = 512;

  for (int round = 0; round < 3000; ++round) {
    TDataStorage storage("unused.ini");
    const int formats = generator.Below(6) + 1;
    for (int i = 0; i < formats; ++i) {
      auto format = std::make_unique<TFormat>();
      format->Title = "f" + std::to_string(i);
      format->FilePrefix = "p" + std::to_string(i);
      format->FileExtension = "e" + std::to_string(i);
      // Three possible orders for up to six formats make ties common.
      format->Order = generator.Below(3);
      format->Search = generator.Below(4) != 0;
      format->ScanBytes = generator.Script();
      storage.Formats.Add(std::move(format));
    }
    // PrepareFormats takes no argument, so the new catalogue must be in the global before the
    // call.
    DataStorage = &storage;
    PrepareFormats();

    std::vector<std::uint8_t> buffer(3 * kSector);
    for (int s = 0; s < 8; ++s) {
      // Bytes from 0 to 3 match the small script values often enough to give many starts.
      for (auto& byte : buffer) byte = static_cast<std::uint8_t>(generator.Below(4));
      const auto sector = static_cast<std::size_t>(generator.Below(3)) * kSector;
      // The chunk may end before the buffer does.
      const std::size_t chunkEnd = generator.Below(3) == 0 ? sector + kSector : buffer.size();
      // The chunk begins at the buffer's start, not the sector's, so negative offsets can find
      // real bytes.
      const std::span<const std::uint8_t> chunk(buffer.data(), chunkEnd);

      std::string prefix = "old", extension = "old";
      std::string wantPrefix = "old", wantExtension = "old";
      const bool found = DetectFileStart(buffer.data() + sector, kSector, prefix, extension, chunk);
      const Walk want = ReferenceDetect(storage, buffer.data() + sector, chunk, wantPrefix, wantExtension);
      // The bool cannot tell a stop from a plain miss, so only Start is compared.
      ASSERT_EQ(found, want == Walk::Start) << "round " << round << " sector " << s;
      ASSERT_EQ(prefix, wantPrefix);
      ASSERT_EQ(extension, wantExtension);
      (want == Walk::Start ? starts : want == Walk::Stopped ? stops : noStarts)++;
    }
  }
  // The last round's storage is gone by now, so the global goes back to the earlier catalogue and
  // is prepared again.
  DataStorage = previous;
  PrepareFormats();
  // The generator must reach every kind of answer often, or the test proves little.
  EXPECT_GT(starts, 1000);
  EXPECT_GT(stops, 1000);
  EXPECT_GT(noStarts, 2000);
  std::cout << "starts " << starts << ", stopped " << stops << ", no start " << noStarts << '\n';
}

}  // namespace
