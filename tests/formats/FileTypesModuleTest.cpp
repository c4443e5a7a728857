#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

class FileTypesModule : public testing::Test {
 protected:
  void TearDown() override { FinalizeFileTypes(); }
  ScratchFolder folder_;
  std::string path_ = FileIn(folder_, "SalvixPro.ini");
};

TEST_F(FileTypesModule, InitLoadsTheGivenFile) {
  WriteTextFile(path_, "[options]\nformats_list=A,B\n");
  InitFileTypes(path_);
  ASSERT_NE(DataStorage, nullptr);
  EXPECT_EQ(DataStorage->FileName(), path_);
  EXPECT_EQ(DataStorage->Formats.Count(), 2);
  EXPECT_FALSE(DataStorage->Modified);
}

TEST_F(FileTypesModule, DefaultFileLiesBesideTheExecutable) {
  InitFileTypes();
  ASSERT_NE(DataStorage, nullptr);
  EXPECT_EQ(DataStorage->FileName(), GetProgramFolder() + GetProgramBaseName() + ".ini");
  EXPECT_EQ(DataStorage->FileName().substr(DataStorage->FileName().rfind('/')), "/test_formats.ini");
}

TEST_F(FileTypesModule, FinalizeSavesOnlyWhenModified) {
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
  InitFileTypes(path_);
  ASSERT_EQ(DataStorage->Formats.Count(), 1);
  EXPECT_EQ(DataStorage->Formats[0]->Title, "New");
}

TEST_F(FileTypesModule, FinalizeTwiceIsHarmless) {
  InitFileTypes(path_);
  FinalizeFileTypes();
  FinalizeFileTypes();
  EXPECT_EQ(DataStorage, nullptr);
}

TEST_F(FileTypesModule, FailedSaveIsReportedAndTearDownCompletes) {
  // A formats file in a place that cannot be written.
  const std::string unwritable = "/proc/salvix-formats-test.ini";
  InitFileTypes(unwritable);
  DataStorage->Formats.Add(std::make_unique<TFormat>());
  DataStorage->Modified = true;
  testing::internal::CaptureStderr();
  // Nothing escapes, so the program's next finalisation runs.
  EXPECT_NO_THROW(FinalizeFileTypes());
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DataStorage, nullptr);
  EXPECT_EQ(stderrText, "Unable to write to " + unwritable + "\n");
}

TEST_F(FileTypesModule, FailedSaveInFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file modes; the /proc case covers root";
  const std::filesystem::path ro = folder_.path() / "ro";
  std::filesystem::create_directory(ro);
  WriteTextFile((ro / "SalvixPro.ini").string(), "[options]\nformats_list=A\n");
  std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  InitFileTypes((ro / "SalvixPro.ini").string());
  DataStorage->Modified = true;
  testing::internal::CaptureStderr();
  FinalizeFileTypes();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to write to " + (ro / "SalvixPro.ini").string() + "\n");
  std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadTextFile((ro / "SalvixPro.ini").string()), "[options]\nformats_list=A\n");
}

}  // namespace
