// The gzip end finder on members made here: headers with every optional
// field, members back to back, and members spoilt in their trailer, their
// deflate data or their header. Each case is fed in pieces of 1 byte up to
// 64 KiB: it ends exactly where its last sound member ends, or it gives no
// end at all (never Inside, never Ended elsewhere); with ISA-L where the
// build has it, and with zlib.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "FileEndSamples.h"
#include "recovery/ends/FileEndFinder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fileends::Noise;
using recovery::EndKind;
using Decoder = recovery::ends::DeflateStream::Decoder;

// Builds gzip members by hand, spoils some of them, and checks where the end finder places the
// end. MakeMember turns a Member into bytes, Cases joins members with trailing data and states the
// expected end, and Follow feeds the result to a fresh finder. GzipEnd crosses each case with two
// decoders and, inside the test, with six piece sizes. Expected ends are sizes of members built a
// second time, so MakeMember must give the same length for equal Members.
constexpr std::uint8_t kText = 0x01, kHeaderCrc = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10;

// Negative window bits are zlib's way to ask for bare deflate data; the gzip header and trailer
// are written around it by MakeMember.
Bytes RawDeflate(const Bytes& text) { return fileends::Deflated(text, -MAX_WBITS); }

// Writes the lowest byte first and drops what lies above `count` bytes: 0x1234 with count 2 gives
// 0x34, 0x12.
void PutLe(Bytes& bytes, std::uint32_t value, int count) {
  for (int k = 0; k < count; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Cases fill this by position as well as by name: {kName, 0, 200000} sets flags, extraSize and
// textSize. A field added before the end would shift those values.
struct Member {
  std::uint8_t flags = kName;
  std::size_t extraSize = 7;
  std::size_t textSize = 30000;
  std::uint32_t crcFlip = 0;   // XORed into the trailer's CRC-32
  std::uint32_t sizeFlip = 0;  // XORed into the trailer's size
  bool headerCrcWrong = false;
};

Bytes MakeMember(const Member& m) {
  // The fixed ten bytes of a gzip header. The optional fields have to follow in the order of the
  // blocks below: extra, name, comment, header CRC.
  Bytes bytes = {0x1F, 0x8B, 8, m.flags, 0x10, 0x20, 0x30, 0x40, 0, 3};
  if (m.flags & kExtra) {
    PutLe(bytes, static_cast<std::uint32_t>(m.extraSize), 2);
    // The leading zero means that reading this field as zero-terminated text would leave it after
    // one byte, instead of after the stated length.
    for (std::size_t k = 0; k < m.extraSize; ++k) bytes.push_back(static_cast<std::uint8_t>(k == 0 ? 0 : 'x'));
  }
  const std::string name = "minutes.txt", comment = "kept for the record";
  if (m.flags & kName) bytes.insert(bytes.end(), name.begin(), name.end() + 1);
  if (m.flags & kComment) bytes.insert(bytes.end(), comment.begin(), comment.end() + 1);
  if (m.flags & kHeaderCrc) {
    // The sum covers every header byte written so far, so this block must stay last in the header.
    // Only the low two bytes of the CRC-32 are stored.
    const auto crc = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    // Flipping bit 0 changes the half that is kept; a flip above bit 15 would be cut off and leave
    // the header sound.
    PutLe(bytes, crc ^ (m.headerCrcWrong ? 1u : 0u), 2);
  }
  const Bytes text = fileends::WordText(m.textSize);
  const Bytes data = RawDeflate(text);
  bytes.insert(bytes.end(), data.begin(), data.end());
  // Both trailer values describe the text before compression, and a flip of 0 leaves them right.
  PutLe(bytes, static_cast<std::uint32_t>(crc32(0, text.data(), static_cast<uInt>(text.size()))) ^ m.crcFlip, 4);
  PutLe(bytes, static_cast<std::uint32_t>(text.size()) ^ m.sizeFlip, 4);
  return bytes;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Member kEveryField{kText | kHeaderCrc | kExtra | kName | kComment};

// `make` builds the data only when the case runs, while `end` is worked out as the list is made.
struct GzipCase {
  std::string name;
  std::function<Bytes()> make;
  std::optional<std::uint64_t> end;  // none: the finder must give no end
};

// Sound members end at the last one's final byte, whatever follows. One spoilt member means no end
// at all, even after a sound one: the last case does not fall back to the first member's end.
std::vector<GzipCase> Cases() {
  return {
      {"EveryOptionalHeaderField", [] { return Joined({MakeMember(kEveryField), Noise(5000)}); },
       MakeMember(kEveryField).size()},
      {"AnEmptyExtraField",
       [] {
         // The extra field is only its two length bytes here, so the header is 10 + 2 + 2 = 14
         // bytes long.
         return Joined({MakeMember({kExtra | kHeaderCrc, 0}), Noise(5000)});
       },
       MakeMember({kExtra | kHeaderCrc, 0}).size()},
      {"NoOutputAtAll", [] { return Joined({MakeMember({kName, 0, 0}), Noise(5000)}); },
       MakeMember({kName, 0, 0}).size()},
      {"TwoMembersBackToBackEndingTheFile",
       [] { return Joined({MakeMember(kEveryField), MakeMember({})}); },
       MakeMember(kEveryField).size() + MakeMember({}).size()},
      {"TwoMembersThenText",
       [] {
         const std::string text(3000, 'q');
         return Joined({MakeMember({}), MakeMember(kEveryField), Bytes(text.begin(), text.end())});
       },
       MakeMember(kEveryField).size() + MakeMember({}).size()},
      {"AMemberCutInTheMiddle",
       [] {
         Bytes bytes = MakeMember({});
         bytes.resize(bytes.size() / 2);
         return Joined({bytes, Noise(200000)});
       },
       std::nullopt},
      {"AMemberCutInItsTrailer",
       [] {
         Bytes bytes = MakeMember({});
         // Five of the trailer's eight bytes remain: the whole CRC and one byte of the size. Noise
         // supplies the other three.
         bytes.resize(bytes.size() - 3);
         return Joined({bytes, Noise(200000)});
       },
       std::nullopt},
      {"AWrongCrc", [] { return Joined({MakeMember({.crcFlip = 0x100}), Noise(200000)}); }, std::nullopt},
      {"AWrongSize", [] { return Joined({MakeMember({.sizeFlip = 1}), Noise(200000)}); }, std::nullopt},
      {"ASizeWrongInItsHighBits", [] { return Joined({MakeMember({.sizeFlip = 1u << 31}), Noise(200000)}); },
       std::nullopt},
      {"AWrongHeaderCrc",
       [] {
         Member m = kEveryField;
         // The flag works only together with kHeaderCrc, which kEveryField sets.
         m.headerCrcWrong = true;
         return Joined({MakeMember(m), Noise(200000)});
       },
       std::nullopt},
      {"AReservedHeaderFlag", [] { return Joined({MakeMember({kName | 0x20}), Noise(200000)}); }, std::nullopt},
      {"ACorruptDeflateBlock",
       [] {
         Bytes bytes = MakeMember({kName, 0, 200000});
         // The header takes 10 bytes and the name 12 with its zero, so deflate data starts at 22
         // and the damage 18 bytes into it.
         for (std::size_t at = 40; at < 48; ++at) bytes[at] = 0xFF;  // inside the first block's code tables
         return Joined({bytes, Noise(200000)});
       },
       std::nullopt},
      {"AWrongCrcAfterASoundMember",
       [] { return Joined({MakeMember({}), MakeMember({.crcFlip = 1}), Noise(200000)}); }, std::nullopt},
  };
}

struct Outcome {
  std::optional<std::uint64_t> end;
  bool saidInside = false;
};

// Feeds `data` in pieces of `piece` bytes up to an end, then closes it.
Outcome Follow(const Bytes& data, std::size_t piece) {
  auto finder = recovery::CreateFileEndFinder("gzip");
  Outcome outcome;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const auto answer = finder->Feed({data.data() + at, std::min(piece, data.size() - at)});
    outcome.saidInside = outcome.saidInside || answer.Kind == EndKind::Inside;
    if (answer.Kind == EndKind::Ended) {
      // End counts from the first byte fed, not from the start of the current piece.
      outcome.end = answer.End;
      return outcome;
    }
    // Leaves `end` empty, which is what the spoilt cases expect.
    if (answer.Kind == EndKind::Broken) return outcome;
  }
  // The data ran out with no verdict, as it can when the last member ends the file. The finder's
  // answer for the total size is taken as it is, none included.
  outcome.end = finder->EndAtClose(data.size());
  return outcome;
}

class GzipEnd : public ::testing::TestWithParam<std::tuple<GzipCase, Decoder>> {};

TEST_P(GzipEnd, EndsExactlyOrNotAtAll) {
  // A named local rather than a temporary, so it lasts until the body ends and spans every finder
  // Follow creates.
  const fileends::DeflateDecoderInUse decoder(std::get<1>(GetParam()));
  const GzipCase& c = std::get<0>(GetParam());
  const Bytes data = c.make();
  // Pieces of one byte split every multi-byte field between two calls, so the finder has to carry
  // its state across Feed.
  for (std::size_t piece : {1u, 2u, 7u, 512u, 4096u, 65536u}) {
    const Outcome outcome = Follow(data, piece);
    EXPECT_EQ(outcome.end, c.end) << "pieces of " << piece;
    EXPECT_FALSE(outcome.saidInside) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GzipEnd,
                         ::testing::Combine(::testing::ValuesIn(Cases()),
                                            ::testing::Values(Decoder::Fastest, Decoder::Zlib)),
                         [](const auto& info) {
                           // The suffix keeps names unique, since each case appears once per
                           // decoder.
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) == Decoder::Zlib ? "_Zlib" : "_Fastest");
                         });

}  // namespace
