// The scan on Linux refuses a target folder whose file system lives on the
// scanned device, decided from device numbers in a fake sysfs tree and
// mountinfo, never from path texts; a refused scan creates nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drives/IORoutines.h"
#include "formats/FileTypes.h"
#include "platform/linux/LinuxKernel.h"
#include "recovery/RecoveryScan.h"
#include "recovery/RecoveryScanTestSupport.h"
#include "settings/settings.h"
#include "support/FakeSysfs.h"
#include "support/ScratchFolder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing_support::FakeSysfs;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

struct LayoutRow {
  std::string holder;   // the device the target folder's file system lives on
  std::string scanned;  // the device the scan reads
  bool refused;
};

void PrintTo(const LayoutRow& row, std::ostream* os) { *os << "folder on " << row.holder << ", scanning " << row.scanned; }

// Disk sdx with partitions sdx1 and sdx2, each 16 sectors whose first one
// holds a ZIP signature; the scratch folder's file system lives on `holder`.
class SameDriveRefusalTest : public ::testing::TestWithParam<LayoutRow> {
 protected:
  void SetUp() override {
    const fs::path root = scratch_.path();
    struct stat facts {};
    ASSERT_EQ(::stat(root.c_str(), &facts), 0);
    const unsigned realMajor = ::major(facts.st_dev), realMinor = ::minor(facts.st_dev);
    if (realMajor == 250) GTEST_SKIP() << "the scratch folder's device number collides with the fake ones";

    FakeSysfs sysfs(root / "sys");
    unsigned next = 0;
    auto number = [&](const std::string& name) {
      if (name == GetParam().holder && realMajor != 0) return std::pair{realMajor, realMinor};
      return std::pair{250u, next++};
    };
    const auto [diskMajor, diskMinor] = number("sdx");
    sysfs.AddDisk("sdx", diskMajor, diskMinor);
    AddContents(root / "sys/devices/pci0/block/sdx", "sdx", 48);
    for (const char* part : {"sdx1", "sdx2"}) {
      const auto [major, minor] = number(part);
      sysfs.AddPartition("sdx", part, major, minor);
      AddContents(root / "sys/devices/pci0/block/sdx" / part, part, 16);
    }
    // A file system without a device number of its own is found by its mount source.
    WriteTextFile(root / "mountinfo", realMajor == 0 ? "40 1 0:" + std::to_string(realMinor) +
                                                           " / /fake rw - ext4 /dev/" + GetParam().holder + " rw\n"
                                                     : "");
    fs::create_directories(root / "config");

    platform::LinuxKernel::Options options;
    options.sysfsRoot = (root / "sys").string();
    options.devRoot = (root / "dev").string();
    options.configFolder = (root / "config").string();
    options.mountinfoPath = (root / "mountinfo").string();
    kernel_ = std::make_unique<platform::LinuxKernel>(options);
    previous_ = platform::SetCurrentKernel(kernel_.get());
    InitIORoutines();
    WriteTextFile(root / "formats.ini",
                  "[options]\nformats_list=ZIP\n\n[ZIP]\nCategory=Archives\nOrder=1\nFileExtension=zip\n"
                  "TypeDescription=ZIP archive\nFilePrefix=archive\nSearch=1\nScanBytes=0=#$50,1=#$4B,2=#3,3=#4\n");
    InitFileTypes((root / "formats.ini").string());
    RecoveryTargetFolder = (root / "out" / "recovered").string();
    RecoverySectorsToRead = 8;
    RecoveryRetryCount = 1;
  }

  void TearDown() override {
    if (DataStorage) DataStorage->Modified = false;
    FinalizeFileTypes();
    FinalizeIORoutines();
    platform::SetCurrentKernel(previous_);
  }

  // The /dev node is a plain file of the device's size; sysfs gets its size.
  void AddContents(const fs::path& sysFolder, const std::string& name, int sectors) {
    WriteTextFile(sysFolder / "size", std::to_string(sectors) + "\n");
    if (!fs::exists(sysFolder / "partition")) WriteTextFile(sysFolder / "removable", "1\n");
    std::string bytes(static_cast<std::size_t>(sectors) * 512, 'x');
    bytes.replace(0, 4, "PK\x03\x04");
    WriteTextFile(scratch_.path() / "dev" / name, bytes);
  }

  std::optional<char> LetterOf(const std::string& sysName) {
    for (const platform::LinuxDrive& drive : kernel_->Drives()) {
      if (drive.sysName == sysName) return drive.letter;
    }
    return std::nullopt;
  }

  ScratchFolder scratch_;
  std::unique_ptr<platform::LinuxKernel> kernel_;
  platform::Kernel* previous_ = nullptr;
};

TEST_P(SameDriveRefusalTest, DecidesByDeviceBeforeTheFolderIsCreated) {
  const std::optional<char> letter = LetterOf(GetParam().scanned);
  ASSERT_TRUE(letter) << GetParam().scanned << " is not in the drive table";
  recovery::TScanState state;
  state.SelectedDriveLetter = *letter;
  state.SelectedDrive = static_cast<std::uint8_t>(*letter - 'A' + 1);
  scantest::RecordingObserver observer(state);
  scantest::FaultyOutputFiles files;

  const auto outcome = recovery::RecoveryScan(scantest::ProgramRequest(state), state, observer, files).Run().Outcome;

  const std::string started = std::string("Recovery started. Current disk ") + *letter + ":\\";
  if (GetParam().refused) {
    EXPECT_EQ(outcome, recovery::ScanOutcome::Cancelled);
    EXPECT_THAT(observer.log, ElementsAre(started, "Recovery cancelled."));
    EXPECT_EQ(observer.warnings.size(), 1u);
    EXPECT_FALSE(fs::exists(scratch_.path() / "out")) << "a refused scan must create nothing";
    EXPECT_TRUE(observer.sectorsShown == std::vector<std::uint64_t>{0}) << "nothing may be read";
  } else {
    EXPECT_EQ(outcome, recovery::ScanOutcome::Finished);
    EXPECT_THAT(observer.log, ElementsAre(started, "Recovering file: archive1.zip...", "Recovery finished."));
    EXPECT_TRUE(observer.warnings.empty());
    EXPECT_TRUE(fs::exists(scratch_.path() / "out" / "recovered" / "archive1.zip"));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SameDriveRefusalTest,
                         ::testing::Values(LayoutRow{"sdx1", "sdx1", true},    // the scanned partition itself
                                           LayoutRow{"sdx1", "sdx", true},     // a partition of the scanned disk
                                           LayoutRow{"sdx", "sdx1", true},     // the disk the partition is on
                                           LayoutRow{"sdx2", "sdx1", false},   // another partition, same disk
                                           LayoutRow{"sdx2", "sdx2", true}));

}  // namespace
}  // namespace e2e
