// The scan on the Progress page: Start, Stop, the counters and the log, the
// questions the scan asks, and a whole card image recovered by clicks with
// the same files salvix-recover writes.
#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "ReadGate.h"
#include "WizardFixture.h"
#include "app/ModalAnswer.h"
#include "app/shell/RecordingDesktop.h"
#include "app/wizard/FindFileAnimation.h"
#include "app/wizard/ScanThread.h"
#include "platform/linux/LinuxKernel.h"
#include "recovery/ReportReading.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kZip = {0x50, 0x4B, 0x03, 0x04};

QStringList LogLines(QPlainTextEdit* memo) { return memo->toPlainText().split('\n', Qt::SkipEmptyParts); }

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WizardScan : public WizardTest {
 protected:
  // The settings first, so that a test's own settings are not read over.
  void SetUp() override {
    WizardTest::SetUp();
    StartModules();
  }
  // Drive C: of `sectors` sectors, each filled with its own number, with a
  // ZIP signature at each of `starts`.
  void AddDrive(std::uint32_t sectors, const std::vector<std::uint32_t>& starts) {
    std::vector<std::uint8_t> bytes(std::size_t{sectors} * 512);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / 512 + 1);
    for (const std::uint32_t start : starts) std::copy(kZip.begin(), kZip.end(), bytes.begin() + start * 512);
    simulated_.AddDrive('C', bytes);
  }
  void ToProgress() {
    Window();
    Click("ButtonNext");
    Click("ButtonNext");
    ASSERT_EQ(Window().CurrentPage(), app::PageProgress);
  }
  QPlainTextEdit* Memo() { return Find<QPlainTextEdit>("ProgressMemoLog"); }
  std::string Started(char letter) { return std::string("Recovery started. Current disk ") + letter + ":\\"; }
};

TEST_F(WizardScan, StartRecoversEveryFileAndShowsTheEndOnThePage) {
  AddDrive(40, {0, 10, 11, 30});
  RecoverySectorsToRead = 8;
  ToProgress();
  Click("ProgressButtonStart");

  EXPECT_EQ(FolderNames(OutFolder()),
            (std::vector<std::string>{"archive1.zip", "archive2.zip", "archive3.zip", "archive4.zip"}));
  EXPECT_EQ(fs::file_size(fs::path(OutFolder()) / "archive2.zip"), 512u);
  EXPECT_EQ(fs::file_size(fs::path(OutFolder()) / "archive4.zip"), 10u * 512);
  EXPECT_EQ(LogLines(Memo()),
            (QStringList{QString::fromStdString(Started('C')), "Recovering file: archive1.zip...",
                         "Recovering file: archive2.zip...", "Recovering file: archive3.zip...",
                         "Recovering file: archive4.zip...", "Recovery finished."}));
  EXPECT_EQ(LabelText("ProgressLabelTotalSectors"), "40");
  EXPECT_EQ(LabelText("ProgressLabelFilesFound"), "4");
  EXPECT_EQ(LabelText("ProgressLabelReadErrors"), "0");
  EXPECT_EQ(LabelText("ProgressLabelCurSector"), "0");
  EXPECT_EQ(LabelText("LabelStatus"), "Idle");
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->value(), 0);
  EXPECT_FALSE(Find<app::TFindFileAnimation>("ProgressAnimate")->isVisible());
  EXPECT_TRUE(Button("ProgressButtonStart")->isEnabled());
  EXPECT_FALSE(Button("ProgressButtonStop")->isEnabled());
  EXPECT_EQ(WizardButtons(), "BNC");
  EXPECT_TRUE(Window().State().ScanDone);
  Grab("progress-after-scan");

  Click("ButtonNext");
  EXPECT_EQ(LabelText("FinishLabel2"), "4");
  Grab("finish-after-scan");
}

TEST_F(WizardScan, WhileBusyThePageShowsTheScanBackNextAndCloseDoNothingAboutWorks) {
  AddDrive(40, {0});
  ToProgress();
  std::string buttons;
  bool startEnabled = true, stopEnabled = false, animating = false;
  QString status;
  int pageAfterClicks = -1;
  bool visibleAfterEscape = false;
  bool helpEnabled = false, aboutShownWhileBusy = false;
  ReadGate gate;
  gate.Install(simulated_.Drive('C'), 0);  // the scan's first read waits while the test looks
  gate.WhenHeld([&] {
    buttons = WizardButtons();
    startEnabled = Button("ProgressButtonStart")->isEnabled();
    stopEnabled = Button("ProgressButtonStop")->isEnabled();
    status = LabelText("LabelStatus");
    auto* animation = Find<app::TFindFileAnimation>("ProgressAnimate");
    animating = animation->isVisible() && animation->Active();
    Window().ButtonNextClick();
    Window().ButtonBackClick();
    pageAfterClicks = Window().CurrentPage();
    QTest::keyClick(&Window(), Qt::Key_Escape);
    visibleAfterEscape = Window().isVisible();
    Grab("progress-busy");
    // About stays usable while the scan runs.
    helpEnabled = Button("ButtonHelp")->isEnabled();
    testing_app::AnswerNextModal([&](QWidget* about) {
      aboutShownWhileBusy = Window().State().Busy;
      about->close();
    });
    Click("ButtonAbout");
  });
  Click("ProgressButtonStart");

  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(buttons, "---");
  EXPECT_FALSE(startEnabled);
  EXPECT_TRUE(stopEnabled);
  EXPECT_EQ(status, "Busy");
  EXPECT_TRUE(animating);
  EXPECT_EQ(pageAfterClicks, app::PageProgress);
  EXPECT_TRUE(visibleAfterEscape);
  EXPECT_TRUE(helpEnabled);
  EXPECT_TRUE(aboutShownWhileBusy);
  EXPECT_EQ(LogLines(Memo()).last(), "Recovery finished.");
}

// The window's thread handles its events while the scan reads: a timer there
// fires while the drive holds the scan's read, and only the timer lets it go.
TEST_F(WizardScan, TheWindowStaysResponsiveWhileTheDriveIsSlow) {
  AddDrive(40, {0, 20});
  ToProgress();
  ReadGate gate;
  gate.Install(simulated_.Drive('C'), 0);
  int ticksWhileHeld = 0;
  QTimer ticks;
  ticks.setInterval(1);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    if (!gate.Held() || ticksWhileHeld == 3) return;
    EXPECT_TRUE(Window().State().Busy);
    if (++ticksWhileHeld == 3) gate.Open();
  });
  ticks.start();
  Click("ProgressButtonStart");
  ticks.stop();

  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(ticksWhileHeld, 3);
  EXPECT_EQ(LogLines(Memo()).last(), "Recovery finished.");
  EXPECT_EQ(FolderNames(OutFolder()), (std::vector<std::string>{"archive1.zip", "archive2.zip"}));
}

// Stop while the scan thread waits for the chunk of sectors 200 to 299 (the
// read-ahead of that chunk fails once, so the scan reads it itself, and that
// read is held): the scan processes the whole chunk and ends with today's lines.
TEST_F(WizardScan, StopEndsTheScanAfterTheChunkItLandsIn) {
  AddDrive(4096, {0, 64, 128, 192, 256, 320});
  RecoverySectorsToRead = 100;
  simulated_.FailRead('C', 200, 1);
  ToProgress();
  ReadGate gate;
  gate.Install(simulated_.Drive('C'), 200, 2);
  gate.WhenHeld([&] { Click("ProgressButtonStop"); });
  Click("ProgressButtonStart");

  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(LogLines(Memo()),
            (QStringList{QString::fromStdString(Started('C')), "Recovering file: archive1.zip...",
                         "Recovering file: archive2.zip...", "Recovering file: archive3.zip...",
                         "Recovering file: archive4.zip...", "Recovering file: archive5.zip...",
                         "Recovery cancelled."}));
  EXPECT_EQ(Window().State().FilesFound, 5);
  EXPECT_EQ(fs::file_size(fs::path(OutFolder()) / "archive5.zip"), 44u * 512);
  EXPECT_FALSE(Window().State().Busy);
  EXPECT_TRUE(Window().State().CancelRequested);
  EXPECT_EQ(LabelText("LabelStatus"), "Idle");
  EXPECT_EQ(LabelText("ProgressLabelCurSector"), "0");
  EXPECT_TRUE(Button("ProgressButtonStart")->isEnabled());
  EXPECT_FALSE(Button("ProgressButtonStop")->isEnabled());
  EXPECT_EQ(WizardButtons(), "BNC");
}

// Closed while the scan waits for a chunk: the window stays until the scan
// has ended, then closes; the file open at the close holds its whole chunk.
TEST_F(WizardScan, ClosingTheWindowMidScanClosesItOnceTheScanHasEndedWithEveryFile) {
  AddDrive(4096, {0, 150});
  RecoverySectorsToRead = 100;
  simulated_.FailRead('C', 200, 1);
  ToProgress();
  ReadGate gate;
  gate.Install(simulated_.Drive('C'), 200, 2);
  bool visibleRightAfterClose = false;
  gate.WhenHeld([&] {
    Window().close();
    visibleRightAfterClose = Window().isVisible();
  });
  Click("ProgressButtonStart");

  EXPECT_FALSE(gate.TimedOut());
  EXPECT_TRUE(visibleRightAfterClose);
  EXPECT_FALSE(Window().isVisible());
  EXPECT_FALSE(Window().State().Busy);
  EXPECT_FALSE(Window().findChild<app::TScanThread*>("ScanThread")->Running());
  EXPECT_EQ(LogLines(Memo()).last(), "Recovery cancelled.");
  EXPECT_EQ(FolderNames(OutFolder()), (std::vector<std::string>{"archive1.zip", "archive2.zip"}));
  EXPECT_EQ(fs::file_size(fs::path(OutFolder()) / "archive1.zip"), 150u * 512);
  EXPECT_EQ(fs::file_size(fs::path(OutFolder()) / "archive2.zip"), 150u * 512);
}

// The page is redrawn from snapshots at most about every 50 ms, not once per
// sector, and none of the scan's lines is lost or reordered.
TEST_F(WizardScan, SnapshotsReachThePageThrottled) {
  constexpr std::uint32_t kSectors = 40000;
  std::vector<std::uint32_t> starts;
  for (std::uint32_t start = 0; start < kSectors; start += 1000) starts.push_back(start);
  AddDrive(kSectors, starts);
  ToProgress();
  QElapsedTimer clock;
  clock.start();
  Click("ProgressButtonStart");
  const qint64 elapsed = clock.elapsed();

  const int snapshots = Window().findChild<app::TScanThread*>("ScanThread")->SnapshotCount();
  EXPECT_GE(snapshots, 1);
  EXPECT_LE(snapshots, 3 + elapsed / 50) << elapsed << " ms";
  QStringList expected{QString::fromStdString(Started('C'))};
  for (std::size_t n = 1; n <= starts.size(); ++n) expected << QString("Recovering file: archive%1.zip...").arg(n);
  expected << "Recovery finished.";
  EXPECT_EQ(LogLines(Memo()), expected);
  EXPECT_EQ(LabelText("ProgressLabelFilesFound"), QString::number(starts.size()));
}

TEST_F(WizardScan, ClosingTheWindowDuringAScanEndsTheScanFirst) {
  AddDrive(4096, {0});
  RecoverySectorsToRead = 100;
  // The scan is held in a read halfway, so it is surely running when the
  // window closes, however fast the machine.
  ReadGate gate;
  gate.Install(simulated_.Drive('C'), 2000);
  ToProgress();
  bool visibleRightAfterClose = false;
  gate.WhenHeld([&] {
    Window().close();
    visibleRightAfterClose = Window().isVisible();
  });
  Click("ProgressButtonStart");

  EXPECT_FALSE(gate.TimedOut());
  EXPECT_TRUE(visibleRightAfterClose);
  EXPECT_EQ(LogLines(Memo()).last(), "Recovery cancelled.");
  EXPECT_FALSE(Window().State().Busy);
  EXPECT_FALSE(Window().isVisible());
}

// Start on a drive without sectors reads nothing and changes nothing, and
// says so.
TEST_F(WizardScan, DriveWithNoSectorsSaysSoAndChangesNothing) {
  platform::SimulatedDrive& cdrom = simulated_.AddDrive('D', {});
  cdrom.driveType = platform::DRIVE_CDROM;
  ToProgress();
  QString caption, text;
  testing_app::AnswerNextMessageBox("OK", &caption, &text);
  Click("ProgressButtonStart");
  EXPECT_EQ(caption, "Warning");
  EXPECT_EQ(text, "Drive D:\\ has no sectors: there is nothing on it to read. Choose another drive on the Start "
                  "page, or insert a medium and click Rescan.");
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
  EXPECT_FALSE(Window().State().ScanDone);
  EXPECT_EQ(WizardButtons(), "B-C");
  EXPECT_EQ(LabelText("LabelStatus"), "Idle");
  EXPECT_EQ(LabelText("ProgressLabelCurSector"), "1");
}

// With no file type ticked Start warns, names where formats are ticked, and
// reads nothing.
TEST_F(WizardScan, NoFileTypeTickedWarnsAndDoesNotStart) {
  AddDrive(16, {0});
  for (int i = 0; i < DataStorage->Formats.Count(); ++i) DataStorage->Formats[i]->Search = false;
  ToProgress();
  QString caption, text;
  testing_app::AnswerNextMessageBox("OK", &caption, &text);
  Click("ProgressButtonStart");
  EXPECT_EQ(caption, "Warning");
  EXPECT_EQ(text, "No file type is ticked, so a scan would find nothing. Go Back to the file types page and tick "
                  "the formats to search, then click Start again.");
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
  EXPECT_EQ(LabelText("ProgressLabelTotalSectors"), "0");
  EXPECT_FALSE(Window().State().ScanDone);
  EXPECT_FALSE(fs::exists(OutFolder()));
  EXPECT_EQ(WizardButtons(), "B-C");
}

// One ticked format is enough.
TEST_F(WizardScan, OneTickedFileTypeIsEnoughToStart) {
  AddDrive(16, {0});
  for (int i = 1; i < DataStorage->Formats.Count(); ++i) DataStorage->Formats[i]->Search = false;
  DataStorage->Formats[0]->Search = true;
  ToProgress();
  Click("ProgressButtonStart");
  EXPECT_TRUE(Window().State().ScanDone);
  EXPECT_EQ(LabelText("ProgressLabelTotalSectors"), "16");
}

TEST_F(WizardScan, SameDriveWarningRefusesTheScanAndStillEnablesNext) {
  AddDrive(16, {0});
  simulated_.Drive('C').paths = {OutFolder()};
  ToProgress();
  QString caption, text;
  testing_app::AnswerNextMessageBox("OK", &caption, &text);
  Click("ProgressButtonStart");

  EXPECT_EQ(text,
            "Destination folder is on the same drive as source.\n\n"
            "Click \"Back\" and then \"Advanced Parameters\" to change destination location of recovered files.");
  EXPECT_EQ(caption, "Warning");
  EXPECT_EQ(LogLines(Memo()), (QStringList{QString::fromStdString(Started('C')), "Recovery cancelled."}));
  EXPECT_FALSE(fs::exists(OutFolder()));
  EXPECT_EQ(WizardButtons(), "BNC");
}

TEST_F(WizardScan, ReadErrorsAreCountedOnThePage) {
  AddDrive(16, {0});
  RecoverySectorsToRead = 8;
  RecoveryRetryCount = 0;
  simulated_.FailRead('C', 5, platform::SimulatedKernel::kAlways);
  ToProgress();
  Click("ProgressButtonStart");
  // Chunks starting at sectors 0 to 5 each fail once.
  EXPECT_EQ(LabelText("ProgressLabelReadErrors"), "6");
}

TEST_F(WizardScan, LogKeepsTheLinesOfEveryScanInOrder) {
  AddDrive(8, {0, 4});
  ToProgress();
  Click("ProgressButtonStart");
  fs::remove_all(OutFolder());
  Click("ProgressButtonStart");
  const QString started = QString::fromStdString(Started('C'));
  EXPECT_EQ(LogLines(Memo()),
            (QStringList{started, "Recovering file: archive1.zip...", "Recovering file: archive2.zip...",
                         "Recovery finished.", started, "Recovering file: archive1.zip...",
                         "Recovering file: archive2.zip...", "Recovery finished."}));
}

// The overwrite question comes only when every name up to the offset limit
// is taken: the names are made once and three scans answer it in turn.
TEST_F(WizardScan, OverwriteQuestionNoAndEscapeDeclineCloseBoxAndYesOverwrite) {
  AddDrive(8, {0, 4});
  fs::create_directories(OutFolder());
  for (int n = 1; n <= recovery::MaxNameOffset + 1; ++n) {
    const std::string name = (fs::path(OutFolder()) / ("archive" + std::to_string(n) + ".zip")).string();
    ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644));
  }
  const std::string taken = (fs::path(OutFolder()) / "archive100001.zip").string();
  ToProgress();

  QString caption, text;
  testing_app::AnswerNextMessageBox("No", &caption, &text);
  Click("ProgressButtonStart");
  EXPECT_EQ(text.toStdString(), "File " + taken + " already exists. Are you shure you want to overwrite it?");
  EXPECT_EQ(caption, "Confirm");
  EXPECT_EQ(fs::file_size(taken), 0u);
  // The second start: FilesFound 2 plus the name offset, which ran to 100001.
  EXPECT_EQ(fs::file_size(fs::path(OutFolder()) / "archive100003.zip"), 4u * 512);
  EXPECT_EQ(Window().State().FilesFound, 2);
  EXPECT_TRUE(LogLines(Memo()).contains("Recovering file: archive100001.zip..."));

  // Past the limit every taken name asks: free the second file's name again.
  const fs::path second = fs::path(OutFolder()) / "archive100003.zip";
  fs::remove(second);
  testing_app::AnswerNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  Click("ProgressButtonStart");
  EXPECT_EQ(fs::file_size(taken), 0u);
  EXPECT_TRUE(fs::exists(second));

  // Closed with its close box: not a No, so the file is overwritten.
  fs::remove(second);
  testing_app::AnswerNextModal([](QWidget* box) { box->close(); });
  Click("ProgressButtonStart");
  EXPECT_EQ(fs::file_size(taken), 4u * 512);

  std::ofstream(taken, std::ios::trunc).close();
  fs::remove(second);
  testing_app::AnswerNextMessageBox("Yes");
  Click("ProgressButtonStart");
  EXPECT_EQ(fs::file_size(taken), 4u * 512);
}

// A real FAT32 card whose files were deleted, mapped to E: on Linux.
class WizardCardImage : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    fs::create_directories(scratch_ / "config");
    card_ = scratch_ / "card.img";
    const std::vector<fs::path> samples = e2e::MakeSampleFiles(scratch_ / "samples");
    e2e::FormatCard(card_);
    e2e::CopyOntoCard(card_, samples);
    e2e::DeleteFromCard(card_, samples);
    StartModulesOverImage(card_);
  }

  fs::path card_;
};

// With the report on, a scan through the window writes one that names the
// wizard as its command line; Explore still opens the folder.
TEST_F(WizardCardImage, WithTheReportOnAScanWritesOneThatSaysWizard) {
  RecoveryWriteReport = true;
  testing_app::RecordingDesktop desktop;
  Window();
  Click("ButtonNext");
  Click("ButtonNext");
  Click("ProgressButtonStart");
  QPlainTextEdit* memo = Find<QPlainTextEdit>("ProgressMemoLog");
  ASSERT_TRUE(QTest::qWaitFor([&] { return LogLines(memo).contains("Recovery finished."); }, 120000))
      << memo->toPlainText().toStdString();

  const fs::path out(OutFolder());
  const reporttest::XmlReport report = reporttest::ReadXmlReport((out / "report.xml").string());
  EXPECT_THAT(reporttest::ReportProblems(report, out, card_), ::testing::IsEmpty());
  EXPECT_FALSE(report.files.empty());
  EXPECT_EQ(report.program, "SalvixPro");
  EXPECT_EQ(report.commandLine, "wizard");
  EXPECT_EQ(report.outcome, "finished");
  EXPECT_EQ(report.imageFilename, card_.string());
  EXPECT_THAT(reporttest::CsvDisagreements(report, reporttest::ParseCsv(e2e::ReadWholeFile(out / "report.csv"))),
              ::testing::IsEmpty());

  Click("ButtonNext");
  Click("FinishButtonExplore");
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0].target, QUrl::fromLocalFile(QString::fromStdString(OutFolder())).toString());
}

struct CardRun {
  const char* name;
  bool freeSpaceOnly;
  const char* terminalOption;
};

class WizardCardScan : public WizardCardImage, public ::testing::WithParamInterface<CardRun> {};

TEST_P(WizardCardScan, ClicksRecoverTheSameFilesAsSalvixRecover) {
  RecoveryFreeSpaceOnly = GetParam().freeSpaceOnly;
  Window();
  Click("ButtonNext");
  Click("ButtonNext");
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "E:\\ (Ready)");
  Click("ProgressButtonStart");
  const QStringList log = LogLines(Find<QPlainTextEdit>("ProgressMemoLog"));
  // A free-space run ends with each front end's own way to scan the whole drive.
  const qsizetype shared = log.size() - (GetParam().freeSpaceOnly ? 1 : 0);
  ASSERT_GE(shared, 1);
  EXPECT_EQ(log[shared - 1], "Recovery finished.");

  const fs::path terminalOut = scratch_ / "terminal";
  const e2e::ProgramResult result = e2e::RunProgram(
      {std::string(SALVIX_BIN_DIR) + "/salvix-recover", "--formats", (scratch_ / "formats.ini").string(), "--out",
       terminalOut.string(), "--no-overwrite", GetParam().terminalOption, card_.string()},
      scratch_ / "run", {{{"XDG_CONFIG_HOME", (scratch_ / "config").string()}}, {}, {}, {}});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // The same log, line by line ("Recovery started." names the letter each reads through).
  QStringList terminalLog = QString::fromStdString(result.out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(log.size(), terminalLog.size()) << result.out;
  for (qsizetype i = 0; i < shared; ++i) {
    if (!log[i].startsWith("Recovery started.")) {
      EXPECT_EQ(log[i], terminalLog[i]);
    }
  }
  for (qsizetype i = shared; i < log.size(); ++i) {
    EXPECT_TRUE(log[i].startsWith("If files are missing, scan the whole drive: ")) << log[i].toStdString();
    EXPECT_TRUE(terminalLog[i].startsWith("If files are missing, scan the whole drive: "))
        << terminalLog[i].toStdString();
  }

  const std::vector<std::string> names = FolderNames(OutFolder());
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names, FolderNames(terminalOut));
  for (const std::string& name : names) {
    EXPECT_EQ(e2e::ReadWholeFile(fs::path(OutFolder()) / name), e2e::ReadWholeFile(terminalOut / name)) << name;
  }
  Click("ButtonNext");
  EXPECT_EQ(LabelText("FinishLabel2").toStdString(), std::to_string(names.size()));
}

INSTANTIATE_TEST_SUITE_P(Reads, WizardCardScan,
                         ::testing::Values(CardRun{"WholeDrive", false, "--whole-drive"},
                                           CardRun{"FreeSpaceOnly", true, "--free-space"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wizard_test
