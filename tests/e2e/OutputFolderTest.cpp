// salvix-recover and its target folder: two scans writing into one folder at
// once, a folder that cannot take files, and a disk that fills up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <set>

#include "CardImage.h"
#include "ProgramRun.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// Runs salvix-recover as a child process against target folders that are shared, unusable or too
// small, and judges it by exit status, printed lines and the files left behind. Each test gets its
// own tree under the temporary folder; Command() builds the program line and Environment() points
// the child to a configuration and home folder inside that tree. Small file systems mounted there
// are remembered in mounts_, since TearDown must detach them before it deletes the tree. The
// derived parameterized fixture turns a row's name into a folder, or into a reason to skip.
class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("salvix-out-" + std::to_string(::getpid()) + "-" + TestFolderName());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    catalogue_ = root_ / "formats.ini";
    WriteTestCatalogue(catalogue_);
  }
  void TearDown() override {
    // Detach before deleting: a mount point cannot be removed while mounted, and a read-only mount
    // would refuse deletions inside it. MNT_DETACH also works while something still has the mount
    // open.
    for (const fs::path& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Whether every folder down to `folder` lets other users through (a build
  // inside a 0700 temporary folder does not).
  static bool OthersMayEnter(const fs::path& folder) {
    std::error_code error;
    // The path is made absolute because the parents of a relative one would run out before the
    // root. For /a/b the folders checked are /a/b, /a and /.
    for (fs::path at = fs::absolute(folder); !at.empty(); at = at.parent_path()) {
      const fs::file_status status = fs::status(at, error);
      if (error || (status.permissions() & fs::perms::others_exec) == fs::perms::none) return false;
      // The parent of the root is the root itself, so without this stop the loop would never end.
      if (at == at.root_path()) break;
    }
    return true;
  }

  std::vector<std::string> Command(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), std::string(SALVIX_BIN_DIR) + "/salvix-recover");
    return arguments;
  }
  ProgramOptions Environment() const {
    ProgramOptions options;
    // StartProgram drops an inherited variable that is named here, so the values of the user
    // running the tests do not reach the child.
    options.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    options.environment["HOME"] = (root_ / "home").string();
    return options;
  }

  // A tmpfs of `size` at `folder`, when this machine lets us mount one.
  bool MountSmallFileSystem(const fs::path& folder, const std::string& size, bool readOnly = false) {
    fs::create_directories(folder);
    const std::string options = "size=" + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) return false;
    mounts_.push_back(folder);
    return true;
  }

  fs::path root_;
  fs::path catalogue_;
  std::vector<fs::path> mounts_;
};

// Files of 1024 bytes each beginning with a ZIP signature, every one's bytes its own.
constexpr int kFilesPerDrive = 2000;

std::vector<std::string> DriveFiles(char tag) {
  std::vector<std::string> files;
  for (int k = 0; k < kFilesPerDrive; ++k) {
    // For tag A, file 12 is the signature, then A12, then the letter A up to 1024 bytes. The
    // filling is a letter, so numbers 1 and 11 cannot end up as the same bytes.
    std::string file = std::string("PK\x03\x04", 4) + tag + std::to_string(k);
    file.resize(1024, tag);
    files.push_back(file);
  }
  return files;
}

TEST_F(OutputFolderTest, TwoScansIntoOneFolderAtOnceKeepEveryFileOfEachDriveWhole) {
  std::multiset<std::string> originals;
  std::vector<fs::path> images;
  for (const char tag : {'A', 'B'}) {
    std::string image;
    for (const std::string& file : DriveFiles(tag)) {
      image += file;
      originals.insert(file);
    }
    images.push_back(root_ / (std::string(1, tag) + ".img"));
    std::ofstream(images.back(), std::ios::binary) << image;
  }

  // Two rounds: the scans race for the same names from the first file on.
  for (int round = 0; round < 2; ++round) {
    const fs::path out = root_ / ("out" + std::to_string(round));
    std::vector<StartedProgram> scans;
    for (std::size_t k = 0; k < images.size(); ++k) {
      // Both scans are started before either is waited for, so they can overlap. Each has its own
      // scratch folder (run00 and run01 in the first round), or they would truncate each other's
      // captured output.
      scans.push_back(StartProgram(Command({"--formats", catalogue_, "--types", "zip", "--quiet", "--out", out,
                                            images[k]}),
                                   root_ / ("run" + std::to_string(round) + std::to_string(k)), Environment()));
    }
    for (const StartedProgram& scan : scans) {
      const ProgramResult result = FinishProgram(scan);
      EXPECT_EQ(result.exitStatus, 0) << result.err;
      EXPECT_EQ(result.out, "Recovery finished.\n");
    }

    // A multiset keeps equal contents apart, so a file recovered twice raises the size. If one
    // file of A were overwritten by one of B, the size would be 3999 instead of 4000 and missing
    // would be 1.
    std::multiset<std::string> recovered;
    for (const auto& entry : fs::directory_iterator(out)) recovered.insert(ReadWholeFile(entry.path()));
    std::size_t strays = 0;
    for (const std::string& file : recovered) strays += originals.count(file) == 0 ? 1 : 0;
    std::size_t missing = 0;
    for (const std::string& file : originals) missing += recovered.count(file) == 0 ? 1 : 0;
    EXPECT_EQ(recovered.size(), originals.size()) << "round " << round;
    EXPECT_EQ(strays, 0u) << "files mixing both drives or cut short, round " << round;
    EXPECT_EQ(missing, 0u) << "files overwritten by the other scan, round " << round;
  }
}

struct FolderRow {
  const char* name;
  std::string reason;
};

void PrintTo(const FolderRow& row, std::ostream* os) { *os << row.name; }

class UnusableFolderTest : public OutputFolderTest, public ::testing::WithParamInterface<FolderRow> {
 protected:
  // The target folder the row is about, or nullopt (with a reason) where this
  // machine cannot make it.
  std::optional<fs::path> Folder(ProgramOptions& options, std::string& skip) {
    const std::string name = GetParam().name;
    if (name == "UnderAFile") {
      std::ofstream(root_ / "plain-file") << "not a folder";
      return root_ / "plain-file" / "out";
    }
    // 300 characters exceed the 255 bytes that common Linux file systems allow for one name.
    if (name == "NameTooLong") return root_ / std::string(300, 'n');
    if (name == "ReadOnly") {
      if (!MountSmallFileSystem(root_ / "ro", "64k", true)) skip = "mounting a tmpfs needs root";
      return root_ / "ro" / "out";
    }
    if (name == "Full") {
      if (!MountSmallFileSystem(root_ / "full", "4k")) {
        skip = "mounting a tmpfs needs root";
      } else {
        // With 4 KiB pages these 4096 bytes use up the whole mount, so no room is left for another
        // file's data.
        std::ofstream(root_ / "full" / "filler", std::ios::binary) << std::string(4096, 'f');
      }
      return root_ / "full" / "out";
    }
    // A row name not matched above ends up here, which in the table is NoPermission. Root passes
    // permission checks, so the child has to run under another user id, which takes root to
    // arrange.
    if (::geteuid() != 0) {
      skip = "needs root to run the program as another user";
    } else if (!OthersMayEnter(SALVIX_BIN_DIR)) {
      skip = std::string("another user cannot reach the program under ") + SALVIX_BIN_DIR;
    } else {
      options.runAs = 65534;  // nobody: may read the image but not write to root's folder
      // This is mode 0755, replacing whatever the umask gave: the other user can enter the folder
      // but cannot create out in it.
      fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    return root_ / "out";
  }
};

TEST_P(UnusableFolderTest, IsNamedWithTheSystemsReasonBeforeAnythingIsRead) {
  std::string image(16 * 512, 't');
  // The signature at byte 1024 gives a scan something to recover, so the exact three lines
  // expected below also show that no file was announced.
  image.replace(2 * 512, 8, "%PDF-1.4");
  std::ofstream(root_ / "small.img", std::ios::binary) << image;
  ProgramOptions options = Environment();
  std::string skip;
  const std::optional<fs::path> folder = Folder(options, skip);
  // Must come before the run: when a mount failed, the path returned lies in an ordinary folder
  // that does not have the row's condition.
  if (!skip.empty()) GTEST_SKIP() << skip;

  const ProgramResult result =
      RunProgram(Command({"--formats", catalogue_, "--all-types", "--out", *folder, root_ / "small.img"}),
                 root_ / "run", options);

  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_THAT(result.OutLines(),
              ::testing::ElementsAre(::testing::StartsWith("Recovery started. Current disk "),
                                     "Error: Cannot write to destination folder: " + folder->string() +
                                         "/. Reason: " + GetParam().reason + ".",
                                     "Recovery encountered an fatal error."));
}

// The names must match those Folder() compares with, as an unknown one would be treated like
// NoPermission. They also become test names, so they keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(Folders, UnusableFolderTest,
                         ::testing::Values(FolderRow{"UnderAFile", "Not a directory"},
                                           FolderRow{"NameTooLong", "File name too long"},
                                           FolderRow{"ReadOnly", "Read-only file system"},
                                           FolderRow{"Full", "No space left on device"},
                                           FolderRow{"NoPermission", "Permission denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFolderTest, AFullDiskWithTrimLeavesFailedFilesAsWrittenAndEndsWithStatusOne) {
  // 52 KiB: the first pictures and the archive fit, the documents after them do not.
  if (!MountSmallFileSystem(root_ / "small", "52k")) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path samples = root_ / "samples";
  const std::vector<fs::path> files = MakeSampleFiles(samples);
  const fs::path card = root_ / "card.img";
  FormatCard(card);
  CopyOntoCard(card, files);
  DeleteFromCard(card, files);
  const fs::path out = root_ / "small" / "out";

  const ProgramResult result =
      RunProgram(Command({"--formats", std::string(SALVIX_BIN_DIR) + "/SalvixPro.ini", "--types", "png,pdf,zip,gz",
                          "--trim", "--out", out, card}),
                 root_ / "run", Environment());

  EXPECT_EQ(result.exitStatus, 1) << result.err;
  ASSERT_FALSE(result.OutLines().empty());
  EXPECT_EQ(result.OutLines().back(), "Recovery encountered an fatal error.");
  EXPECT_THAT(result.out, HasSubstr(" Reason: No space left on device."));
  // Every file is the start of an original: what could be written, never
  // grown with zeros to look whole.
  std::vector<std::string> originals;
  for (const fs::path& file : files) originals.push_back(ReadWholeFile(file));
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string bytes = ReadWholeFile(entry.path());
    // A file cut at 4096 bytes passes when it equals the first 4096 bytes of one original. An
    // empty file passes too, being a prefix of anything.
    const bool prefix = std::any_of(originals.begin(), originals.end(), [&](const std::string& original) {
      return original.compare(0, bytes.size(), bytes) == 0 && bytes.size() <= original.size();
    });
    EXPECT_TRUE(prefix) << entry.path().filename() << " of " << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace e2e
