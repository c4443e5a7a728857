// salvix-recover as a user who may not open the card's device: the disk
// service (a stand-in on a private system bus) opens it, and the files that
// come back are the ones a direct read of the card gives. Where this machine
// lets root attach a loop device, the card is a real block device read by
// the user nobody; elsewhere the test switch refuses every direct open and
// the stand-in hands out the image.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "CardImage.h"
#include "ProgramRun.h"
#include "support/PrivateSystemBus.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using testing_support::PrivateSystemBus;
using testing_support::StandInBlock;

constexpr uid_t kNobody = 65534;

// Maps each file name to its whole content, so two folders compare equal only if names and bytes
// both match. The error code turns a folder that was never created into an empty map instead of an
// exception, which the refusal tests rely on.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path());
  }
  return files;
}

class DiskServiceRecoveryTest : public ::testing::Test {
 protected:
  // One card for the whole suite: deleted sample files, and one kept.
  static void SetUpTestSuite() {
    // The process id keeps test processes running side by side apart. An id can come round again,
    // so a leftover folder of that name is removed first.
    suiteRoot_ = fs::temp_directory_path() / ("salvix-udisks-" + std::to_string(::getpid()));
    fs::remove_all(suiteRoot_);
    fs::create_directories(suiteRoot_);
    const std::vector<fs::path> samples = MakeSampleFiles(suiteRoot_ / "samples");
    card_ = suiteRoot_ / "card.img";
    FormatCard(card_);
    CopyOntoCard(card_, samples);
    // Keeps the first sample and deletes the rest: of samples a, b and c, b and c go. The range
    // needs at least one sample, since begin() + 1 on an empty list is undefined.
    DeleteFromCard(card_, {samples.begin() + 1, samples.end()});
    fs::permissions(card_, fs::perms::owner_read | fs::perms::owner_write);  // not for other users
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(suiteRoot_, ignored);
  }

  void SetUp() override {
    if (const std::string missing = testing_support::PrivateSystemBusMissing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    root_ = suiteRoot_ / TestFolderName();
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "bus");
    WriteTestCatalogue(root_ / "formats.ini");
    // A copy of the program every user can reach, whatever the folders above the build.
    program_ = CopyOfRecoverProgram(root_);
    ChooseTheDevice();
    // The programs may run as nobody: they must reach the bus, the catalogue and write their results.
    for (const fs::path& folder : {suiteRoot_, root_, root_ / "config", root_ / "home", root_ / "bus"}) {
      fs::permissions(folder, fs::perms::all);
    }
    bus_ = std::make_unique<PrivateSystemBus>(root_ / "bus");
  }
  void TearDown() override {
    bus_.reset();
    if (!loop_.empty()) Shell("losetup -d " + loop_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A read-only loop device of the card where root may make one; else the
  // image itself, with direct opens refused by the test switch.
  void ChooseTheDevice() {
    if (::geteuid() == 0) {
      FILE* attach = ::popen(("losetup -r -f --show " + Quoted(card_.string()) + " 2>/dev/null").c_str(), "r");
      char line[256] = {};
      // losetup prints the new device's path and a newline; strcspn finds the newline, so
      // "/dev/loop7\n" becomes "/dev/loop7". If attaching fails nothing is printed, fgets gives
      // null and loop_ stays empty, which selects the image below.
      if (attach && std::fgets(line, sizeof line, attach)) loop_ = std::string(line, std::strcspn(line, "\n"));
      if (attach) ::pclose(attach);
    }
    struct stat info{};
    // A printed name is not enough: in a container the device node may be absent. The image is
    // used then, while loop_ stays set so that TearDown still detaches the device.
    if (!loop_.empty() && ::stat(loop_.c_str(), &info) == 0) {
      device_ = loop_;
      // st_rdev is the number of the device the node stands for; st_dev would be that of the file
      // system holding the node. With the image, number_ stays 0.
      number_ = info.st_rdev;
      runAs_ = kNobody;
    } else {
      device_ = card_.string();
      environment_["SALVIX_TEST_REFUSE_DIRECT_OPEN"] = "1";
    }
  }

  // `extra` is pasted in right after the blocks list, so it must bring its own leading comma, as
  // in `, "refusal": "busy"`. Empty means no further settings.
  void StartService(const std::string& extra = "") {
    bus_->StartDiskService("\"blocks\": [" + StandInBlock("card", device_, card_.string(), number_, "CARD") + "]" +
                           extra);
  }

  // salvix-recover as the user who may not open the device.
  ProgramResult RecoverWithoutPermission(std::vector<std::string> arguments) {
    ProgramOptions options;
    options.environment = environment_;
    // Unset when the image is used: no other user is asked for then, and the switch in
    // environment_ does the refusing.
    options.runAs = runAs_;
    return Run(std::move(arguments), options);
  }
  // salvix-recover reading the card directly.
  ProgramResult RecoverDirectly(std::vector<std::string> arguments) { return Run(std::move(arguments), {}); }

  // Puts the program and its catalogue in front of the caller's arguments. HOME and
  // XDG_CONFIG_HOME point into the test's folder, so settings of whoever runs the tests cannot
  // change a result.
  ProgramResult Run(std::vector<std::string> arguments, ProgramOptions options) {
    arguments.insert(arguments.begin(), {program_.string(), "--formats", (root_ / "formats.ini").string()});
    options.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    options.environment["HOME"] = (root_ / "home").string();
    options.timeLimit = std::chrono::seconds(120);
    return RunProgram(arguments, root_ / "run", options);
  }

  // Counts how often the method's name occurs in the log text, moving one character past each hit
  // so that the search advances. A log without it gives 0.
  std::size_t OpenCalls() const {
    const std::string log = bus_->CallLog();
    std::size_t calls = 0;
    for (std::size_t at = log.find("OpenDevice"); at != std::string::npos; at = log.find("OpenDevice", at + 1)) ++calls;
    return calls;
  }

  static inline fs::path suiteRoot_;
  static inline fs::path card_;
  fs::path root_;
  fs::path program_;
  std::unique_ptr<PrivateSystemBus> bus_;
  std::string loop_;
  std::string device_;
  unsigned long long number_ = 0;
  // Empty until ChooseTheDevice finds a usable loop device.
  std::optional<uid_t> runAs_;
  std::map<std::string, std::string> environment_;
};

struct ScanCase {
  const char* name;
  std::vector<std::string> options;
};

class DiskServiceScan : public DiskServiceRecoveryTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(DiskServiceScan, GivesTheFilesADirectReadGives) {
  StartService();
  std::vector<std::string> direct = GetParam().options;
  // The reference run reads card_, the image itself, even when the served run gets a loop device
  // of it.
  direct.insert(direct.end(), {"--all-types", "--out", (root_ / "direct").string(), card_.string()});
  std::vector<std::string> served = GetParam().options;
  served.insert(served.end(), {"--all-types", "--out", (root_ / "served").string(), device_});

  const ProgramResult reference = RecoverDirectly(direct);
  const ProgramResult result = RecoverWithoutPermission(served);

  ASSERT_EQ(reference.exitStatus, 0) << reference.err;
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto expected = FilesIn(root_ / "direct");
  // Two empty folders would also compare equal, so the reference has to hold something.
  EXPECT_FALSE(expected.empty());
  // Compared inside EXPECT_TRUE, so a mismatch does not print whole binary files.
  EXPECT_TRUE(FilesIn(root_ / "served") == expected);
  // The reference run opens the image itself, so the single call belongs to the served run. It
  // also shows that --free-space does not ask for the device a second time.
  EXPECT_EQ(OpenCalls(), 1u) << bus_->CallLog();
}

// The lambda puts the case's name in the test name in place of an index. gtest wants such names
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Modes, DiskServiceScan,
                         ::testing::Values(ScanCase{"WholeDrive", {}}, ScanCase{"FreeSpace", {"--free-space"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Qt and D-Bus come with the disk service's module, which is loaded only
// when a drive needs the service: the dynamic loader's own account of what
// it loaded tells.
TEST_F(DiskServiceRecoveryTest, QtAndDBusAreLoadedOnlyWhenADriveNeedsTheService) {
  StartService();
  ProgramOptions direct;
  direct.environment["LD_DEBUG"] = "libs";
  const ProgramResult plain = Run({"--all-types", "--out", (root_ / "direct").string(), card_.string()}, direct);
  ProgramOptions served;
  served.environment = environment_;
  served.environment["LD_DEBUG"] = "libs";
  served.runAs = runAs_;
  const ProgramResult asked = Run({"--all-types", "--out", (root_ / "served").string(), device_}, served);

  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  ASSERT_EQ(asked.exitStatus, 0) << asked.err;
  for (const ProgramResult* run : {&plain, &asked}) {
    EXPECT_THAT(run->err, HasSubstr("libstdc++")) << "the loader said nothing";
  }
  for (const char* library : {"salvix-disk-service.so", "libQt6DBus", "libQt6Core"}) {
    EXPECT_EQ(plain.err.find(library), std::string::npos) << library << " loaded by a direct read";
    EXPECT_NE(asked.err.find(library), std::string::npos) << library << " not loaded when the service was asked";
  }
  EXPECT_EQ(OpenCalls(), 1u) << bus_->CallLog();
}

// Without its module beside it the program cannot ask the service: it says
// so, as a refusal, and recovers nothing.
TEST_F(DiskServiceRecoveryTest, WithoutItsModuleTheServiceIsNotAsked) {
  StartService();
  fs::remove(root_ / "salvix-disk-service.so");
  const ProgramResult result =
      RecoverWithoutPermission({"--all-types", "--out", (root_ / "out").string(), device_});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_THAT(result.err, HasSubstr("salvix-recover: cannot read " + device_ +
                                    ": the disk service could not open it: its module " +
                                    (root_ / "salvix-disk-service.so").string() + " could not be loaded"))
      << result.err;
  EXPECT_TRUE(FilesIn(root_ / "out").empty());
  EXPECT_EQ(OpenCalls(), 0u) << bus_->CallLog();
}

struct RefusedCase {
  const char* name;
  const char* standIn;  // the stand-in's refusal; nullptr: no service at all
  const char* says;
};

class DiskServiceRefusedScan : public DiskServiceRecoveryTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DiskServiceRefusedScan, SaysWhyAndRecoversNothing) {
  // With nullptr the private bus still runs, but no disk service is started on it.
  if (GetParam().standIn) StartService(std::string(", \"refusal\": \"") + GetParam().standIn + "\"");
  const ProgramResult result =
      RecoverWithoutPermission({"--all-types", "--out", (root_ / "out").string(), device_});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_THAT(result.err, HasSubstr("salvix-recover: cannot read " + device_ + ": " + GetParam().says)) << result.err;
  EXPECT_TRUE(FilesIn(root_ / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DiskServiceRefusedScan,
    ::testing::Values(RefusedCase{"Dismissed", "dismissed", "permission was not given"},
                      RefusedCase{"NotAuthorized", "not-authorized", "the system's policy does not allow this user"},
                      RefusedCase{"Busy", "busy", "the device is busy"},
                      RefusedCase{"NoService", nullptr,
                                  "Permission denied; reading a block device needs read permission: run as root or "
                                  "as a member of its group; or install and start udisks2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A polkit text agent of the test's own on PATH: it notes how it was
// started, says it listens by closing descriptor 3, and waits to be stopped.
fs::path FakeTextAgent(const fs::path& folder) {
  fs::create_directories(folder / "bin");
  const fs::path agent = folder / "bin" / "pkttyagent";
  // The arguments are written before descriptor 3 is closed, so the file is complete once the
  // agent reports that it listens. `exec sleep` replaces the shell and keeps its process id, so
  // stopping that process leaves no child behind. The temporary stream closes at the end of this
  // statement, before anyone can run the script.
  std::ofstream(agent) << "#!/bin/sh\necho \"$@\" > " << Quoted((folder / "agent-arguments").string())
                       << "\nexec 3>&-\nexec sleep 60\n";
  fs::permissions(agent, fs::perms::all);
  fs::permissions(folder / "bin", fs::perms::all);
  // Answers the folder, not the script, because callers put it at the front of PATH.
  return folder / "bin";
}

TEST_F(DiskServiceRecoveryTest, OnATerminalPolkitsTextAgentAsksForTheProcess) {
  StartService(", \"refusal\": \"password\"");
  environment_["PATH"] = FakeTextAgent(root_).string() + ":" + std::getenv("PATH");
  const std::string out = (root_ / "out").string();
  std::vector<std::string> arguments = {program_.string(), "--formats", (root_ / "formats.ini").string(),
                                        "--all-types", "--quiet", "--out", out, device_};
  environment_["XDG_CONFIG_HOME"] = (root_ / "config").string();
  environment_["HOME"] = (root_ / "home").string();

  // salvix-recover with a terminal of its own.
  int terminal = -1;
  // The child gets a new session with the pseudo-terminal as its controlling terminal and standard
  // streams, and the parent gets the other end. Run is bypassed for this, which is why the
  // arguments and folders are set up again above.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, so the test process keeps its own environment.
    for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
    // The group has to change first: once the user is no longer root, setgid would be refused.
    // Status 126 tells this failure from 127, a failed execv.
    if (runAs_ && (::setgid(*runAs_) != 0 || ::setuid(*runAs_) != 0)) ::_exit(126);
    // These pointers borrow the strings in `arguments`, which stay alive and unchanged until
    // execv. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string shown;
  char block[256];
  // Reading before waitpid keeps the child from blocking on a full terminal buffer. On Linux the
  // read fails with EIO once the last holder of the other end is gone, which ends the loop just as
  // 0 would.
  for (ssize_t got; (got = ::read(terminal, block, sizeof block)) > 0;) shown.append(block, got);
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);

  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_FALSE(FilesIn(out).empty());
  // execv keeps the process id, so the forked child's id is the one the agent must be told to
  // serve. The newline comes from the script's echo.
  EXPECT_EQ(ReadWholeFile(root_ / "agent-arguments"),
            "--process " + std::to_string(child) + " --fallback --notify-fd 3\n");
  EXPECT_EQ(bus_->CallLog().find("auth.no_user_interaction"), std::string::npos) << "polkit may ask";
}

TEST_F(DiskServiceRecoveryTest, WithoutATerminalNoPasswordIsAskedAndTheCommandSaysSo) {
  StartService(", \"refusal\": \"password\"");
  // The agent can be found here too, so its absence below comes from a decision and not from a
  // failed lookup.
  environment_["PATH"] = FakeTextAgent(root_).string() + ":" + std::getenv("PATH");
  const ProgramResult result = RecoverWithoutPermission({"--all-types", "--out", (root_ / "out").string(), device_});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_THAT(result.err, HasSubstr("salvix-recover: cannot read " + device_ +
                                    ": reading it needs an administrator's password, and there is no terminal "
                                    "to ask for it"))
      << result.err;
  // The script's first act is to write this file, so a missing file means it was not started.
  EXPECT_FALSE(fs::exists(root_ / "agent-arguments")) << "no agent without a terminal";
  EXPECT_TRUE(FilesIn(root_ / "out").empty());
}

TEST_F(DiskServiceRecoveryTest, TheDriveListSaysTheDeviceIsReadyAndWillAsk) {
  // An image is not a block device the system would list, so it is entered as drive K: in the
  // program's settings. A loop device needs no entry.
  if (loop_.empty()) fs::create_directories(root_ / "config" / "Vandorel" / "File Salvix Pro");
  if (loop_.empty()) {
    std::ofstream(root_ / "config" / "Vandorel" / "File Salvix Pro" / "drives.conf") << "K: " << device_ << "\n";
  }
  // Gives the first line that names the device, or an empty string, on which the HasSubstr checks
  // fail.
  const auto row = [&](const ProgramResult& listing) {
    for (const std::string& line : listing.OutLines()) {
      if (line.find(device_) != std::string::npos) return line;
    }
    return std::string();
  };
  // Has to run before StartService, since both listings use the same bus.
  const ProgramResult withoutService = RecoverWithoutPermission({"--list-drives"});
  StartService();
  const ProgramResult withService = RecoverWithoutPermission({"--list-drives"});

  EXPECT_THAT(row(withoutService), HasSubstr("No access")) << withoutService.out;
  EXPECT_THAT(row(withService), HasSubstr("Ready")) << withService.out;
  EXPECT_THAT(row(withService), HasSubstr(device_ + " (will ask for permission when the scan starts)"))
      << withService.out;
  EXPECT_EQ(OpenCalls(), 0u) << "listing drives asks for no permission";
}

}  // namespace
}  // namespace e2e
