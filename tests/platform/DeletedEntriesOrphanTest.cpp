// Deleted files whose folder is gone too. On a real FAT32 card made with
// mkfs.vfat and mtools: where a deleted folder's own entry survives, its files
// and those of a folder inside it are listed inside them; where that entry is
// gone too (its slots zeroed, as when a later file takes them), nothing on
// FAT names the folder's cluster: the search of the free clusters finds its
// files and lists them under "$OrphanFiles". On a real ext2 image made with
// mkfs.ext2 and debugfs, a deleted file that no folder names at all (an
// orphan) is found in the inode table and listed under "$OrphanFiles".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/DeletedEntries.h"
#include "platform/simulated/SimulatedKernel.h"
#include "support/ByteRunPrinting.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::uint32_t Little(const std::vector<char>& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct Expected {
  std::string name;
  std::vector<std::string> folders;
  char fill;  // every byte of its data
};

class DeletedEntriesOrphanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetCurrentKernel(&kernel_);
    image_ = scratch_ / "card.img";
    ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -F 32 -C " + testing_support::Quoted(image_) +
                    " 36000 >/dev/null"),
              0);
    ASSERT_EQ(Mtools("mcopy", File("keep.bin", 'k'), "::/KEEP.BIN"), 0);
    ASSERT_EQ(Mtools("mmd", "::/kept folder"), 0);
    ASSERT_EQ(Mtools("mcopy", File("gone.bin", 'g'), "::/kept folder/gone one.bin"), 0);
    ASSERT_EQ(Mtools("mmd", "::/old folder"), 0);
    ASSERT_EQ(Mtools("mcopy", File("photo.bin", 'p'), "::/old folder/photo one.bin"), 0);
    ASSERT_EQ(Mtools("mmd", "::/old folder/sub folder"), 0);
    ASSERT_EQ(Mtools("mcopy", File("deep.bin", 'd'), "::/old folder/sub folder/deep one.bin"), 0);
    ASSERT_EQ(Mtools("mdeltree", "::/kept folder", "::/old folder"), 0);
  }
  void TearDown() override { SetCurrentKernel(previous_); }

  template <typename... Arguments>
  int Mtools(const std::string& tool, const Arguments&... arguments) {
    std::string command = "MTOOLS_SKIP_CHECK=1 " + tool + " -i " + testing_support::Quoted(image_);
    ((command += " " + testing_support::Quoted(arguments)), ...);
    return Shell(command);
  }
  std::string File(const std::string& name, char fill) {
    std::ofstream(scratch_ / name, std::ios::binary) << std::string(kFileBytes, fill);
    return scratch_ / name;
  }
  // Zeroes the root's slots of the deleted folder whose short name (its
  // first letter lost) ends in `shortTail`: its long-name slots and its short one.
  void ForgetRootEntryOf(const std::string& shortTail) {
    std::fstream card(image_, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> boot(512);
    card.read(boot.data(), static_cast<std::streamsize>(boot.size()));
    const std::uint32_t bytesPerSector = Little(boot, 11, 2);
    const std::uint32_t clusterBytes = bytesPerSector * static_cast<unsigned char>(boot[13]);
    const std::uint64_t dataAt =
        (Little(boot, 14, 2) + std::uint64_t{static_cast<unsigned char>(boot[16])} * Little(boot, 36, 4)) *
        bytesPerSector;
    const std::uint64_t rootAt = dataAt + (Little(boot, 44, 4) - 2) * std::uint64_t{clusterBytes};
    std::vector<char> root(clusterBytes);
    card.seekg(static_cast<std::streamoff>(rootAt));
    card.read(root.data(), static_cast<std::streamsize>(root.size()));
    std::size_t slot = 0;
    while (slot < root.size() / 32 && std::memcmp(&root[slot * 32 + 1], shortTail.data(), shortTail.size()) != 0) {
      ++slot;
    }
    ASSERT_LT(slot, root.size() / 32) << "no root entry ends in " << shortTail;
    ASSERT_EQ(static_cast<unsigned char>(root[slot * 32]), 0xE5u);
    std::size_t first = slot;
    while (first > 0 && root[(first - 1) * 32 + 11] == 0x0F) --first;  // its long-name slots
    std::fill(root.begin() + static_cast<std::ptrdiff_t>(first * 32),
              root.begin() + static_cast<std::ptrdiff_t>((slot + 1) * 32), '\0');
    card.seekp(static_cast<std::streamoff>(rootAt));
    card.write(root.data(), static_cast<std::streamsize>(root.size()));
  }
  std::optional<DeletedEntryListing> List() {
    kernel_.AddFileDrive('E', image_);
    return ListDeletedEntries(kernel_, 'E');
  }
  // Every expected entry listed once, with its size and data, and no other.
  void ExpectListed(const DeletedEntryListing& listing, const std::vector<Expected>& expected) {
    ASSERT_EQ(listing.entries.size(), expected.size());
    std::ifstream card(image_, std::ios::binary);
    for (const Expected& want : expected) {
      SCOPED_TRACE(want.name);
      const auto found = std::find_if(listing.entries.begin(), listing.entries.end(),
                                      [&](const DeletedEntry& entry) { return entry.name == want.name; });
      ASSERT_NE(found, listing.entries.end());
      EXPECT_THAT(found->folders, ElementsAreArray(want.folders));
      EXPECT_EQ(found->size, kFileBytes);
      EXPECT_THAT(found->runs, ElementsAre(ByteRun{found->firstByte, kFileBytes}));
      std::string data(kFileBytes, '\0');
      card.seekg(static_cast<std::streamoff>(found->firstByte));
      card.read(data.data(), static_cast<std::streamsize>(data.size()));
      EXPECT_EQ(data, std::string(kFileBytes, want.fill));
    }
  }

  static constexpr std::size_t kFileBytes = 20000;
  testing_support::ScratchFolder scratch_;
  SimulatedKernel kernel_;
  Kernel* previous_ = nullptr;
  std::string image_;
};

TEST_F(DeletedEntriesOrphanTest, FilesOfADeletedFolderWhoseEntrySurvivesAreListedInsideIt) {
  const auto listing = List();
  ASSERT_TRUE(listing);
  ExpectListed(*listing, {{"gone one.bin", {"kept folder"}, 'g'},
                          {"photo one.bin", {"old folder"}, 'p'},
                          {"deep one.bin", {"old folder", "sub folder"}, 'd'}});
}

TEST_F(DeletedEntriesOrphanTest, FilesOfAFatFolderWhoseEntryIsGoneAreListedAsOrphans) {
  ForgetRootEntryOf("LDFOL~1");
  const auto listing = List();
  ASSERT_TRUE(listing);
  // Found by its short slot alone, the file has its short name, its first
  // letter lost; the folder inside, read as a folder, gives its files'
  // long names.
  ExpectListed(*listing, {{"gone one.bin", {"kept folder"}, 'g'},
                          {"_HOTOO~1.BIN", {"$OrphanFiles"}, 'p'},
                          {"deep one.bin", {"$OrphanFiles", "_UBFOL~1"}, 'd'}});
}

TEST(DeletedEntriesExtOrphan, AnExtFileNoFolderNamesIsListedAsAnOrphanWithItsData) {
  const std::string debugfs = testing_support::FindTool("debugfs");
  const std::string mkfs = testing_support::FindTool("mkfs.ext2");
  if (debugfs.empty() || mkfs.empty()) GTEST_SKIP() << "needs mkfs.ext2 and debugfs (e2fsprogs)";
  constexpr std::size_t kBytes = 10000;  // in the inode's direct blocks: one run
  testing_support::ScratchFolder scratch;
  const std::string image = scratch / "ext.img";
  const std::string data = scratch / "lost.bin";
  std::ofstream(data, std::ios::binary) << std::string(kBytes, 'o');
  std::ofstream(scratch / "new.bin", std::ios::binary) << "a file written after";
  ASSERT_EQ(Shell(mkfs + " -q -F -b 1024 " + testing_support::Quoted(image) + " 8M"), 0);
  ASSERT_EQ(Shell(debugfs + " -w -R " + testing_support::Quoted("write " + data + " lost.bin") + " " +
                  testing_support::Quoted(image) + " >/dev/null 2>&1"),
            0);
  // Its name goes and a later file's name takes its place in the folder;
  // then its inode is freed: no folder names it.
  const std::string commands = "unlink lost.bin\nwrite " + std::string(scratch / "new.bin") + " new1.bin\nkill_file <12>\n";
  ASSERT_EQ(Shell("printf '%s' " + testing_support::Quoted(commands) + " | " + debugfs + " -w -f - " +
                  testing_support::Quoted(image) + " >/dev/null 2>&1"),
            0);
  SimulatedKernel kernel;
  kernel.AddFileDrive('E', image);
  const auto listing = ListDeletedEntries(kernel, 'E');
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 1u);
  const DeletedEntry& orphan = listing->entries[0];
  EXPECT_THAT(orphan.folders, ElementsAre("$OrphanFiles"));
  EXPECT_EQ(orphan.name, "OrphanFile-12");
  EXPECT_EQ(orphan.size, kBytes);
  EXPECT_THAT(orphan.runs, ElementsAre(ByteRun{orphan.firstByte, kBytes}));
  std::ifstream card(image, std::ios::binary);
  std::string read(kBytes, '\0');
  card.seekg(static_cast<std::streamoff>(orphan.firstByte));
  card.read(read.data(), static_cast<std::streamsize>(read.size()));
  EXPECT_TRUE(read == std::string(kBytes, 'o')) << "not the orphan's data";
}

}  // namespace
}  // namespace platform
