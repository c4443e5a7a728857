/*
 * Writes and reads whole files in a scratch folder and checks both the bytes and the way failures
 * are reported. Writing must replace old content, follow the umask and leave nothing behind when
 * it fails. Reading must clear the caller's buffer on failure, tell a missing file from an
 * unreadable one, and turn down FIFOs, devices and oversized files with a reason.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/AtomicFile.h"
#include "support/HostileFiles.h"
#include "support/ScratchFolder.h"

using testing_support::HostileKind;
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
  // The length is given because building a string from the bare literal would stop at the zero
  // byte; the seven bytes are s, e, NUL, c, o, n, d.
  ASSERT_TRUE(platform::WriteFileAtomically(path, std::string("se\0cond", 7), &error)) << error;
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, std::string("se\0cond", 7));
}

TEST(AtomicFile, NewFileFollowsTheUmask) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "mode.txt");
  // A new file normally asks for mode 0666, and 0666 without the bits of 022 is 0644. The umask
  // belongs to the whole process, so it is put back before the mode is checked.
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
  // Old content in the buffer shows that a failed read empties it.
  std::string bytes = "stale";
  bool missing = false;
  EXPECT_FALSE(platform::ReadWholeFile(FileIn(folder, "none"), bytes, &missing));
  EXPECT_TRUE(missing);
  EXPECT_TRUE(bytes.empty());
  // A folder exists but cannot be read as a file, so missing has to go back from true to false.
  EXPECT_FALSE(platform::ReadWholeFile(folder.path().string(), bytes, &missing));
  EXPECT_FALSE(missing);
}

struct RefusedFile {
  HostileKind kind;
  std::string reason;
};

void PrintTo(const RefusedFile& row, std::ostream* os) { *os << testing_support::HostileName(row.kind); }

class AtomicFileRefuses : public testing::TestWithParam<RefusedFile> {};

// Neither waits for a writer nor reads on past the limit.
TEST_P(AtomicFileRefuses, WhatIsNoSmallRegularFile) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "file");
  ASSERT_TRUE(testing_support::MakeHostileFile(path, GetParam().kind));
  std::string bytes = "stale";
  // Each result starts as the opposite of what is expected, so a call that leaves one untouched
  // fails the test.
  bool missing = true;
  std::string error;
  bool read = true;
  // Opening a FIFO for reading normally blocks until a writer comes, hence the time limit around
  // the call.
  ASSERT_TRUE(testing_support::ReturnsWithin([&] { read = platform::ReadWholeFile(path, bytes, &missing, &error); },
                                             std::chrono::seconds(5), path));
  EXPECT_FALSE(read);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(error, path + " " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileRefuses,
                         testing::Values(RefusedFile{HostileKind::Fifo, "is a FIFO (named pipe), not a regular file"},
                                         RefusedFile{HostileKind::DevZeroLink, "is a device, not a regular file"},
                                         RefusedFile{HostileKind::HugeSparseFile,
                                                     "is larger than 64 MiB, more than this program reads"}),
                         [](const testing::TestParamInfo<RefusedFile>& info) {
                           return std::string(testing_support::HostileName(info.param.kind));
                         });

TEST(AtomicFile, AFileOfExactlyTheLimitIsRead) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "file");
  // The limit is inclusive: a file of this size is read, and only a larger one is refused.
  ASSERT_TRUE(testing_support::MakeHostileFile(path, HostileKind::HugeSparseFile, platform::kWholeFileLimit));
  std::string bytes;
  std::string error;
  EXPECT_TRUE(platform::ReadWholeFile(path, bytes, nullptr, &error)) << error;
  EXPECT_EQ(bytes.size(), platform::kWholeFileLimit);
}

TEST(AtomicFile, AMissingFileSaysSo) {
  ScratchFolder folder;
  std::string bytes;
  std::string error;
  EXPECT_FALSE(platform::ReadWholeFile(FileIn(folder, "none"), bytes, nullptr, &error));
  // A missing file is reported as path, colon and system error text; the refusals above put only a
  // space between path and reason.
  EXPECT_EQ(error, FileIn(folder, "none") + ": No such file or directory");
}

}  // namespace
