// The bytes a finder says it need not see (the body of a record whose length
// it has read, the stretch before an announced end): skipped instead of fed,
// every answer and every end stays what feeding them gives, and the follower
// takes such sectors without asking the finder.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "FileEndSamples.h"
#include "recovery/ends/FileEndFinder.h"
#include "recovery/ends/FileEndFollower.h"

namespace {

using recovery::EndAnswer;
using recovery::EndKind;
using recovery::FileEndFollower;
using Bytes = std::vector<std::uint8_t>;

bool Final(const EndAnswer& answer) { return answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken; }

Bytes WithNoise(Bytes bytes, std::size_t noise) {
  std::mt19937 random(11);
  for (std::size_t k = 0; k < noise; ++k) bytes.push_back(static_cast<std::uint8_t>(random()));
  return bytes;
}

// Two finders of `rule` over `data` in pieces of `piece` bytes: one fed every
// piece, the other skipping each piece that lies within what it said it does
// not need. Every answer of the skipping one, and its end at close, must be
// the other's; a skipped piece must be one the other answered as before.
void CompareWithSkipping(const std::string& rule, const Bytes& data, std::size_t piece) {
  auto fed = recovery::CreateFileEndFinder(rule);
  auto skipping = recovery::CreateFileEndFinder(rule);
  ASSERT_NE(fed, nullptr) << rule;
  EndAnswer last;
  std::size_t at = 0;
  for (; at < data.size(); at += piece) {
    const std::span<const std::uint8_t> bytes(data.data() + at, std::min(piece, data.size() - at));
    const EndAnswer answer = fed->Feed(bytes);
    if (skipping->Unneeded() >= bytes.size()) {
      skipping->Skip(bytes.size());
      EXPECT_EQ(answer, last) << rule << ": skipped bytes at " << at << " changed the answer";
      EXPECT_FALSE(Final(answer)) << rule << ": the bytes that end the file were skipped, at " << at;
    } else {
      EXPECT_EQ(skipping->Feed(bytes), answer) << rule << " at " << at << ", pieces of " << piece;
    }
    last = answer;
    if (Final(answer)) break;
  }
  const std::uint64_t size = std::min<std::uint64_t>(at + piece, data.size());
  if (!Final(last)) {
    EXPECT_EQ(skipping->EndAtClose(size), fed->EndAtClose(size)) << rule;
  }
}

// The samples whose finders answer on the caller's thread. Those that decode
// on a thread of their own (gzip, lzip) answer as that thread gets on, so two
// of them fed alike need not answer alike; they skip nothing (FinderUnneeded
// below).
std::vector<fileends::Sample> SamplesAnsweredInPlace() {
  std::vector<fileends::Sample> samples;
  for (const fileends::Sample& sample : fileends::SamplesWithRules()) {
    if (sample.rule != "gzip" && sample.rule != "lzip") samples.push_back(sample);
  }
  return samples;
}

class SkippingSamples : public ::testing::TestWithParam<fileends::Sample> {};

TEST_P(SkippingSamples, AnswerAndEndAsWhenFedEveryByte) {
  const Bytes data = WithNoise(fileends::ReadSample(GetParam().file), 70000);
  for (std::size_t piece : {512u, 1u, 333u, 4096u, 65536u}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    CompareWithSkipping(GetParam().rule, data, piece);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SkippingSamples, ::testing::ValuesIn(SamplesAnsweredInPlace()),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

// An ar archive of members with these sizes, each padded to an even length.
Bytes ArArchive(const std::vector<std::size_t>& sizes) {
  const std::string magic = "!<arch>\n";
  Bytes bytes(magic.begin(), magic.end());
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    std::string header = "member" + std::to_string(k) + "/";
    header.resize(48, ' ');
    std::string size = std::to_string(sizes[k]);
    size.resize(10, ' ');
    header += size + "`\n";
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), sizes[k] + sizes[k] % 2, static_cast<std::uint8_t>('a' + k));
  }
  return bytes;
}

// What the finders say they need not see, for files whose layout is known.
struct UnneededCase {
  std::string name;
  std::string rule;
  Bytes data;
  std::size_t fed;          // bytes fed from the file's start
  std::uint64_t unneeded;   // what the finder then says it need not see
};

std::vector<UnneededCase> UnneededCases() {
  const Bytes elf = fileends::ReadSample("program.elf");
  const Bytes ar = ArArchive({5000, 100});
  return {
      // Its header and program headers (792 bytes) give the size: all but
      // the byte that ends it.
      {"ElfAfterItsProgramHeaders", "elf", elf, 1024, elf.size() - 1024 - 1},
      {"ElfOneByteBeforeItsEnd", "elf", elf, elf.size() - 1, 0},
      // Past the first member's header: the rest of its body.
      {"ArInTheFirstMembersBody", "ar", ar, 512, 8 + 60 + 5000 - 512},
      {"ArWhereTheSecondHeaderBegins", "ar", ar, 8 + 60 + 5000, 0},
      // A finder that decodes, and one that looks for markers, see every byte.
      {"GzipDecodesEveryByte", "gzip", fileends::ReadSample("streams/members.gz"), 512, 0},
      {"LzipDecodesEveryByte", "lzip", fileends::ReadSample("archive.lz"), 32, 0},
      {"JpegLooksAtEveryByte", "jpeg", fileends::ReadSample("jfif.jpg"), 256, 0},
      // Still gathering the volume descriptor: the next byte is needed.
      {"IsoGatheringItsVolumeDescriptor", "iso9660", fileends::ReadSample("disc.iso"), 4096, 0},
  };
}

class FinderUnneeded : public ::testing::TestWithParam<UnneededCase> {};

TEST_P(FinderUnneeded, IsWhatTheLayoutLeavesUnread) {
  const UnneededCase& c = GetParam();
  auto finder = recovery::CreateFileEndFinder(c.rule);
  ASSERT_NE(finder, nullptr);
  ASSERT_LE(c.fed, c.data.size());
  const EndAnswer answer = finder->Feed({c.data.data(), c.fed});
  ASSERT_FALSE(Final(answer));
  EXPECT_EQ(finder->Unneeded(), c.unneeded);
  if (c.unneeded == 0) return;
  // Skipped in two steps, the rest shrinks by each.
  finder->Skip(c.unneeded / 2);
  EXPECT_EQ(finder->Unneeded(), c.unneeded - c.unneeded / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, FinderUnneeded, ::testing::ValuesIn(UnneededCases()),
                         [](const auto& info) { return info.param.name; });

TEST(FinderUnneeded, AFinderThatGaveUpNeedsNothingMore) {
  // Sector 16's volume descriptor is not one: nothing to go by.
  auto finder = recovery::CreateFileEndFinder("iso9660");
  const Bytes image(32768 + 132, 0);
  EXPECT_EQ(finder->Feed(image).Kind, EndKind::Unknown);
  EXPECT_EQ(finder->Unneeded(), UINT64_MAX);
  finder->Skip(1 << 20);
  EXPECT_EQ(finder->Feed(Bytes(512, 1)).Kind, EndKind::Unknown);
}

// The follower fed a file sector by sector, with starts detected at the
// sectors given: what it answers for each sector.
std::vector<FileEndFollower::Share> Follow(const std::string& rule, const Bytes& data,
                                           const std::vector<std::size_t>& startsAt) {
  constexpr std::size_t kSector = 512;
  FileEndFollower follower;
  follower.Reset(true);
  std::vector<FileEndFollower::Share> shares;
  shares.push_back(follower.Begin(rule, {data.data(), kSector}, 0));
  for (std::size_t at = kSector; at + kSector <= data.size() && follower.Following(); at += kSector) {
    const bool start = std::find(startsAt.begin(), startsAt.end(), at / kSector) != startsAt.end();
    shares.push_back(follower.Feed({data.data() + at, kSector}, start));
    if (shares.back().Ends) break;
  }
  return shares;
}

TEST(FollowerSkipping, AFileOfKnownSizeEndsInTheSectorThatHoldsItsEnd) {
  const Bytes elf = fileends::ReadSample("program.elf");
  const std::vector<FileEndFollower::Share> shares = Follow("elf", WithNoise(elf, 8192), {});
  ASSERT_EQ(shares.size(), (elf.size() - 1) / 512 + 1);
  for (std::size_t k = 0; k + 1 < shares.size(); ++k) {
    EXPECT_EQ(shares[k].Kept, 512u) << "sector " << k;
    EXPECT_FALSE(shares[k].Ends) << "sector " << k;
  }
  EXPECT_TRUE(shares.back().Ends);
  EXPECT_EQ(shares.back().Kept, elf.size() - (shares.size() - 1) * 512);
}

TEST(FollowerSkipping, AStartInASkippedBodyIsSettledInsideAtTheNextMember) {
  // Sectors 1 to 4 lie in the first member's body and are taken without the
  // finder; a start in sector 5 is provisional until the second member's
  // header (5068 to 5127) is checked, in sector 10, which also holds the
  // archive's end: the noise after the second member is no header.
  const Bytes ar = ArArchive({5000, 100});
  const std::vector<FileEndFollower::Share> shares = Follow("ar", WithNoise(ar, 8192), {5});
  ASSERT_EQ(shares.size(), 11u);
  EXPECT_TRUE(shares[5].StartProvisional);
  for (std::size_t k = 6; k < 10; ++k) EXPECT_EQ(shares[k].Provisional, FileEndFollower::Settled::No) << k;
  EXPECT_EQ(shares[10].Provisional, FileEndFollower::Settled::Inside);
  EXPECT_TRUE(shares[10].Ends);
  std::size_t kept = 0;
  for (const auto& share : shares) kept += share.Kept;
  EXPECT_EQ(kept, ar.size());
}

}  // namespace
