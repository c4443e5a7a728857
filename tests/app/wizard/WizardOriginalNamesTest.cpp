// With "Name recovered files after the deleted files they were" ticked in
// Advanced Parameters, a scan through the window (Next, Next, Start) of a
// FAT32 card whose files in folders were deleted brings them back under
// their names, in their folders, with their times: the same files, bytes
// and times salvix-recover --original-names writes, and the same log.
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <sys/stat.h>

#include "WizardFixture.h"
#include "app/ModalAnswer.h"
#include "e2e/NamedRecovery.h"
#include "support/ScopedTimeZone.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;
using e2e::CardFile;

// Even seconds: FAT keeps modification times to two seconds.
const std::vector<CardFile> kDeleted = {
    {"beach.png", "DCIM/TRIP/Beach Day.png", 1622903420},
    {"minutes.pdf", "Docs/Meeting Minutes.pdf", 1630000000},
    {"holiday.zip", "Holiday Pack.zip", 1640995200},
};
const CardFile kLive = {"report.pdf", "Docs/Live Report.pdf", 1650000000};

std::int64_t ModifiedTime(const fs::path& file) {
  struct stat info{};
  return ::stat(file.c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
}

// FAT keeps local times: the card is written and read at UTC.
class WizardOriginalNames : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    fs::create_directories(scratch_ / "config");
    card_ = scratch_ / "card.img";
    e2e::MakeSampleFiles(scratch_ / "samples");
    std::vector<CardFile> all = kDeleted;
    all.push_back(kLive);
    ASSERT_NO_FATAL_FAILURE(e2e::WriteFatCard(card_, scratch_ / "samples", all, kDeleted));
    StartModulesOverImage(card_);
  }

  testing_support::ScopedTimeZone utc_{"UTC0"};
  fs::path card_;
};

TEST_F(WizardOriginalNames, DeletedFilesComeBackUnderTheirNamesAsSalvixRecoverBringsThem) {
  Window();
  testing_app::AnswerNextModal([](QWidget* dialog) {
    QTest::mouseClick(dialog->findChild<QCheckBox*>("CheckBoxOriginalNames"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
  });
  Click("StartButtonAdvParams");
  ASSERT_TRUE(RecoveryOriginalNames) << "ticked in Advanced Parameters";
  Click("ButtonNext");
  Click("ButtonNext");
  Click("ProgressButtonStart");
  QPlainTextEdit* memo = Find<QPlainTextEdit>("ProgressMemoLog");
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText().contains("Recovery finished."); }, 120000))
      << memo->toPlainText().toStdString();
  const std::string log = memo->toPlainText().toStdString() + "\n";
  EXPECT_THAT(log, ::testing::HasSubstr("Original names: 3 deleted files listed; file systems read: FAT32.\n"));
  const fs::path out(OutFolder());
  for (const CardFile& file : kDeleted) {
    e2e::ExpectNamed(log, out, file, e2e::ReadWholeFile(scratch_ / "samples" / file.sample), false);
  }
  EXPECT_FALSE(fs::exists(out / kLive.path)) << "a live file is numbered";

  const e2e::ProgramResult terminal =
      e2e::RecoverCard(scratch_ / "terminal-run", card_, scratch_ / "formats.ini", "out", {"--original-names"});
  ASSERT_EQ(terminal.exitStatus, 0) << terminal.err << terminal.out;
  const fs::path terminalOut = scratch_ / "terminal-run" / "out";
  const std::vector<std::string> files = e2e::FilesUnder(out);
  EXPECT_EQ(files, e2e::FilesUnder(terminalOut));
  for (const std::string& file : files) {
    EXPECT_EQ(e2e::ReadWholeFile(out / file), e2e::ReadWholeFile(terminalOut / file)) << file;
  }
  for (const CardFile& file : kDeleted) EXPECT_EQ(ModifiedTime(terminalOut / file.path), file.modified) << file.path;
  // The same log but for the letter "Recovery started." names.
  QStringList lines = QString::fromStdString(log).split('\n', Qt::SkipEmptyParts);
  QStringList terminalLines = QString::fromStdString(terminal.out).split('\n', Qt::SkipEmptyParts);
  lines.removeIf([](const QString& line) { return line.startsWith("Recovery started."); });
  terminalLines.removeIf([](const QString& line) { return line.startsWith("Recovery started."); });
  EXPECT_EQ(lines, terminalLines);
}

}  // namespace
}  // namespace wizard_test
