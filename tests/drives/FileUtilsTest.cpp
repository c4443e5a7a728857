/*
 * Checks the drive queries against a simulated kernel, where a test sets a drive's type, label,
 * sizes and faults and then reads back both the answers and the recorded kernel calls. The fixture
 * installs its kernel as the current one for each test and restores the earlier one afterwards.
 * The call log carries the main rule: a probe may open a drive to query it, but not to write. The
 * folder path tests at the end install no kernel and work on environment variables.
 */
#include <gtest/gtest.h>

#include "drives/FileUtils.h"
#include "platform/simulated/SimulatedKernel.h"
#include "support/ScratchFolder.h"

using platform::SimulatedCall;
using platform::SimulatedKernel;

namespace {

class FileUtilsTest : public testing::Test {
 protected:
  void SetUp() override { previous_ = platform::SetCurrentKernel(&kernel_); }
  void TearDown() override { platform::SetCurrentKernel(previous_); }

  // Adds a drive of `size` zero bytes and returns the kernel's own record of it, so a test can
  // still change type, label or faults before it queries.
  platform::SimulatedDrive& AddCard(char letter, std::size_t size = 64 * 1024) {
    return kernel_.AddDrive(letter, std::vector<std::uint8_t>(size, 0));
  }
  // Nothing may ever be opened for writing while drives are only looked at.
  void ExpectNothingOpenedForWriting() const {
    for (const SimulatedCall& call : kernel_.CallsNamed("CreateFileA")) {
      EXPECT_EQ(call.access & platform::GENERIC_WRITE, 0u) << call.Brief();
    }
  }

  SimulatedKernel kernel_;
  platform::Kernel* previous_ = nullptr;
};

}  // namespace

struct TypeNameCase {
  unsigned code;
  const char* text;
};

class DriveTypeNameTest : public testing::TestWithParam<TypeNameCase> {};

// The top bit is dropped before the lookup: 130 is 128 + 2 and gets the same name as 2, while 255
// becomes 127, which has none.
TEST_P(DriveTypeNameTest, NamesTheLowSevenBits) {
  EXPECT_EQ(DriveTypeName(static_cast<std::uint8_t>(GetParam().code)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DriveTypeNameTest,
    testing::Values(TypeNameCase{0, "Unknown"}, TypeNameCase{1, "Unknown"},
                    TypeNameCase{2, "Removable"}, TypeNameCase{3, "Fixed"},
                    TypeNameCase{4, "Network"}, TypeNameCase{5, "CDROM"}, TypeNameCase{6, "RAM"},
                    TypeNameCase{7, "Unknown"}, TypeNameCase{130, "Removable"},
                    TypeNameCase{131, "Fixed"}, TypeNameCase{134, "RAM"},
                    TypeNameCase{129, "Unknown"}, TypeNameCase{255, "Unknown"}));

TEST_F(FileUtilsTest, ADriveWithoutAMediumGivesLetterAndTypeOnly) {
  platform::SimulatedDrive& floppy = AddCard('A', 1474560);
  floppy.driveType = platform::DRIVE_REMOVABLE;
  floppy.mediaPresent = false;
  floppy.label = "OLDLABEL";
  floppy.serial = 0x1234;
  TViewDriveParams params;
  // Old values are planted so that the zero and the empty string below prove the fields were
  // cleared, not merely left alone.
  params.Access = "stale";
  params.TotalSpace = 99;
  GetViewDriveParams('A', params);
  EXPECT_EQ(params.Letter, 'A');
  EXPECT_EQ(params.TypeName, "Removable");
  EXPECT_EQ(params.Access, "");
  EXPECT_EQ(params.TotalSpace, 0);
  EXPECT_EQ(params.FreeSpace, 0);
  EXPECT_EQ(params.SerialNumber, 0u);
  EXPECT_EQ(params.VolumeLabel, "");
  EXPECT_FALSE(params.MediaPresent);
  EXPECT_TRUE(kernel_.CallsNamed("CreateFileA").empty());  // not even a query
  EXPECT_TRUE(kernel_.CallsNamed("DeviceIoControl").empty());
}

TEST_F(FileUtilsTest, AMediumGivesSizesSerialAndLabel) {
  platform::SimulatedDrive& card = AddCard('E');
  card.driveType = 130;
  card.label = "PHOTOS";
  card.serial = 0xABCD1234;
  // Larger than 4294967295, so a size squeezed through 32 bits would come back wrong.
  card.totalBytes = 8'000'000'000ull;
  card.freeBytes = 1'500'000'000ull;
  TViewDriveParams params;
  GetViewDriveParams('E', params);
  EXPECT_EQ(params.Letter, 'E');
  EXPECT_EQ(params.TypeName, "Removable");
  EXPECT_EQ(params.Access, "R/W");
  EXPECT_EQ(params.TotalSpace, 8'000'000'000);
  EXPECT_EQ(params.FreeSpace, 1'500'000'000);
  EXPECT_EQ(params.SerialNumber, 0xABCD1234u);
  EXPECT_EQ(params.VolumeLabel, "PHOTOS");
  EXPECT_TRUE(params.MediaPresent);
  ExpectNothingOpenedForWriting();
}

TEST_F(FileUtilsTest, AVolumeWithoutALabelHasAnEmptyLabel) {
  AddCard('F').serial = 7;
  TViewDriveParams params;
  GetViewDriveParams('F', params);
  EXPECT_TRUE(params.MediaPresent);
  EXPECT_EQ(params.VolumeLabel, "");
  EXPECT_EQ(params.SerialNumber, 7u);
}

TEST_F(FileUtilsTest, ALabelIsCutAt260Characters) {
  AddCard('G').label = std::string(300, 'L');
  TViewDriveParams params;
  GetViewDriveParams('G', params);
  EXPECT_EQ(params.VolumeLabel, std::string(260, 'L'));
}

TEST_F(FileUtilsTest, AnUnknownDriveTypeIsNamedUnknown) {
  AddCard('H').driveType = platform::DRIVE_NO_ROOT_DIR;
  TViewDriveParams params;
  GetViewDriveParams('H', params);
  EXPECT_EQ(params.TypeName, "Unknown");
}

struct AccessCase {
  const char* name;
  bool readOnlyMount;
  bool writeProtected;
  const char* access;
};

class FileUtilsAccessTest : public FileUtilsTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(FileUtilsAccessTest, AccessComesFromReadOnlyFactsNeverFromAWrite) {
  platform::SimulatedDrive& card = AddCard('E');
  card.driveType = platform::DRIVE_REMOVABLE;
  card.readOnlyMount = GetParam().readOnlyMount;
  card.writeProtected = GetParam().writeProtected;
  EXPECT_EQ(IsDriveReadOnly('E'), std::string(GetParam().access) == "R/O");
  TViewDriveParams params;
  GetViewDriveParams('E', params);
  EXPECT_EQ(params.Access, GetParam().access);
  ExpectNothingOpenedForWriting();
  EXPECT_EQ(kernel_.OpenHandleCount(), 0);
}

// Either flag alone is enough for R/O, and only the case with neither gives R/W. The lambda turns
// the case name into the test name.
INSTANTIATE_TEST_SUITE_P(Media, FileUtilsAccessTest,
                         testing::Values(AccessCase{"Writable", false, false, "R/W"},
                                         AccessCase{"WriteProtected", false, true, "R/O"},
                                         AccessCase{"ReadOnlyMount", true, false, "R/O"},
                                         AccessCase{"Both", true, true, "R/O"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileUtilsTest, WriteProtectionIsAskedOfTheDeviceThroughAQueryHandle) {
  AddCard('E').writeProtected = true;
  ASSERT_TRUE(IsDriveReadOnly('E'));
  const auto opens = kernel_.CallsNamed("CreateFileA");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].target, "\\\\.\\E:");
  // Access 0 gives a handle that can be queried but not read or written, so asking about write
  // protection needs no write right on the drive.
  EXPECT_EQ(opens[0].access, 0u);
  const auto ioctls = kernel_.CallsNamed("DeviceIoControl");
  ASSERT_EQ(ioctls.size(), 1u);
  EXPECT_EQ(ioctls[0].code, platform::IOCTL_DISK_IS_WRITABLE);
  EXPECT_EQ(kernel_.OpenHandleCount(), 0);
}

TEST_F(FileUtilsTest, AnInvalidLetterFailsTheAssertionAndRestoresTheErrorMode) {
  // '@' and '[' sit directly before 'A' and after 'Z' in ASCII, so an off-by-one range check would
  // let one through.
  for (char letter : {'1', '[', '@', '\0', ' '}) {
    try {
      (void)IsDriveReadOnly(letter);
      ADD_FAILURE() << "no assertion for letter code " << int(letter);
    } catch (const EAssertionFailed& failure) {
      EXPECT_STREQ(failure.what(), "Invalid drive specification (FileUtils, line 71)");
    }
    // Read after the exception has been caught: a mode changed before the assertion must be
    // restored on that path too.
    EXPECT_EQ(kernel_.ErrorMode(), 0u);
  }
  EXPECT_TRUE(kernel_.CallsNamed("CreateFileA").empty());
}

TEST_F(FileUtilsTest, ALowerCaseLetterPassesTheAssertion) {
  AddCard('E');
  EXPECT_NO_THROW((void)IsDriveReadOnly('e'));
}

TEST_F(FileUtilsTest, ProbesSilenceCriticalErrorsAndPutTheModeBack) {
  AddCard('E');
  // A nonzero mode to start from tells restoring apart from resetting to 0; the log is then
  // cleared so this call does not upset the pairs counted below.
  kernel_.SetErrorMode(0x8000);
  kernel_.ClearCalls();
  TViewDriveParams params;
  GetViewDriveParams('E', params);
  EXPECT_EQ(kernel_.ErrorMode(), 0x8000u);
  const auto modes = kernel_.CallsNamed("SetErrorMode");
  ASSERT_FALSE(modes.empty());
  ASSERT_EQ(modes.size() % 2, 0u);
  // Calls come in pairs, one that sets the silent mode and one that puts 0x8000 back, so a probe
  // must not nest its changes.
  for (std::size_t i = 0; i < modes.size(); i += 2) {
    EXPECT_EQ(modes[i].flags, platform::SEM_FAILCRITICALERRORS);
    EXPECT_EQ(modes[i + 1].flags, 0x8000u);
  }
}

TEST_F(FileUtilsTest, IsDiskInDriveFollowsTheSizeQuery) {
  AddCard('C');
  AddCard('D').mediaPresent = false;
  // A medium that is present but whose size cannot be read counts as no disk.
  AddCard('E').spaceQueryFails = true;
  EXPECT_TRUE(IsDiskInDrive('C'));
  EXPECT_TRUE(IsDiskInDrive('c'));
  EXPECT_FALSE(IsDiskInDrive('D'));
  EXPECT_FALSE(IsDiskInDrive('E'));
  EXPECT_FALSE(IsDiskInDrive('Q'));
  EXPECT_FALSE(IsDiskInDrive('1'));
}

TEST_F(FileUtilsTest, DiskSizeAndDiskFreeAnswerMinusOneOnFailure) {
  platform::SimulatedDrive& card = AddCard('C');
  card.totalBytes = 1000;
  card.freeBytes = 250;
  // Drives are numbered from A = 1, so 3 is C: and 4 is D:, which was not added; 0 and 27 lie
  // outside A to Z.
  EXPECT_EQ(DiskSize(3), 1000);
  EXPECT_EQ(DiskFree(3), 250);
  EXPECT_EQ(DiskSize(4), -1);
  EXPECT_EQ(DiskFree(4), -1);
  EXPECT_EQ(DiskSize(0), -1);
  EXPECT_EQ(DiskSize(27), -1);
}

namespace {

// The free-space query works `working` times, then fails.
class SpaceFailsLater : public SimulatedKernel {
 public:
  explicit SpaceFailsLater(int working) : working_(working) {}
  platform::BOOL GetDiskFreeSpaceExA(const char* root, platform::ULONGLONG* toCaller,
                                     platform::ULONGLONG* total, platform::ULONGLONG* free) override {
    // The count drops after the comparison: with 1, the first call sees 1 and works, the second
    // sees 0 and fails.
    if (working_-- > 0) return SimulatedKernel::GetDiskFreeSpaceExA(root, toCaller, total, free);
    return platform::FALSE;
  }

 private:
  int working_;
};

}  // namespace

TEST(FileUtilsSpace, ASizeQueryFailingAfterThePresenceTestLeavesMinusOne) {
  // The probe asks for space in the order presence, total, free. With 1 working call the total
  // already fails and gives -1; with 2 the total is the drive's 4096 bytes and the free figure
  // fails, so the 100 set below is not reported.
  for (int working : {1, 2}) {
    SpaceFailsLater kernel(working);
    kernel.AddDrive('E', std::vector<std::uint8_t>(4096, 0)).freeBytes = 100;
    platform::Kernel* previous = platform::SetCurrentKernel(&kernel);
    TViewDriveParams params;
    GetViewDriveParams('E', params);
    platform::SetCurrentKernel(previous);
    EXPECT_TRUE(params.MediaPresent);
    EXPECT_EQ(params.Access, "R/W");
    EXPECT_EQ(params.TotalSpace, working == 1 ? -1 : 4096);
    EXPECT_EQ(params.FreeSpace, -1);
  }
}

TEST(GetSpecialFolderPath, PersonalIsTheDocumentsFolder) {
  testing_support::ScratchFolder scratch;
  testing_support::ScopedEnv home("HOME", scratch / "me");
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", scratch / "cfg");
  // No user-dirs.dirs exists yet, so the answer falls back to Documents under HOME.
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), scratch / "me/Documents");
  testing_support::WriteTextFile(scratch.path() / "cfg/user-dirs.dirs",
                                 "XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n");
  // The file now names another folder, its $HOME is expanded, and the new answer shows that the
  // first one was not kept.
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), scratch / "me/Belgeler");
}

TEST(GetSpecialFolderPath, FoldersThisPlatformLacksAreEmpty) {
  for (std::int32_t folder : {0, 2, 0x1A, -1}) EXPECT_EQ(GetSpecialFolderPath(folder), "") << folder;
}
