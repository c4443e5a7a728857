// The wizard for a person who may not open the card's device: the drive
// list shows it Ready and says permission will be asked for; Start asks the
// disk service (a stand-in on a private system bus) once and scans through
// the descriptor it hands over; each refusal is told in a message box and
// recovers nothing. Direct opens are refused by the test switch, so the
// image stands for a device of another user.
#include <unistd.h>

#include <gmock/gmock.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>

#include "WizardFixture.h"
#include "app/ModalAnswer.h"
#include "e2e/ProgramRun.h"
#include "platform/linux/LinuxKernel.h"
#include "support/PrivateSystemBus.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;
using testing_support::PrivateSystemBus;
using testing_support::StandInBlock;

QStringList LogLines(QPlainTextEdit* memo) { return memo->toPlainText().split('\n', Qt::SkipEmptyParts); }

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    files[entry.path().filename().string()] = e2e::ReadWholeFile(entry.path());
  }
  return files;
}

// Descriptors of this process open on `file`.
int OpenDescriptorsOf(const fs::path& file) {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
    if (fs::read_symlink(entry.path(), ignored) == file) ++count;
  }
  return count;
}

class WizardDiskService : public WizardTest {
 protected:
  // A FAT32 card with deleted files on E:, which this user "may not open".
  static void SetUpTestSuite() {
    suiteRoot_ = fs::temp_directory_path() / ("salvix-wizard-udisks-" + std::to_string(::getpid()));
    fs::create_directories(suiteRoot_);
    card_ = suiteRoot_ / "card.img";
    const std::vector<fs::path> samples = e2e::MakeSampleFiles(suiteRoot_ / "samples");
    e2e::FormatCard(card_);
    e2e::CopyOntoCard(card_, samples);
    e2e::DeleteFromCard(card_, samples);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(suiteRoot_, ignored);
  }

  void SetUp() override {
    WizardTest::SetUp();
    if (const std::string missing = testing_support::PrivateSystemBusMissing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    fs::create_directories(scratch_ / "bus");
    StartModulesOverImage(card_);
    bus_ = std::make_unique<PrivateSystemBus>(scratch_ / "bus");
  }
  void TearDown() override {
    WizardTest::TearDown();
    bus_.reset();
  }

  void StartService(const std::string& refusal = "") {
    bus_->StartDiskService("\"blocks\": [" + StandInBlock("card", card_.string(), card_.string()) +
                           "], \"refusal\": \"" + refusal + "\"");
  }
  void ToProgress() {
    Window();
    Click("ButtonNext");
    Click("ButtonNext");
    ASSERT_EQ(Window().CurrentPage(), app::PageProgress);
  }
  std::size_t Count(const std::string& what) const {
    const std::string log = bus_->CallLog();
    std::size_t calls = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++calls;
    return calls;
  }
  // What salvix-recover recovers reading the card directly.
  std::map<std::string, std::string> RecoveredDirectly() {
    const fs::path out = scratch_ / "terminal";
    const e2e::ProgramResult result = e2e::RunProgram(
        {std::string(SALVIX_BIN_DIR) + "/salvix-recover", "--formats", (scratch_ / "formats.ini").string(), "--out",
         out.string(), card_.string()},
        scratch_ / "run",
        {{{"XDG_CONFIG_HOME", (scratch_ / "config").string()},
          {"SALVIX_TEST_REFUSE_DIRECT_OPEN", "0"},  // a direct read, with no disk service to fall back on
          {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (scratch_ / "no-bus").string()}},
         {},
         {},
         {}});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return FilesIn(out);
  }

  testing_support::ScopedEnv refuse_{"SALVIX_TEST_REFUSE_DIRECT_OPEN", "1"};
  static inline fs::path suiteRoot_;
  static inline fs::path card_;
  std::unique_ptr<PrivateSystemBus> bus_;
};

TEST_F(WizardDiskService, TheDriveListShowsTheCardReadyAndSaysPermissionWillBeAsked) {
  StartService();
  Window();
  ASSERT_EQ(DriveList()->topLevelItemCount(), 1);
  EXPECT_EQ(DriveList()->topLevelItem(0)->text(4), "Ready");
  EXPECT_EQ(DriveList()->topLevelItem(0)->toolTip(0).toStdString(),
            "Disk image " + card_.string() + "\nWill ask for permission when the scan starts.");
  Click("StartButtonRescan");
  EXPECT_EQ(Count("OpenDevice"), 0u) << "listing and Rescan ask for no permission";
}

TEST_F(WizardDiskService, WithoutTheServiceTheCardIsNotReadyAndSaysWhatToInstall) {
  Window();
  EXPECT_EQ(DriveList()->topLevelItem(0)->text(4), "Not ready");
  EXPECT_THAT(DriveList()->topLevelItem(0)->toolTip(0).toStdString(),
              ::testing::HasSubstr("reading a block device needs read permission"));
}

TEST_F(WizardDiskService, NextNextStartRecoversTheFilesADirectReadRecovers) {
  StartService("password");  // opens only where polkit may ask (the desktop's agent)
  ToProgress();
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "E:\\ (Ready)");
  EXPECT_EQ(Count("OpenDevice"), 0u) << "no permission is asked for before Start";
  Click("ProgressButtonStart");
  EXPECT_EQ(LogLines(Find<QPlainTextEdit>("ProgressMemoLog")).last(), "Recovery finished.");
  EXPECT_EQ(Count("OpenDevice"), 1u) << bus_->CallLog();
  EXPECT_EQ(Count("auth.no_user_interaction"), 0u) << bus_->CallLog();
  EXPECT_EQ(OpenDescriptorsOf(card_), 0) << "the descriptor is closed when the scan ends";

  const auto expected = RecoveredDirectly();
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(FilesIn(OutFolder()) == expected);
}

// While polkit asks, the window goes on drawing and answering: events are
// handled before the disk service answers, and the scan starts after it.
TEST_F(WizardDiskService, TheWindowKeepsHandlingEventsWhilePermissionIsAsked) {
  const fs::path answered = scratch_ / "password-given";
  bus_->StartDiskService("\"blocks\": [" + StandInBlock("card", card_.string(), card_.string()) + "], \"hold\": \"" +
                         answered.string() + "\"");
  ToProgress();
  // A timer that keeps firing while Start waits: it sees the service asked
  // (the stand-in logs the call once it has read it, a moment after it was
  // sent) and no scan begun, then gives the password.
  bool handledWhileAsking = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Count("OpenDevice") == 0) return;
    handledWhileAsking = Find<QPlainTextEdit>("ProgressMemoLog")->toPlainText().isEmpty();
    poll.stop();
    std::ofstream(answered) << "given\n";
  });
  poll.start();
  Click("ProgressButtonStart");
  EXPECT_TRUE(handledWhileAsking);
  EXPECT_EQ(e2e::ReadWholeFile(answered.string() + ".answer"), "given") << "the service waited for the window";
  EXPECT_EQ(LogLines(Find<QPlainTextEdit>("ProgressMemoLog")).last(), "Recovery finished.");
}

struct RefusalCase {
  const char* name;
  const char* standIn;  // the stand-in's refusal; nullptr: no service at all
  const char* says;
  bool startAsksAgain;  // the service is there to ask again
};

class WizardDiskServiceRefusal : public WizardDiskService, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WizardDiskServiceRefusal, IsToldInAMessageBoxAndRecoversNothing) {
  StartService(GetParam().standIn ? GetParam().standIn : "");
  ToProgress();
  if (!GetParam().standIn) bus_->StopDiskService();  // gone between the list and Start
  QString text;
  testing_app::AnswerNextMessageBox("OK", nullptr, &text);
  Click("ProgressButtonStart");
  EXPECT_TRUE(text.startsWith(QString::fromStdString("Cannot read " + card_.string() + ": ") + GetParam().says))
      << text.toStdString();
  EXPECT_TRUE(FilesIn(OutFolder()).empty());
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "E:\\ (Not ready)");
  EXPECT_EQ(Button("ProgressButtonStart")->isEnabled(), GetParam().startAsksAgain);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WizardDiskServiceRefusal,
    ::testing::Values(RefusalCase{"Dismissed", "dismissed", "permission was not given", true},
                      RefusalCase{"NotAuthorized", "not-authorized", "the system's policy does not allow this user", true},
                      RefusalCase{"Busy", "busy", "the device is busy", true},
                      RefusalCase{"NoService", nullptr, "Permission denied; reading a block device needs read "
                                                        "permission: run as root or as a member of its group; or "
                                                        "install and start udisks2", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardDiskService, AfterACancelledPasswordStartAsksAgainAndScans) {
  StartService("dismissed");
  ToProgress();
  testing_app::AnswerNextMessageBox("OK");
  Click("ProgressButtonStart");
  StartService();
  Click("ProgressButtonStart");
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "E:\\ (Ready)");
  EXPECT_EQ(Count("OpenDevice"), 1u);
  EXPECT_FALSE(FilesIn(OutFolder()).empty());
}

}  // namespace
}  // namespace wizard_test
