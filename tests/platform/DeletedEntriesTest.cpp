// The deleted files a real FAT32 card (mkfs.vfat + mtools) still lists, read
// through a simulated drive backed by the image file: names, folders, sizes,
// times and where their data began; and an entry whose data would begin past
// the end of a copy cut short is left out and counted.

#include "platform/DeletedEntries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/simulated/SimulatedKernel.h"
#include "support/ByteRunPrinting.h"
#include "support/FileSystemImages.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

using ::testing::ElementsAre;

int Shell(const std::string& command) { return std::system(command.c_str()); }
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class DeletedEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetCurrentKernel(&kernel_);
    image_ = scratch_ / "card.img";
    ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -F 32 -C " + Quoted(image_) + " 36000 >/dev/null"), 0);
    Write("a.bin", 40000, 'a');
    Write("big.bin", 8 << 20, 'b');
    Write("z.bin", 40000, 'z');
    ASSERT_EQ(Mtools("mmd ::/DCIM"), 0);
    // Long names: a deleted short name loses its first letter.
    ASSERT_EQ(Mtools("mcopy " + Quoted(scratch_ / "a.bin") + " " + Quoted("::/DCIM/a long name.bin")), 0);
    ASSERT_EQ(Mtools("mcopy " + Quoted(scratch_ / "big.bin") + " ::/"), 0);
    ASSERT_EQ(Mtools("mcopy " + Quoted(scratch_ / "z.bin") + " " + Quoted("::/z long name.bin")), 0);
    ASSERT_EQ(Mtools("mdel " + Quoted("::/DCIM/a long name.bin") + " " + Quoted("::/z long name.bin")), 0);
  }
  void TearDown() override { SetCurrentKernel(previous_); }

  int Mtools(const std::string& command) {
    return Shell("MTOOLS_SKIP_CHECK=1 " + command.substr(0, command.find(' ')) + " -i " + Quoted(image_) +
                 command.substr(command.find(' ')));
  }
  void Write(const std::string& name, std::size_t size, char fill) {
    std::ofstream(scratch_ / name, std::ios::binary) << std::string(size, fill);
  }
  std::optional<DeletedEntryListing> List() {
    kernel_.AddFileDrive('E', image_);
    return ListDeletedEntries(kernel_, 'e');
  }

  testing_support::ScratchFolder scratch_;
  SimulatedKernel kernel_;
  Kernel* previous_ = nullptr;
  std::string image_;
};

TEST_F(DeletedEntriesTest, ADeletedFileIsListedWithItsFolderSizeAndFirstByte) {
  const auto listing = List();
  ASSERT_TRUE(listing);
  EXPECT_THAT(listing->fileSystems, ElementsAre("FAT32"));
  EXPECT_EQ(listing->pastTheDrive, 0u);
  ASSERT_EQ(listing->entries.size(), 2u);
  const bool aFirst = listing->entries[0].name[0] == 'a';
  const DeletedEntry& a = listing->entries[aFirst ? 0 : 1];
  const DeletedEntry& z = listing->entries[aFirst ? 1 : 0];
  EXPECT_EQ(a.name, "a long name.bin");
  EXPECT_THAT(a.folders, ElementsAre("DCIM"));
  EXPECT_EQ(a.size, 40000u);
  EXPECT_EQ(z.name, "z long name.bin");
  // FAT keeps no chain for a deleted file: its size from the first cluster on.
  EXPECT_THAT(a.runs, ElementsAre(ByteRun{a.firstByte, 40000}));
  EXPECT_THAT(z.runs, ElementsAre(ByteRun{z.firstByte, 40000}));
  EXPECT_TRUE(z.folders.empty());
  std::ifstream card(image_, std::ios::binary);
  for (const DeletedEntry* entry : {&a, &z}) {
    char first[512];
    card.seekg(static_cast<std::streamoff>(entry->firstByte));
    card.read(first, sizeof first);
    EXPECT_EQ(std::string(first, sizeof first), std::string(512, entry->name[0])) << entry->name;
  }
}

TEST_F(DeletedEntriesTest, AnEntryWhoseDataWouldBeginPastTheEndOfACopyCutShortIsLeftOutAndCounted) {
  const auto whole = List();
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->entries.size(), 2u);
  const std::uint64_t zAt = whole->entries[whole->entries[0].name[0] == 'z' ? 0 : 1].firstByte;
  std::filesystem::resize_file(image_, zAt);

  const auto cut = List();
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pastTheDrive, 1u);
  ASSERT_EQ(cut->entries.size(), 1u);
  EXPECT_EQ(cut->entries[0].name, "a long name.bin");
}

}  // namespace
}  // namespace platform
