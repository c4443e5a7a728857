// The crew that shares a chunk's read and survey: every piece of a job runs
// exactly once, Run returns only after all of them, the caller takes pieces
// itself (so a job never waits for a member that does not come), members
// help where they are free, and what a piece throws reaches the caller.

#include "recovery/WorkerCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST_P(WorkerCrewSizes, EveryPieceRunsOnceAndRunWaitsForAll) {
  WorkerCrew crew(GetParam().asked);
  ASSERT_EQ(crew.Size(), GetParam().members);
  for (std::uint32_t pieces : {0u, 1u, 2u, 5u, 40u}) {
    for (int job = 0; job < 60; ++job) {
      std::vector<std::atomic<int>> runs(pieces);
      crew.Run(pieces, [&](std::uint32_t piece) {
        ASSERT_LT(piece, pieces);
        if (piece % 3 == 1) std::this_thread::yield();
        ++runs[piece];
      });
      for (std::uint32_t piece = 0; piece < pieces; ++piece) {
        ASSERT_EQ(runs[piece].load(), 1) << pieces << " pieces, job " << job << ", piece " << piece;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerCrewSizes,
                         ::testing::Values(SizeRow{0, 1}, SizeRow{1, 1}, SizeRow{2, 2}, SizeRow{4, 4},
                                           SizeRow{9, 9}),
                         [](const auto& info) { return "Asked" + std::to_string(info.param.asked); });

// Members held up in the piece they took keep only that piece: the caller
// runs every other piece itself instead of waiting for them, and Run still
// returns only once the held pieces have.
TEST(WorkerCrew, TheCallerRunsThePiecesHeldMembersCannotTake) {
  WorkerCrew crew(3);
  constexpr std::uint32_t kPieces = 30;
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::atomic<bool>> byCaller(kPieces);
  std::atomic<std::uint32_t> done{0};
  std::atomic<int> held{0};
  std::atomic<bool> release{false};
  std::thread releaser([&] {
    // Released once every piece a member did not hold is done.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done + static_cast<std::uint32_t>(held) < kPieces && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release = true;
  });
  crew.Run(kPieces, [&](std::uint32_t piece) {
    if (std::this_thread::get_id() == caller) {
      byCaller[piece] = true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));  // time for the members to come
      ++done;
      return;
    }
    ++held;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++done;
  });
  EXPECT_TRUE(held == 0 || release) << "Run returned before the held pieces";
  releaser.join();
  EXPECT_EQ(done.load(), kPieces);
  std::uint32_t ranByCaller = 0;
  for (const std::atomic<bool>& mine : byCaller) ranByCaller += mine ? 1 : 0;
  EXPECT_LE(held.load(), static_cast<int>(crew.Size()) - 1) << "one piece at most per held member";
  EXPECT_EQ(ranByCaller + static_cast<std::uint32_t>(held.load()), kPieces);
}

// A thread outside the crew that helps takes pieces of the running job, and
// each piece still runs once; with no job running it returns at once.
TEST(WorkerCrew, AHelperTakesPiecesOfTheRunningJob) {
  WorkerCrew crew(1);  // the caller alone, so the helper's pieces show
  crew.Help();         // no job: nothing to do
  constexpr std::uint32_t kPieces = 40;
  std::vector<std::atomic<int>> runs(kPieces);
  std::atomic<std::uint32_t> byHelper{0};
  std::atomic<bool> started{false};
  const std::thread::id helperThread = std::this_thread::get_id();
  std::thread caller([&] {
    crew.Run(kPieces, [&](std::uint32_t piece) {
      started = true;
      if (std::this_thread::get_id() == helperThread) ++byHelper;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      ++runs[piece];
    });
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!started && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  crew.Help();
  caller.join();
  for (std::uint32_t piece = 0; piece < kPieces; ++piece) EXPECT_EQ(runs[piece].load(), 1) << piece;
  EXPECT_GT(byHelper.load(), 0u) << "the helper came while pieces were left";
}

// Jobs that come seldom find the members asleep; they still run every piece.
TEST(WorkerCrew, JobsThatComeSeldomStillRunEveryPiece) {
  WorkerCrew crew(3);
  std::atomic<int> runs{0};
  for (int job = 0; job < 5; ++job) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    crew.Run(7, [&](std::uint32_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++runs;
    });
  }
  EXPECT_EQ(runs.load(), 35);
}

TEST(WorkerCrew, RethrowsTheLowestPieceThatThrewOnlyOnceEveryPieceHasReturned) {
  WorkerCrew crew(4);
  std::atomic<int> returned{0};
  try {
    crew.Run(12, [&](std::uint32_t piece) {
      std::this_thread::sleep_for(std::chrono::milliseconds(piece == 11 ? 20 : 1));
      ++returned;
      if (piece == 3 || piece == 7) throw std::runtime_error("piece " + std::to_string(piece));
    });
    FAIL() << "nothing was rethrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "piece 3");
    EXPECT_EQ(returned.load(), 12);
  }
  // The crew works on after a job that threw.
  std::atomic<int> runs{0};
  crew.Run(8, [&](std::uint32_t) { ++runs; });
  EXPECT_EQ(runs.load(), 8);
}

}  // namespace
