#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/AtomicFile.h"
#include "support/ScratchFolder.h"

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {
std::string FileIn(const ScratchFolder& folder, const std::string& name) { return folder / name; }
}  // namespace

namespace {

TEST(AtomicFile, CreatesAndReplacesWholeFiles) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "a.txt");
  std::string error;
  ASSERT_TRUE(platform::WriteFileAtomically(path, "first", &error)) << error;
  ASSERT_TRUE(platform::WriteFileAtomically(path, std::string("se\0cond", 7), &error)) << error;
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, std::string("se\0cond", 7));
}

TEST(AtomicFile, NewFileFollowsTheUmask) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "mode.txt");
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(platform::WriteFileAtomically(path, "x", nullptr));
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicFile, FailureNamesThePathAndKeepsNoTemporaryFile) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "missing-folder") + "/x.txt";
  std::string error;
  EXPECT_FALSE(platform::WriteFileAtomically(path, "x", &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(AtomicFile, ReadTellsAMissingFileApart) {
  ScratchFolder folder;
  std::string bytes = "stale";
  bool missing = false;
  EXPECT_FALSE(platform::ReadWholeFile(FileIn(folder, "none"), bytes, &missing));
  EXPECT_TRUE(missing);
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(platform::ReadWholeFile(folder.path().string(), bytes, &missing));
  EXPECT_FALSE(missing);
}

}  // namespace
