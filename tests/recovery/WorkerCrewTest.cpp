// The crew that shares a chunk's read and survey: every member runs each job
// exactly once, the caller being member 0, Run returns only after all of them,
// and what a member throws reaches the caller.

#include "recovery/WorkerCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using recovery::WorkerCrew;

struct SizeRow {
  unsigned asked;
  unsigned members;
};

class WorkerCrewSizes : public ::testing::TestWithParam<SizeRow> {};

TEST_P(WorkerCrewSizes, EveryMemberRunsEachJobOnceAndRunWaitsForAll) {
  WorkerCrew crew(GetParam().asked);
  ASSERT_EQ(crew.Size(), GetParam().members);
  for (int job = 0; job < 300; ++job) {
    std::vector<std::atomic<int>> runs(crew.Size());
    crew.Run([&](unsigned member) {
      ASSERT_LT(member, crew.Size());
      if (member % 2 == 1) std::this_thread::yield();
      ++runs[member];
    });
    for (unsigned member = 0; member < crew.Size(); ++member) {
      ASSERT_EQ(runs[member].load(), 1) << "job " << job << ", member " << member;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerCrewSizes,
                         ::testing::Values(SizeRow{0, 1}, SizeRow{1, 1}, SizeRow{2, 2}, SizeRow{4, 4},
                                           SizeRow{9, 9}),
                         [](const auto& info) { return "Asked" + std::to_string(info.param.asked); });

TEST(WorkerCrew, TheCallerIsMemberZeroAndEveryOtherMemberHasAThreadOfItsOwn) {
  WorkerCrew crew(4);
  std::mutex mutex;
  std::vector<std::thread::id> threads(crew.Size());
  crew.Run([&](unsigned member) {
    std::lock_guard lock(mutex);
    threads[member] = std::this_thread::get_id();
  });
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), crew.Size());
}

// Jobs that come seldom find the members asleep; they wake for each one.
TEST(WorkerCrew, MembersAsleepBetweenSeldomJobsStillRunEachOne) {
  WorkerCrew crew(3);
  std::atomic<int> runs{0};
  for (int job = 0; job < 5; ++job) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    crew.Run([&](unsigned) { ++runs; });
  }
  EXPECT_EQ(runs.load(), 15);
}

TEST(WorkerCrew, RethrowsTheLowestThrowerOnlyOnceEveryMemberHasReturned) {
  WorkerCrew crew(4);
  std::atomic<bool> slowOneReturned{false};
  try {
    crew.Run([&](unsigned member) {
      if (member == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slowOneReturned = true;
      }
      if (member == 1 || member == 2) throw std::runtime_error("member " + std::to_string(member));
    });
    FAIL() << "nothing was rethrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "member 1");
    EXPECT_TRUE(slowOneReturned.load());
  }
  // The caller's own exception is rethrown as well, and the crew works on.
  EXPECT_THROW(crew.Run([](unsigned member) {
                 if (member == 0) throw std::logic_error("caller");
               }),
               std::logic_error);
  std::atomic<int> runs{0};
  crew.Run([&](unsigned) { ++runs; });
  EXPECT_EQ(runs.load(), 4);
}

}  // namespace
