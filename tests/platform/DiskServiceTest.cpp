#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/LinuxKernel.h"
#include "platform/udisks/DiskService.h"
#include "platform/udisks/ScanPermission.h"
#include "support/PrivateSystemBus.h"
#include "support/BlockDeviceNode.h"
#include "support/ScratchFolder.h"

using namespace platform;
using namespace platform::udisks;
using testing_support::PrivateSystemBus;
using testing_support::ScopedEnv;
using testing_support::StandInBlock;

namespace {

// The array is 21 bytes with its closing NUL, but streaming it into the image writes only the 20
// characters, so sizees taken from it need the minus one.
constexpr char kCardBytes[] = "a card's first bytes";

// Reads at offset 0 without moving the descriptor's position and leaves closing to the caller. The
// 64-byte buffer is ample for the 20-byte image, and a failed read gives an empty string.
std::string ReadAll(int descriptor) {
  std::string bytes(64, '\0');
  const ssize_t got = ::pread(descriptor, bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// A private bus, an image standing for the card, and the stand-in service
// when a test starts it.
class DiskService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = testing_support::PrivateSystemBusMissing(); !missing.empty()) {
      // Skipping returns from SetUp at once and the test body does not run, so no test meets a
      // null bus_.
      GTEST_SKIP() << missing;
    }
    bus_ = std::make_unique<PrivateSystemBus>(scratch_.path());
    image_ = scratch_ / "card.img";
    std::ofstream(image_, std::ios::binary) << kCardBytes;
  }

  // The text in extra is added after the blocks array as further JSON members, so it must begin
  // with a comma: ", \"old\": true" gives "blocks": [...], "old": true.
  void StartService(const std::string& extra = "") {
    bus_->StartDiskService("\"blocks\": [" + StandInBlock("card", image_, image_) + "]" + extra);
  }

  // Declared before bus_ so that it is destroyed after it; the bus works inside this folder.
  testing_support::ScratchFolder scratch_;
  std::unique_ptr<PrivateSystemBus> bus_;
  std::string image_;
};

TEST_F(DiskService, OpenDeviceHandsOverADescriptorOfTheDeviceForReadingOnly) {
  StartService();
  const OpenAnswer answer = OpenForReading(image_, Interaction::None);
  ASSERT_EQ(answer.refusal, Refusal::None) << answer.detail;
  ASSERT_GE(answer.descriptor, 0);
  EXPECT_EQ(ReadAll(answer.descriptor), kCardBytes);
  EXPECT_EQ(::fcntl(answer.descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ::close(answer.descriptor);
  // Read-only, and without O_EXCL (no "flags" option) so a mounted card can be read.
  const std::string calls = bus_->CallLog();
  EXPECT_NE(calls.find("OpenDevice \"r\""), std::string::npos) << calls;
  EXPECT_NE(calls.find("auth.no_user_interaction"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("flags"), std::string::npos) << calls;
}

TEST_F(DiskService, AskingAllowedLeavesTheNoInteractionOptionOut) {
  StartService();
  const OpenAnswer answer = OpenForReading(image_, Interaction::Allowed);
  ASSERT_EQ(answer.refusal, Refusal::None) << answer.detail;
  ::close(answer.descriptor);
  EXPECT_EQ(bus_->CallLog().find("auth.no_user_interaction"), std::string::npos) << bus_->CallLog();
}

TEST_F(DiskService, AServiceWithoutOpenDeviceIsAskedForABackupDescriptor) {
  StartService(", \"old\": true");
  // The caller does nothing different for the older service: the same call falls back to
  // OpenForBackup and still yields a readable descriptor.
  const OpenAnswer answer = OpenForReading(image_, Interaction::None);
  ASSERT_EQ(answer.refusal, Refusal::None) << answer.detail;
  EXPECT_EQ(ReadAll(answer.descriptor), kCardBytes);
  ::close(answer.descriptor);
  EXPECT_NE(bus_->CallLog().find("OpenForBackup"), std::string::npos) << bus_->CallLog();
}

struct RefusalCase {
  const char* standIn;  // the stand-in's "refusal" parameter
  Refusal refusal;
};

// Takes the parameter through WithParamInterface because DiskService already derives from Test;
// TestWithParam would bring in a second Test base.
class DiskServiceRefusal : public DiskService, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DiskServiceRefusal, IsToldApart) {
  StartService(std::string(", \"refusal\": \"") + GetParam().standIn + "\"");
  const OpenAnswer answer = OpenForReading(image_, Interaction::Allowed);
  EXPECT_EQ(answer.refusal, GetParam().refusal);
  // A refusal carries no descriptor, so the caller has nothing to close.
  EXPECT_EQ(answer.descriptor, -1);
}

INSTANTIATE_TEST_SUITE_P(Answers, DiskServiceRefusal,
                         ::testing::Values(RefusalCase{"dismissed", Refusal::Dismissed},
                                           RefusalCase{"not-authorized", Refusal::NotAuthorized},
                                           RefusalCase{"busy", Refusal::Busy},
                                           RefusalCase{"failed", Refusal::Failed}));

TEST_F(DiskService, AnotherFailureKeepsTheServicesMessage) {
  StartService(", \"refusal\": \"failed\"");
  EXPECT_EQ(OpenForReading(image_, Interaction::None).detail, "Error opening device: No such device or address");
}

// The bus from SetUp is up here, but StartService was not called, so nobody answers to the
// service's name.
TEST_F(DiskService, NoServiceOnTheBusIsNotRunning) {
  EXPECT_EQ(OpenForReading(image_, Interaction::None).refusal, Refusal::NotRunning);
  EXPECT_FALSE(KnowsDevice(image_));
}

TEST_F(DiskService, NoBusAtAllIsNotRunning) {
  // No socket exists at this address, so the connection itself fails, yet the caller gets the same
  // answer as for a bus without the service.
  const ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (scratch_ / "no-such-socket"));
  EXPECT_EQ(OpenForReading(image_, Interaction::None).refusal, Refusal::NotRunning);
}

TEST_F(DiskService, ADeviceTheServiceDoesNotKnowIsToldAsSuch) {
  StartService();
  const std::string other = scratch_ / "other.img";
  // The file exists and can be read, so the refusal can only come from the service not listing it.
  std::ofstream(other) << "x";
  EXPECT_EQ(OpenForReading(other, Interaction::None).refusal, Refusal::UnknownDevice);
  EXPECT_FALSE(KnowsDevice(other));
  EXPECT_TRUE(KnowsDevice(image_));
}

using testing_support::SomeBlockDeviceNode;

TEST_F(DiskService, ADeviceNodeIsFoundByItsDeviceNumberWhateverItsName) {
  const std::optional<std::string> node = SomeBlockDeviceNode();
  if (!node) GTEST_SKIP() << "this machine shows no block device node in /dev";
  struct stat info{};
  ASSERT_EQ(::stat(node->c_str(), &info), 0);
  const std::string other = scratch_ / "other.img";
  std::ofstream(other) << "another card";
  // The first block has the right name but a device number one too high; the second has a
  // different name and the right number. Getting the card's bytes instead of "another card" proves
  // that the number decides and the name does not.
  bus_->StartDiskService("\"blocks\": [" + StandInBlock("other", *node, other, info.st_rdev + 1) + ", " +
                         StandInBlock("card", "/dev/another-name", image_, info.st_rdev) + "]");
  const OpenAnswer answer = OpenForReading(*node, Interaction::None);
  ASSERT_EQ(answer.refusal, Refusal::None) << answer.detail;
  EXPECT_EQ(ReadAll(answer.descriptor), kCardBytes);
  ::close(answer.descriptor);
}

// The kernel's drive on the image, as a device this user may not open.
class ScanPermissionOnKernel : public DiskService {
 protected:
  void SetUp() override {
    DiskService::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the rest
    // would go on to build a kernel for a skipped test.
    if (IsSkipped()) return;
    // The block class folder stays empty, so drive E comes from drives.conf alone and not from the
    // disks of the machine running the test.
    std::filesystem::create_directories(scratch_.path() / "sys" / "class" / "block");
    std::ofstream(scratch_ / "drives.conf") << "E: " << image_ << "\n";
    LinuxKernel::Options options;
    options.sysfsRoot = scratch_ / "sys";
    options.configFolder = scratch_.path().string() + "/";
    kernel_ = std::make_unique<LinuxKernel>(options);
    previous_ = SetCurrentKernel(kernel_.get());
  }
  void TearDown() override {
    // After a skip there is no kernel_ and previous_ was never filled in, so restoring it would
    // set a null kernel.
    if (kernel_) SetCurrentKernel(previous_);
  }

  // Reads the drive through the kernel as the sector reader does.
  std::optional<std::string> ReadDrive() {
    // Opens the drive afresh at each call, so the result reflects the permission held at that
    // moment. No value means the open was refused, which differs from an empty string, where the
    // open worked but nothing was read.
    const HANDLE handle = kernel_->CreateFileA("\\\\.\\E:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes(sizeof kCardBytes - 1, '\0');
    DWORD got = 0;
    kernel_->ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    kernel_->CloseHandle(handle);
    return bytes.substr(0, got);
  }

  // Set while the fixture is constructed, before SetUp builds the kernel. It makes the direct open
  // count as refused, although the user can in fact read the image file.
  ScopedEnv refuse_{"SALVIX_TEST_REFUSE_DIRECT_OPEN", "1"};
  std::unique_ptr<LinuxKernel> kernel_;
  Kernel* previous_ = nullptr;
};

TEST_F(ScanPermissionOnKernel, TheDriveIsReadThroughTheDescriptorUntilThePermissionEnds) {
  StartService();
  EXPECT_EQ(kernel_->SourceNeedingPermission('E'), image_);
  EXPECT_FALSE(ReadDrive());
  {
    // The inner block limits the permission's lifetime: its destructor takes the lent descriptor
    // back, so the read after the block is refused again.
    const ScanPermission permission('E', Asker::Terminal);
    ASSERT_FALSE(permission.Refused()) << permission.Message();
    EXPECT_EQ(ReadDrive(), kCardBytes);
    EXPECT_EQ(ReadDrive(), kCardBytes);  // asked once, read as often as the scan opens it
  }
  EXPECT_FALSE(ReadDrive());
  EXPECT_EQ(kernel_->GetLastError(), ERROR_ACCESS_DENIED);
  const std::string calls = bus_->CallLog();
  // The first and the last match fall at the same place when the log names the call once, so two
  // reads cost a single request.
  EXPECT_EQ(calls.find("OpenDevice"), calls.rfind("OpenDevice")) << calls;
}

TEST_F(ScanPermissionOnKernel, ARefusalSaysWhyAndLendsNothing) {
  StartService(", \"refusal\": \"busy\"");
  const ScanPermission permission('E', Asker::Terminal);
  EXPECT_TRUE(permission.Refused());
  EXPECT_EQ(permission.Why(), Refusal::Busy);
  EXPECT_EQ(permission.Message(),
            "cannot read " + image_ + ": the device is busy: another program holds it open for itself");
  EXPECT_FALSE(ReadDrive());
}

TEST_F(ScanPermissionOnKernel, TheServiceCanOpenADriveItKnows) {
  // Drive E is configured from the start, yet the answer is no until the service runs; Q stays no
  // because drives.conf has no such drive.
  EXPECT_FALSE(DiskServiceCanOpen('E'));
  StartService();
  EXPECT_TRUE(DiskServiceCanOpen('E'));
  EXPECT_FALSE(DiskServiceCanOpen('Q'));
}

// With the variable gone the direct open works, so there is no source to ask for and the
// permission succeeds without a call. DiskServiceCanOpen is false even though the service lists
// the image, because its help is not needed.
TEST_F(ScanPermissionOnKernel, ADriveThisUserCanReadAsksNothing) {
  StartService();
  ::unsetenv("SALVIX_TEST_REFUSE_DIRECT_OPEN");
  EXPECT_EQ(kernel_->SourceNeedingPermission('E'), std::nullopt);
  const ScanPermission permission('E', Asker::Terminal);
  EXPECT_FALSE(permission.Refused());
  EXPECT_FALSE(DiskServiceCanOpen('E'));
  EXPECT_EQ(bus_->CallLog().find("OpenDevice"), std::string::npos) << bus_->CallLog();
}

struct TextCase {
  Refusal refusal;
  const char* text;
};

class RefusalWords : public ::testing::TestWithParam<TextCase> {};

// The same detail text is passed for each row, but only Failed shows it; the other kinds have
// fixed wording around the device path.
TEST_P(RefusalWords, SayWhatHappenedAndWhatToDo) {
  EXPECT_EQ(RefusalText(GetParam().refusal, "/dev/sdb", "Error: odd"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusalWords,
    ::testing::Values(
        TextCase{Refusal::Dismissed,
                 "cannot read /dev/sdb: permission was not given (the password dialog was cancelled or the password "
                 "was wrong); try again to be asked once more"},
        TextCase{Refusal::NotAuthorized,
                 "cannot read /dev/sdb: the system's policy does not allow this user to read the device; ask an "
                 "administrator, or become a member of its group (disk)"},
        TextCase{Refusal::CannotAsk,
                 "cannot read /dev/sdb: reading it needs an administrator's password, and there is no terminal to "
                 "ask for it; run salvix-recover from a terminal, or as a member of the device's group (disk)"},
        TextCase{Refusal::Busy, "cannot read /dev/sdb: the device is busy: another program holds it open for itself"},
        TextCase{Refusal::NotRunning,
                 "cannot read /dev/sdb: Permission denied; reading a block device needs read permission: run as "
                 "root or as a member of its group; or install and start udisks2, the disk service that asks for "
                 "that permission"},
        TextCase{Refusal::UnknownDevice,
                 "cannot read /dev/sdb: Permission denied; reading a block device needs read permission: run as "
                 "root or as a member of its group; udisks2, the disk service that asks for that permission, does "
                 "not know the device"},
        TextCase{Refusal::Failed, "cannot read /dev/sdb: the disk service could not open it: Error: odd"}));

}  // namespace
