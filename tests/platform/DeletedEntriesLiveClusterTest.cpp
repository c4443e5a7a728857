// A deleted file's clusters on a real FAT32 card (mkfs.vfat with clusters of
// eight sectors, mtools): its map is its size from its first cluster on,
// going round a cluster a live file took since (The Sleuth Kit's reading of a
// deleted FAT file), never over one; where the first is taken, the entry is
// not listed at all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/DeletedEntries.h"
#include "platform/simulated/SimulatedKernel.h"
#include "support/ByteRunPrinting.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

using ::testing::IsEmpty;

constexpr std::uint64_t kFileBytes = 40000;  // ten clusters of 4096, the last partly
constexpr std::uint32_t kClusterBytes = 4096;

std::uint32_t Little(const std::vector<char>& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct LiveCluster {
  const char* what;
  std::optional<std::uint32_t> index;  // of the file's clusters, now a live one's
  bool listed;
};

class DeletedEntriesLiveClusterTest : public ::testing::TestWithParam<LiveCluster> {
 protected:
  void SetUp() override {
    image_ = scratch_ / "card.img";
    ASSERT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -F 32 -s 8 -C " +
                           testing_support::Quoted(image_) + " 300000 >/dev/null")
                              .c_str()),
              0);
    const std::string data = scratch_ / "a.bin";
    std::ofstream(data, std::ios::binary) << std::string(kFileBytes, 'a');
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    const std::string on = " -i " + testing_support::Quoted(image_) + " ";
    ASSERT_EQ(std::system((mtools + "mcopy" + on + testing_support::Quoted(data) + " ::/A.BIN").c_str()), 0);
    ASSERT_EQ(std::system((mtools + "mdel" + on + "::/A.BIN").c_str()), 0);
  }

  std::optional<DeletedEntryListing> List() {
    SimulatedKernel kernel;
    kernel.AddFileDrive('E', image_);
    return ListDeletedEntries(kernel, 'E');
  }

  // Marks the cluster holding the card's byte `at` as a one-cluster chain in
  // both FATs: taken, as a live file's.
  void TakeClusterAt(std::uint64_t at) {
    std::fstream card(image_, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> boot(512);
    card.read(boot.data(), static_cast<std::streamsize>(boot.size()));
    const std::uint32_t bytesPerSector = Little(boot, 11, 2);
    const std::uint32_t reserved = Little(boot, 14, 2);
    const auto fats = static_cast<unsigned char>(boot[16]);
    const std::uint32_t fatSectors = Little(boot, 36, 4);
    ASSERT_EQ(bytesPerSector * static_cast<unsigned char>(boot[13]), kClusterBytes);
    const std::uint64_t dataAt = (reserved + std::uint64_t{fats} * fatSectors) * bytesPerSector;
    const std::uint64_t cluster = (at - dataAt) / kClusterBytes + 2;
    const char endOfChain[4] = {'\xFF', '\xFF', '\xFF', '\x0F'};
    for (unsigned fat = 0; fat < fats; ++fat) {
      card.seekp(static_cast<std::streamoff>((reserved + std::uint64_t{fat} * fatSectors) * bytesPerSector +
                                             cluster * 4));
      card.write(endOfChain, sizeof endOfChain);
    }
  }

  testing_support::ScratchFolder scratch_;
  std::string image_;
};

TEST_P(DeletedEntriesLiveClusterTest, TheMapGoesRoundALiveFilesClusterNeverOverIt) {
  const auto before = List();
  ASSERT_TRUE(before);
  ASSERT_EQ(before->entries.size(), 1u);
  const std::uint64_t firstByte = before->entries[0].firstByte;
  if (GetParam().index) TakeClusterAt(firstByte + std::uint64_t{*GetParam().index} * kClusterBytes);

  const auto listing = List();
  ASSERT_TRUE(listing);
  if (!GetParam().listed) {
    EXPECT_THAT(listing->entries, IsEmpty()) << GetParam().what;
    return;
  }
  ASSERT_EQ(listing->entries.size(), 1u) << GetParam().what;
  const DeletedEntry& entry = listing->entries[0];
  EXPECT_EQ(entry.firstByte, firstByte);
  std::vector<ByteRun> map = {{firstByte, kFileBytes}};
  if (GetParam().index && *GetParam().index * kClusterBytes < kFileBytes) {
    const std::uint64_t before = std::uint64_t{*GetParam().index} * kClusterBytes;
    map = {{firstByte, before}, {firstByte + before + kClusterBytes, kFileBytes - before}};
  }
  EXPECT_THAT(entry.runs, ::testing::ElementsAreArray(map)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Clusters, DeletedEntriesLiveClusterTest,
                         ::testing::Values(LiveCluster{"none taken", std::nullopt, true},
                                           LiveCluster{"the first taken", 0, false},
                                           LiveCluster{"the second taken", 1, true},
                                           LiveCluster{"a middle one taken", 5, true},
                                           LiveCluster{"the last, partly used, taken", 9, true},
                                           LiveCluster{"the one after it taken", 10, true}));

}  // namespace
}  // namespace platform
