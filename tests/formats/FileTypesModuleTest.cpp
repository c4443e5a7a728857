/*
 * Checks the life of the global DataStorage and where its file is kept. InitFileTypes creates the
 * storage and loads a file; FinalizeFileTypes saves it if Modified is set, then leaves the pointer
 * null, even when the save fails. If the file can't be written, the save goes to a copy in the
 * user's configuration folder, and CatalogueToRead prefers that copy once it exists. The tests go
 * through init, change, finalise and init again, and compare the messages on stderr. They bring
 * about failed writes with paths under /proc and with a folder made unwritable.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "formats/CatalogueFile.h"
#include "formats/FileTypes.h"
#include "platform/Utils.h"
#include "support/ScratchFolder.h"

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {
std::string FileIn(const ScratchFolder& folder, const std::string& name) { return folder / name; }
}  // namespace

namespace {

// The members depend on their order: folder_ comes first because path_ and config_ are both built
// from it.
class FileTypesModule : public testing::Test {
 protected:
  // Ends the module even when a test stopped halfway, so no storage reaches the next test. It runs
  // before the members are destroyed, so a save made here still goes to the scratch configuration
  // folder.
  void TearDown() override { FinalizeFileTypes(); }
  ScratchFolder folder_;
  std::string path_ = FileIn(folder_, "SalvixPro.ini");
  // The user's configuration folder, where a catalogue that cannot be saved
  // in place gets its own copy; never the real one.
  testing_support::ScopedEnv config_{"XDG_CONFIG_HOME", FileIn(folder_, "config")};
};

TEST_F(FileTypesModule, InitLoadsTheGivenFile) {
  WriteTextFile(path_, "[options]\nformats_list=A,B\n");
  InitFileTypes(path_);
  ASSERT_NE(DataStorage, nullptr);
  EXPECT_EQ(DataStorage->FileName(), path_);
  EXPECT_EQ(DataStorage->Formats.Count(), 2);
  EXPECT_FALSE(DataStorage->Modified);
}

// The scratch configuration folder holds no copy, so the file beside the program is chosen. The
// last check ties the name to this test program's own, test_formats.
TEST_F(FileTypesModule, DefaultFileLiesBesideTheExecutable) {
  InitFileTypes();
  ASSERT_NE(DataStorage, nullptr);
  EXPECT_EQ(DataStorage->FileName(), GetProgramFolder() + GetProgramBaseName() + ".ini");
  EXPECT_EQ(DataStorage->FileName().substr(DataStorage->FileName().rfind('/')), "/test_formats.ini");
}

TEST_F(FileTypesModule, FinalizeSavesOnlyWhenModified) {
  // The file doesn't exist yet. Init still creates a storage, empty and unmodified, and finalising
  // it must not create the file.
  InitFileTypes(path_);
  FinalizeFileTypes();
  EXPECT_EQ(DataStorage, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path_));

  InitFileTypes(path_);
  auto format = std::make_unique<TFormat>();
  format->Title = "New";
  DataStorage->Formats.Add(std::move(format));
  DataStorage->Modified = true;
  FinalizeFileTypes();
  EXPECT_EQ(DataStorage, nullptr);
  // Reads the file back through a new storage, since the one that was changed is gone.
  InitFileTypes(path_);
  ASSERT_EQ(DataStorage->Formats.Count(), 1);
  EXPECT_EQ(DataStorage->Formats[0]->Title, "New");
}

// The second call finds a null pointer and must do nothing; TearDown relies on this whenever a
// test has already finalised.
TEST_F(FileTypesModule, FinalizeTwiceIsHarmless) {
  InitFileTypes(path_);
  FinalizeFileTypes();
  FinalizeFileTypes();
  EXPECT_EQ(DataStorage, nullptr);
}

TEST_F(FileTypesModule, ASaveThatCannotBeWrittenAnywhereIsReportedAndTearDownCompletes) {
  // A formats file in a place that cannot be written, and no configuration
  // folder to take a copy either.
  const testing_support::ScopedEnv noConfig("XDG_CONFIG_HOME", "/proc/salvix-config");
  // On Linux no file can be created in /proc, even by root, so the write fails whoever runs the
  // test.
  const std::string unwritable = "/proc/salvix-formats-test.ini";
  InitFileTypes(unwritable);
  DataStorage->Formats.Add(std::make_unique<TFormat>());
  DataStorage->Modified = true;
  testing::internal::CaptureStderr();
  // Nothing escapes, so the program's next finalisation runs.
  EXPECT_NO_THROW(FinalizeFileTypes());
  // Taken before the checks, which ends the capture, so that what they print on failure reaches
  // the real stderr.
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DataStorage, nullptr);
  EXPECT_EQ(stderrText, "Unable to write to " + unwritable + "\n");
}

// An installed program's folder belongs to the system: the user's changes go
// to a copy of their own, which is what the next start reads.
TEST_F(FileTypesModule, ACatalogueThatCannotBeWrittenIsSavedToTheUsersOwnCopy) {
  const std::string unwritable = "/proc/salvix-formats-test.ini";
  // The copy keeps the file name of the original and changes only the folder, so it can be worked
  // out from the original path alone.
  const std::string own = formats::UserCatalogueFile(unwritable);
  EXPECT_EQ(own, FileIn(folder_, "config") + "/Vandorel/File Salvix Pro/salvix-formats-test.ini");
  // No copy exists yet, so the original path is the answer, although there is no file there
  // either.
  EXPECT_EQ(formats::CatalogueToRead(unwritable), unwritable);
  InitFileTypes(unwritable);
  auto format = std::make_unique<TFormat>();
  format->Title = "Mine";
  DataStorage->Formats.Add(std::move(format));
  DataStorage->Modified = true;
  testing::internal::CaptureStderr();
  FinalizeFileTypes();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The formats were saved to " + own + ": " + unwritable + " cannot be written\n");

  // The same question as before the save, with a different answer now that the copy exists.
  EXPECT_EQ(formats::CatalogueToRead(unwritable), own);
  InitFileTypes(formats::CatalogueToRead(unwritable));
  ASSERT_EQ(DataStorage->Formats.Count(), 1);
  EXPECT_EQ(DataStorage->Formats[0]->Title, "Mine");
  // Saved again, the user's copy is written in place.
  DataStorage->Formats[0]->Search = true;
  DataStorage->Modified = true;
  testing::internal::CaptureStderr();
  FinalizeFileTypes();
  // An ordinary save says nothing, so empty output shows that the file was written in place and no
  // further copy was made.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  InitFileTypes(own);
  EXPECT_TRUE(DataStorage->Formats[0]->Search);
}

TEST_F(FileTypesModule, DefaultFileIsTheUsersOwnCopyOnceThereIsOne) {
  // This file need not exist: its path only serves to work out where the user's copy belongs.
  const std::string beside = GetProgramFolder() + GetProgramBaseName() + ".ini";
  const std::string own = formats::UserCatalogueFile(beside);
  // The copy is written by hand here and not by a save, so its folders must be made first.
  std::filesystem::create_directories(std::filesystem::path(own).parent_path());
  WriteTextFile(own, "[options]\nformats_list=Own\n");
  InitFileTypes();
  EXPECT_EQ(DataStorage->FileName(), own);
  ASSERT_EQ(DataStorage->Formats.Count(), 1);
  EXPECT_EQ(DataStorage->Formats[0]->Title, "Own");
}

// Makes `folder` refuse new entries even to root (the immutable flag), or to
// anyone else through its mode; false where neither can be done here.
bool MakeUnwritable(const std::filesystem::path& folder) {
  // For an ordinary user the mode is enough: without the write bit no entry can be created, while
  // read and execute still let files in the folder be opened. Root ignores these bits and needs
  // the other way.
  if (::geteuid() != 0) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return true;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // Reads the flags, adds the immutable one and writes them back, so others already set are kept.
  // The comma operator does the last two steps inside the condition, and only after a successful
  // read. A file system without such flags fails here, and so can a root without the needed
  // capability; the result is then false.
  const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  ::close(fd);
  return set;
}

// Undoes MakeUnwritable by the same choice of user. It must run before the scratch folder is
// removed, because the file inside can't be deleted while the folder is locked.
void MakeWritable(const std::filesystem::path& folder) {
  if (::geteuid() != 0) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    // Clears only the immutable bit: 0x30 with 0x10 removed would leave 0x20.
    flags &= ~FS_IMMUTABLE_FL;
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) ::close(fd);
}

TEST_F(FileTypesModule, FolderWithoutWritePermissionKeepsItsFileAndTheCopyKeepsItsOtherKeys) {
  const std::filesystem::path ro = folder_.path() / "ro";
  std::filesystem::create_directory(ro);
  const std::string shipped = "; shipped with the program\n[options]\nformats_list=A\nother=kept\n[A]\nOrder=1\n";
  WriteTextFile((ro / "SalvixPro.ini").string(), shipped);
  // The file had to be written first, because nothing can be created in the folder from here on.
  if (!MakeUnwritable(ro)) GTEST_SKIP() << "no way to make a folder unwritable here";
  InitFileTypes((ro / "SalvixPro.ini").string());
  DataStorage->Formats[0]->Search = true;
  DataStorage->Modified = true;
  testing::internal::CaptureStderr();
  FinalizeFileTypes();
  const std::string said = testing::internal::GetCapturedStderr();
  // Unlocked before the checks and before the folder is cleaned up. The messages were already
  // fetched above, so this can't affect them.
  MakeWritable(ro);
  const std::string own = formats::UserCatalogueFile((ro / "SalvixPro.ini").string());
  EXPECT_EQ(said, "The formats were saved to " + own + ": " + (ro / "SalvixPro.ini").string() + " cannot be written\n");
  // The original must be unchanged byte for byte after the failed save.
  EXPECT_EQ(ReadTextFile((ro / "SalvixPro.ini").string()), shipped);
  const std::string copy = ReadTextFile(own);
  // The copy starts from the original's text and not from the loaded formats alone; otherwise
  // comments and keys that TFormat doesn't know would be lost.
  EXPECT_NE(copy.find("; shipped with the program"), std::string::npos) << copy;
  EXPECT_NE(copy.find("other=kept"), std::string::npos) << copy;
  InitFileTypes(own);
  EXPECT_TRUE(DataStorage->Formats[0]->Search);
}

}  // namespace
