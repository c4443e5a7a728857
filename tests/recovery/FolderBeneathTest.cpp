// Folders below the target folder reached from its descriptor, by openat2 and
// part by part alike: made one inside the other, never through a symbolic
// link, never upwards; files created in them the same way; and recovered
// files never written through a folder swapped for a link after it was made.

#include "recovery/FolderBeneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "recovery/OutputFiles.h"
#include "support/ScratchFolder.h"

namespace recovery {
namespace {

namespace fs = std::filesystem;

// Resolves paths from an open descriptor of out/ and checks which error each one ends in. Every
// parameterised case runs once per BeneathWalk value in a scratch directory where elsewhere/ lies
// beside out/; tests plant links to elsewhere/ and then check that it is still empty. Open and
// CreateFile pass descriptor and error on to Closed, which closes the one and returns the other,
// so a test compares only error codes. The last test leaves the fixture and expects the same
// refusals from OutputFiles.
class FolderBeneathTest : public testing::TestWithParam<BeneathWalk> {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_.path() / "out");
    fs::create_directories(scratch_.path() / "elsewhere");
    base_ = ::open((scratch_.path() / "out").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(base_, 0);
  }
  void TearDown() override { ::close(base_); }

  // Opens `relative` below out/; answers the error (none when it opened).
  std::error_code Open(const std::string& relative, bool create) {
    std::error_code error;
    // Closed takes the error by const reference, so it reads the value after OpenFolderBeneath has
    // filled it in. By value, the copy might be made before the call.
    return Closed(OpenFolderBeneath(base_, relative, create, error, GetParam()), error);
  }
  // Opens (creates) the file `relative` below out/; answers as Open does.
  std::error_code CreateFile(const std::string& relative, int taken) {
    std::error_code error;
    // `taken` decides what happens when the name exists: O_EXCL must fail, O_TRUNC empties the
    // file and uses it.
    return Closed(OpenFileBeneath(base_, relative, O_RDWR | O_CREAT | taken, 0644, error, GetParam()), error);
  }
  // Holds both walks to one contract: a descriptor comes with a clear error, and a negative result
  // with one that is set.
  static std::error_code Closed(int fd, const std::error_code& error) {
    if (fd >= 0) {
      ::close(fd);
      EXPECT_FALSE(error) << error.message();
    } else {
      EXPECT_TRUE(error) << "a failure says why";
    }
    return error;
  }

  testing_support::ScratchFolder scratch_;
  int base_ = -1;
};

TEST_P(FolderBeneathTest, MakesFoldersOneInsideTheOtherAndOpensThemAgain) {
  EXPECT_EQ(Open("DCIM/TRIP", false), std::errc::no_such_file_or_directory);
  // An error_code is true when it holds an error, so EXPECT_FALSE means success. One call makes
  // both levels, and the trailing slash is accepted.
  EXPECT_FALSE(Open("DCIM/TRIP/", true));
  EXPECT_TRUE(fs::is_directory(scratch_.path() / "out/DCIM/TRIP"));
  EXPECT_FALSE(Open("DCIM/TRIP", false));
  EXPECT_FALSE(Open("DCIM//TRIP/NEW", true)) << "empty parts are skipped";
  EXPECT_TRUE(fs::is_directory(scratch_.path() / "out/DCIM/TRIP/NEW"));
}

TEST_P(FolderBeneathTest, NeverGoesThroughALinkNorUpwards) {
  fs::create_directory_symlink(scratch_.path() / "elsewhere", scratch_.path() / "out/link");
  fs::create_directory_symlink("/", scratch_.path() / "out/root");
  fs::create_directories(scratch_.path() / "out/real");
  fs::create_directory_symlink("..", scratch_.path() / "out/real/up");
  // Creating is tried as well as opening, since a walk could refuse to open through a link and
  // still make a folder behind it.
  for (const bool create : {false, true}) {
    SCOPED_TRACE(create);
    EXPECT_EQ(Open("link/inside", create), std::errc::not_a_directory);
    EXPECT_EQ(Open("link", create), std::errc::not_a_directory);
    EXPECT_EQ(Open("root/tmp", create), std::errc::not_a_directory);
    // "up" leads from out/real back to out, which is still inside the base, and is refused all the
    // same.
    EXPECT_EQ(Open("real/up/elsewhere", create), std::errc::not_a_directory);
    EXPECT_EQ(Open("../elsewhere", create), std::errc::invalid_argument);
    EXPECT_EQ(Open("real/../../elsewhere", create), std::errc::invalid_argument);
    // "." would not leave the base either, but dot parts count as a malformed path, with a
    // different error from that for links.
    EXPECT_EQ(Open("./real", create), std::errc::invalid_argument);
  }
  EXPECT_TRUE(fs::is_empty(scratch_.path() / "elsewhere"));
}

TEST_P(FolderBeneathTest, FilesAreCreatedInFoldersBelowNeverThroughALinkOrOverATakenName) {
  fs::create_directories(scratch_.path() / "out/DCIM/TRIP");
  fs::create_directory_symlink(scratch_.path() / "elsewhere", scratch_.path() / "out/link");
  // The link dangles: following it with O_CREAT would make elsewhere/target, which the closing
  // is_empty check would notice.
  fs::create_symlink(scratch_.path() / "elsewhere/target", scratch_.path() / "out/DCIM/planted.jpg");
  EXPECT_FALSE(CreateFile("DCIM/TRIP/a.jpg", O_EXCL));
  EXPECT_TRUE(fs::is_regular_file(scratch_.path() / "out/DCIM/TRIP/a.jpg"));
  EXPECT_EQ(CreateFile("DCIM/TRIP/a.jpg", O_EXCL), std::errc::file_exists);
  EXPECT_FALSE(CreateFile("DCIM/TRIP/a.jpg", O_TRUNC)) << "overwritten when asked";
  EXPECT_FALSE(CreateFile("b.jpg", O_EXCL)) << "a name without folders";
  EXPECT_EQ(CreateFile("link/c.jpg", O_EXCL), std::errc::not_a_directory);
  EXPECT_EQ(CreateFile("DCIM/planted.jpg", O_EXCL), std::errc::file_exists);
  EXPECT_TRUE(CreateFile("DCIM/planted.jpg", O_TRUNC)) << "a link in the file's place is not followed";
  // Creating a file does not make its folders; they have to be there already.
  EXPECT_EQ(CreateFile("NEW/d.jpg", O_EXCL), std::errc::no_such_file_or_directory);
  EXPECT_EQ(CreateFile("../e.jpg", O_EXCL), std::errc::invalid_argument);
  // With nothing after the last slash there is no file name to create.
  EXPECT_EQ(CreateFile("DCIM/", O_EXCL), std::errc::invalid_argument);
  EXPECT_TRUE(fs::is_empty(scratch_.path() / "elsewhere"));
}

INSTANTIATE_TEST_SUITE_P(Walks, FolderBeneathTest, testing::Values(BeneathWalk::Best, BeneathWalk::PartByPart),
                         [](const auto& info) { return info.param == BeneathWalk::Best ? "Best" : "PartByPart"; });

TEST(NativeOutputFolders, AFolderSwappedForALinkAfterItWasMadeTakesNoFile) {
  testing_support::ScratchFolder scratch;
  const auto files = CreateNativeOutputFiles();
  ASSERT_FALSE(files->OpenFolder(scratch / "out"));
  ASSERT_FALSE(files->CreateFolders("a/b/"));
  // Between making the folders and creating the file, "a" becomes a link.
  fs::create_directories(scratch.path() / "elsewhere/b");
  testing_support::WriteTextFile(scratch.path() / "elsewhere/b/x.jpg", "theirs");
  // Access and modification time both start at 1000, so a SetTimes that got through with 2000
  // would show in st_mtim.
  const timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (scratch.path() / "elsewhere/b/x.jpg").c_str(), old, 0), 0);
  fs::rename(scratch.path() / "out/a", scratch.path() / "out/a-was");
  // elsewhere/b exists, so a/b still resolves for any call that follows links; the refusals below
  // come from the link, not from a missing folder.
  fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "out/a");

  EXPECT_FALSE(files->Exists("a/b/x.jpg"));
  std::error_code error;
  EXPECT_EQ(files->Create("a/b/y.jpg", OutputFiles::Creation::New, error), OutputFiles::NoFile);
  EXPECT_TRUE(error);
  // Overwriting is the costly case: through the link it would empty a file outside the target.
  EXPECT_EQ(files->Create("a/b/x.jpg", OutputFiles::Creation::Overwrite, error), OutputFiles::NoFile);
  EXPECT_FALSE(files->SetTimes("a/b/x.jpg", 2000, 2000));
  EXPECT_EQ(files->CreateFolders("a/b/c/"), std::errc::not_a_directory);

  EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere/b/y.jpg"));
  EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere/b/c"));
  EXPECT_EQ(testing_support::ReadTextFile(scratch.path() / "elsewhere/b/x.jpg"), "theirs");
  struct stat info{};
  ASSERT_EQ(::stat((scratch.path() / "elsewhere/b/x.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000);
}

}  // namespace
}  // namespace recovery
