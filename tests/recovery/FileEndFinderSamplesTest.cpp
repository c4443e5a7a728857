// Every sample with an end rule, fed to its finder in pieces of several sizes
// and followed by other bytes, ends exactly where the sample ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "FileEndSamples.h"
#include "recovery/ends/FileEndFinder.h"

namespace {

using recovery::EndKind;

// Feeds `data` in pieces of `piece` bytes until the finder has an end;
// answers the end, or the end at close when it never had one.
std::optional<std::uint64_t> EndOf(const std::string& rule, const std::vector<std::uint8_t>& data,
                                   std::size_t piece, std::uint64_t closeAt) {
  auto finder = recovery::CreateFileEndFinder(rule);
  if (!finder) return std::nullopt;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const auto answer = finder->Feed({data.data() + at, std::min(piece, data.size() - at)});
    if (answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken) return answer.End;
  }
  return finder->EndAtClose(closeAt);
}

class FileEndFinderSamples : public ::testing::TestWithParam<fileends::Sample> {};

TEST_P(FileEndFinderSamples, EndsExactlyWhereTheSampleEnds) {
  const std::vector<std::uint8_t> sample = fileends::ReadSample(GetParam().file);
  ASSERT_FALSE(sample.empty());
  std::vector<std::uint8_t> data = sample;
  std::mt19937 random(7);
  // Random bytes after the file, as on a card where something else was.
  for (int k = 0; k < 70000; ++k) data.push_back(static_cast<std::uint8_t>(random()));
  for (std::size_t piece : {512u, 4096u, 1u, 333u, 65536u}) {
    EXPECT_EQ(EndOf(GetParam().rule, data, piece, data.size()), sample.size()) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, FileEndFinderSamples, ::testing::ValuesIn(fileends::SamplesWithRules()),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

// A ZIP member with its sizes behind its data: its deflate stream may end
// anywhere in a piece, and the descriptor is read from the very next byte.
TEST(FileEndFinderZip, StreamedMembersEndExactlyWhereverAPieceEnds) {
  const std::vector<std::uint8_t> sample = fileends::ReadSample("streams/streamed.zip");
  ASSERT_FALSE(sample.empty());
  std::vector<std::uint8_t> data = sample;
  std::mt19937 random(8);
  for (int k = 0; k < 5000; ++k) data.push_back(static_cast<std::uint8_t>(random()));
  for (std::size_t piece = 2; piece <= 9; ++piece) {
    EXPECT_EQ(EndOf("zip", data, piece, data.size()), sample.size()) << "pieces of " << piece;
  }
}

// Records that cannot be what they claim: broken at once, where they start,
// not trusted for the length they seem to give.
struct ImplausibleCase {
  std::string name;
  std::string rule;
  std::function<std::vector<std::uint8_t>()> make;
  std::uint64_t room;  // bytes from the file's start to the drive's end
  EndKind kind;
  std::uint64_t end;
};

std::vector<std::uint8_t> SampleStart(const std::string& file, std::size_t size) {
  std::vector<std::uint8_t> bytes = fileends::ReadSample(file);
  bytes.resize(size);
  return bytes;
}

std::vector<std::uint8_t> WithText(std::vector<std::uint8_t> bytes) {
  const std::string text = "The quick brown fox jumps over the lazy dog.\nMinutes of the meeting, 3 May.\n";
  for (int k = 0; k < 40; ++k) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

std::vector<ImplausibleCase> ImplausibleCases() {
  return {
      // Signature and IHDR (33 bytes), then text read as a chunk.
      {"PngChunkOfText", "png", [] { return WithText(SampleStart("image.png", 33)); }, UINT64_MAX, EndKind::Broken,
       33},
      {"PngChunkWithAWrongCrc", "png",
       [] {
         auto bytes = SampleStart("image.png", 176);
         bytes[30] ^= 0x01;  // IHDR's CRC
         return bytes;
       },
       UINT64_MAX, EndKind::Broken, 8},
      {"PngChunkTypeWithALowerCaseThirdLetter", "png",
       [] {
         auto bytes = SampleStart("image.png", 33);
         bytes.insert(bytes.end(), {0, 0, 0, 4, 'I', 'D', 'a', 'T', 1, 2, 3, 4, 0, 0, 0, 0});
         return bytes;
       },
       UINT64_MAX, EndKind::Broken, 33},
      {"PngChunkPastTheDrive", "png",
       [] {
         auto bytes = SampleStart("image.png", 33);
         bytes.insert(bytes.end(), {0, 1, 0, 0, 'I', 'D', 'A', 'T'});
         bytes.resize(4096, 0x5A);
         return bytes;
       },
       40000, EndKind::Broken, 33},
      // ftyp and free (36 bytes), then a media box longer than the drive.
      {"BoxPastTheDrive", "isomedia",
       [] {
         auto bytes = SampleStart("video.mp4", 0x2C);
         bytes[0x24] = 0x00, bytes[0x25] = 0x10, bytes[0x26] = 0, bytes[0x27] = 0;  // 1 MiB
         bytes.resize(4096, 0x5A);
         return bytes;
       },
       65536, EndKind::Broken, 0x24},
      // image.xcf: its header and properties end at 295 with the pointers to
      // its two layers (8 bytes each, at 295 and 303), two zeros, then the
      // first layer at 327.
      {"XcfLayerPointerPastTheDrive", "xcf",
       [] {
         auto bytes = fileends::ReadSample("image.xcf");
         bytes[303 + 3] = 0x01;  // 2^32 and more
         return bytes;
       },
       65536, EndKind::Broken, 303},
      {"XcfPropertyOfText", "xcf", [] { return WithText(SampleStart("image.xcf", 30)); }, UINT64_MAX,
       EndKind::Broken, 30},
      {"XcfLayerOfText", "xcf",
       [] {
         auto bytes = WithText(SampleStart("image.xcf", 327));
         bytes.resize(7165, 0x20);
         return bytes;
       },
       UINT64_MAX, EndKind::Broken, 327},
      {"XcfTileOverrunningItsPlane", "xcf",
       [] {
         // The background's one tile starts at 1392: a long run of 60000
         // bytes, more than a plane of 48 x 40 holds.
         auto bytes = fileends::ReadSample("image.xcf");
         const std::uint8_t run[] = {127, 0xEA, 0x60, 0x11};
         std::copy(std::begin(run), std::end(run), bytes.begin() + 1392);
         return bytes;
       },
       UINT64_MAX, EndKind::Broken, 1396},
      {"XcfOfAVersionNotKnownHere", "xcf",
       [] {
         auto bytes = fileends::ReadSample("image.xcf");
         bytes[11] = '9';  // v091
         return bytes;
       },
       UINT64_MAX, EndKind::Unknown, 0},
      // A header's own size past the drive: nothing to go by, the file is kept.
      {"RiffFormPastTheDrive", "riff",
       [] {
         auto bytes = SampleStart("audio.wav", 512);
         bytes[6] = 0x10;  // about 1 MiB
         return bytes;
       },
       4096, EndKind::Unknown, 0},
  };
}

class ImplausibleRecord : public ::testing::TestWithParam<ImplausibleCase> {};

TEST_P(ImplausibleRecord, IsBrokenWhereItStarts) {
  auto finder = recovery::CreateFileEndFinder(GetParam().rule);
  ASSERT_NE(finder, nullptr);
  finder->SetRoom(GetParam().room);
  const std::vector<std::uint8_t> data = GetParam().make();
  recovery::EndAnswer answer;
  for (std::size_t at = 0; at < data.size(); at += 512) {
    answer = finder->Feed({data.data() + at, std::min<std::size_t>(512, data.size() - at)});
    if (answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken) break;
  }
  EXPECT_EQ(answer.Kind, GetParam().kind);
  EXPECT_EQ(answer.End, GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImplausibleRecord, ::testing::ValuesIn(ImplausibleCases()),
                         [](const auto& info) { return info.param.name; });

// Compressed streams that go wrong part way: the finder stops with Broken
// or Unknown, whatever follows, and never gives an end it did not confirm.
struct HostileStream {
  std::string name;
  std::string rule;
  std::function<std::vector<std::uint8_t>()> make;
};

std::vector<std::uint8_t> WithNoise(std::vector<std::uint8_t> bytes) {
  std::mt19937 random(3);
  for (int k = 0; k < 300000; ++k) bytes.push_back(static_cast<std::uint8_t>(random()));
  return bytes;
}

std::vector<HostileStream> HostileStreams() {
  return {
      {"XzWithACorruptedLzma2ChunkSize", "xz",
       [] {
         // Stream header (12), a block header of 16 bytes, then the first
         // LZMA2 chunk: control, two bytes of unpacked and two of packed size.
         auto bytes = fileends::ReadSample("streams/blocks.xz");
         EXPECT_EQ(bytes[12], 3) << "a 16-byte block header";
         EXPECT_GE(bytes[28], 0xE0) << "a chunk that resets the dictionary";
         bytes[31] ^= 0x40;
         return WithNoise(bytes);
       }},
      {"XzWithAWrongIndex", "xz",
       [] {
         // The index's CRC32 is the four bytes before the 12-byte footer.
         auto bytes = fileends::ReadSample("streams/blocks.xz");
         bytes[bytes.size() - 13] ^= 0x01;
         return WithNoise(bytes);
       }},
      {"Bzip2WithAWrongCombinedCrc", "bzip2",
       [] {
         // "BZh1", then the first block's magic (bytes 4 to 9) and CRC (10
         // to 13): a different CRC no longer folds into the stream's one.
         auto bytes = fileends::ReadSample("streams/blocks.bz2");
         bytes[11] ^= 0x10;
         return WithNoise(bytes);
       }},
      {"Bzip2CutInItsSecondBlockByText", "bzip2",
       [] { return WithText(SampleStart("streams/blocks.bz2", 20000)); }},
      {"GzipMemberCutInTheMiddle", "gzip",
       [] { return WithNoise(SampleStart("streams/members.gz", 9000)); }},
      {"GzipMemberCutInTheMiddleByText", "gzip",
       [] { return WithText(SampleStart("streams/members.gz", 9000)); }},
      // Its first member's deflate data (from byte 38 to 25867) cut.
      {"ZipStreamedMemberCutInTheMiddle", "zip", [] { return WithNoise(SampleStart("streams/streamed.zip", 9000)); }},
      {"ZipStreamedMemberCutInTheMiddleByText", "zip",
       [] { return WithText(SampleStart("streams/streamed.zip", 9000)); }},
  };
}

class HostileStreamEnd : public ::testing::TestWithParam<HostileStream> {};

TEST_P(HostileStreamEnd, StopsWithoutAnEnd) {
  auto finder = recovery::CreateFileEndFinder(GetParam().rule);
  ASSERT_NE(finder, nullptr);
  const std::vector<std::uint8_t> data = GetParam().make();
  recovery::EndAnswer answer;
  for (std::size_t at = 0; at < data.size(); at += 512) {
    answer = finder->Feed({data.data() + at, std::min<std::size_t>(512, data.size() - at)});
    ASSERT_NE(answer.Kind, EndKind::Ended) << "at " << at;
    ASSERT_NE(answer.Kind, EndKind::Inside) << "at " << at;
    if (answer.Kind == EndKind::Broken) break;
  }
  EXPECT_EQ(finder->EndAtClose(data.size()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStreamEnd, ::testing::ValuesIn(HostileStreams()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
