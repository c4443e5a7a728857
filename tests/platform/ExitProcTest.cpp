/*
 * Exercises a chain of exit hooks in which the links are kept by the hooks themselves: SetExitProc
 * hands back the hook it replaces, and a hook that wants its predecessor to run must install it
 * again while it runs. The hooks log their names in a shared list, which shows the order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ExitProc.h"

using namespace platform;

namespace {

std::vector<std::string> calls;
ExitProcedure savedByFirst = nullptr;
ExitProcedure savedBySecond = nullptr;

void First() {
  SetExitProc(savedByFirst);
  calls.push_back("first");
}
void Second() {
  SetExitProc(savedBySecond);
  calls.push_back("second");
}
void Forgetful() { calls.push_back("forgetful"); }

class ExitProcChain : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    // A hook installed before the test is set aside, so the chain ends at nullptr, and TearDown
    // puts it back.
    outside_ = SetExitProc(nullptr);
  }
  void TearDown() override { SetExitProc(outside_); }
  ExitProcedure outside_ = nullptr;
};

TEST_F(ExitProcChain, RunsEveryHookOnceLastInstalledFirst) {
  savedByFirst = SetExitProc(First);
  savedBySecond = SetExitProc(Second);

  RunExitProcs();

  EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(CurrentExitProc(), nullptr);
}

TEST_F(ExitProcChain, HookThatDoesNotPutBackItsPredecessorEndsTheChain) {
  savedByFirst = SetExitProc(First);
  // The replaced hook is not saved, so nothing leads back to First.
  SetExitProc(Forgetful);

  RunExitProcs();

  EXPECT_EQ(calls, (std::vector<std::string>{"forgetful"}));
}

TEST_F(ExitProcChain, EmptyChainRunsNothing) {
  RunExitProcs();
  EXPECT_TRUE(calls.empty());
}

TEST_F(ExitProcChain, SetAnswersTheReplacedHook) {
  EXPECT_EQ(SetExitProc(First), nullptr);
  EXPECT_EQ(SetExitProc(Second), &First);
  EXPECT_EQ(CurrentExitProc(), &Second);
}

}  // namespace
