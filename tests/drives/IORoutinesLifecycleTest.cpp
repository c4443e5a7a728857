/*
 * Checks what the sector reader does when it is set up and torn down: which family it detects,
 * which handles it opens, and how its exit hook fits into the chain of exit procedures. The
 * fixture puts a hook of its own in the chain before a test initialises the reader, so the
 * reader's hook lands on top of it. Running the chain must then close the reader's handles and
 * still reach the earlier hook, which writes to a log. A separate table checks how drive letters
 * become numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IORoutinesFixture.h"
#include "drives/IORoutinesState.h"

using namespace platform;

namespace {

std::vector<std::string>* exitLog = nullptr;
ExitProcedure hookBeforeReader = nullptr;

void EarlierModuleExitProc() {
  // Putting the saved hook back takes this procedure out of the chain, so the chain moves on to
  // whatever was there before.
  SetExitProc(hookBeforeReader);
  exitLog->push_back("earlier module");
}

class Lifecycle : public IORoutinesTest {
 protected:
  void SetUp() override {
    IORoutinesTest::SetUp();
    exitLog = &log;
    hookBeforeReader = SetExitProc(EarlierModuleExitProc);
  }
  void TearDown() override {
    // The base class finalizes the reader, which can put EarlierModuleExitProc back on top. The
    // hook saved in SetUp is therefore restored afterwards, or the fixture's hook would outlive
    // the test with a null exitLog.
    IORoutinesTest::TearDown();
    SetExitProc(hookBeforeReader);
    exitLog = nullptr;
  }
  std::vector<std::string> log;
};

TEST_F(Lifecycle, DetectsTheFamilyBeforeInstallingTheHook) {
  kernel.Set9x(4, 10);
  InitIORoutines();
  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{
                                "GetVersionExA",
                                "GetVersionExA",
                                "CreateFileA \\\\.\\vwin32 access=0 share=0 disposition=0 flags=4000000",
                            }));
  EXPECT_NE(CurrentExitProc(), &EarlierModuleExitProc);
}

TEST_F(Lifecycle, NTFamilyOpensNoDriver) {
  kernel.SetNT();
  InitIORoutines();
  EXPECT_TRUE(IORoutinesIsNT());
  EXPECT_FALSE(IORoutinesIsOSR2());
  EXPECT_TRUE(kernel.CallsNamed("CreateFileA").empty());
}

TEST_F(Lifecycle, FailingVersionQueryGivesNeitherFamily) {
  kernel.SetVersionFails(true);
  InitIORoutines();
  EXPECT_FALSE(IORoutinesIsNT());
  EXPECT_FALSE(IORoutinesIsOSR2());
}

TEST_F(Lifecycle, ExitHookClosesTheDriveHandleAndPutsThePreviousHookBack) {
  kernel.SetNT();
  kernel.AddDrive('C', Pattern(8 * 512));
  InitIORoutines();
  std::vector<std::uint8_t> buffer(512);
  ASSERT_TRUE(ReadSectors(3, 0, 1, buffer.data()));
  ASSERT_EQ(kernel.OpenHandleCount(), 1);
  kernel.ClearCalls();

  RunExitProcs();

  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{"CloseHandle \\\\.\\C:"}));
  EXPECT_EQ(kernel.OpenHandleCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"earlier module"}));
  EXPECT_EQ(CurrentExitProc(), nullptr);
}

TEST_F(Lifecycle, ExitHookClosesTheDriverOnTheOlderFamily) {
  kernel.Set9x(4, 0, "B");
  InitIORoutines();
  ASSERT_EQ(kernel.OpenHandleCount(), 1);

  RunExitProcs();

  EXPECT_EQ(kernel.OpenHandleCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"earlier module"}));
}

TEST_F(Lifecycle, ExitHookWithNothingOpenClosesNothing) {
  kernel.SetNT();
  InitIORoutines();
  kernel.ClearCalls();
  RunExitProcs();
  EXPECT_TRUE(kernel.CallsNamed("CloseHandle").empty());
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Lifecycle, FinalizeTakesTheHookOutWhenTheChainDidNotRun) {
  kernel.SetNT();
  InitIORoutines();
  // TearDown finalizes again, so a second call has to be harmless.
  FinalizeIORoutines();
  EXPECT_EQ(CurrentExitProc(), &EarlierModuleExitProc);
}

}  // namespace

namespace {

struct LetterRow {
  char letter;
  std::uint8_t drive;
};

TEST(DriveNumber, CountsFromAOneInEitherCase) {
  const LetterRow rows[] = {{'A', 1}, {'a', 1}, {'C', 3}, {'e', 5}, {'Z', 26}, {'z', 26}};
  for (const LetterRow& row : rows) EXPECT_EQ(DriveNumber(row.letter), row.drive) << row.letter;
}

}  // namespace
