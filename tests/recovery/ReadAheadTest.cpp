// The read-ahead stage on its own: what Take hands over, what it refuses, and
// that its reads never overlap each other nor outlive Take, Discard or the
// stage itself.

#include "recovery/ReadAhead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using recovery::ReadAhead;

// Room for sixteen of the 4-byte sectors; the reads below ask for four at most, so the fake
// reader's unchecked writes stay inside the buffer.
constexpr std::size_t kBufferSize = 64;
// No sector read below has this number, so a buffer still full of this byte has had nothing read
// into it.
constexpr std::uint8_t kOwnerByte = 0xEE;

// A drive whose sector s holds the byte s in every position (sectors of 4
// bytes), with chosen sectors unreadable; it records every read and checks
// that no two run at once.
class FakeReader {
 public:
  std::vector<std::uint64_t> failing;
  // Keeps a read in flight for at least this long, so a call that returned too early would find it
  // still running.
  std::chrono::milliseconds delay{0};
  bool throws = false;

  // The function returned holds a pointer to this object, so the reader must outlive the stage
  // that calls it. The tests declare the reader first for that reason.
  ReadAhead::SectorRead Function() {
    return [this](std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) {
      // The value before the increment is non-zero when another read is still inside. The flag
      // stays set, so one overlap is enough to show at the end.
      if (running_.fetch_add(1) != 0) overlapped_ = true;
      std::this_thread::sleep_for(delay);
      bool ok = !throws;
      // A bad sector ends the loop only after its own bytes are written. With 10 failing, a read
      // of 8 to 11 fills 8, 9 and 10 and leaves 11 alone, so a failed read leaves partial data
      // that must not reach the owner. A reader set to throw writes nothing.
      for (std::uint32_t k = 0; k < count && ok; ++k) {
        for (std::uint64_t bad : failing) ok = ok && bad != first + k;
        std::memset(buffer + k * 4, static_cast<int>(first + k), 4);
      }
      {
        // Failed and throwing reads are recorded too, and before the running count drops, so a
        // read that is no longer running is already in the list.
        std::lock_guard lock(mutex_);
        reads_.push_back(first);
      }
      // Must come before the throw: otherwise the count would stay raised, Running would remain
      // true and the next read would look like an overlap.
      running_.fetch_sub(1);
      if (throws) throw std::runtime_error("reader failed");
      return ok;
    };
  }

  bool Running() const { return running_.load() != 0; }
  bool Overlapped() const { return overlapped_.load(); }
  std::vector<std::uint64_t> Reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  std::atomic<int> running_{0};
  std::atomic<bool> overlapped_{false};
  std::mutex mutex_;
  std::vector<std::uint64_t> reads_;
};

std::unique_ptr<std::uint8_t[]> OwnerBuffer() {
  auto buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
  std::memset(buffer.get(), kOwnerByte, kBufferSize);
  return buffer;
}

std::vector<std::uint8_t> Bytes(const std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size) {
  return std::vector<std::uint8_t>(buffer.get(), buffer.get() + size);
}

TEST(ReadAhead, TakeOfTheSectorsReadHandsOverTheirBytes) {
  FakeReader reader;
  ReadAhead ahead(kBufferSize, reader.Function());
  auto buffer = OwnerBuffer();

  ahead.Start(10, 3);
  ASSERT_TRUE(ahead.Take(10, 3, buffer));
  EXPECT_EQ(Bytes(buffer, 12), std::vector<std::uint8_t>({10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12}));
  EXPECT_THAT(reader.Reads(), ::testing::ElementsAre(10u));
}

TEST(ReadAhead, BuffersAreSwappedNotCopiedSoTheOwnersBufferBecomesTheSpare) {
  FakeReader reader;
  ReadAhead ahead(kBufferSize, reader.Function());
  auto buffer = OwnerBuffer();
  // Kept only to compare addresses. After the first Take the stage owns this memory, and the
  // second Take brings it back.
  const std::uint8_t* mine = buffer.get();

  ahead.Start(0, 2);
  ASSERT_TRUE(ahead.Take(0, 2, buffer));
  EXPECT_NE(buffer.get(), mine);
  // The next read fills the buffer handed back, which is then handed over again.
  ahead.Start(2, 2);
  ASSERT_TRUE(ahead.Take(2, 2, buffer));
  EXPECT_EQ(buffer.get(), mine);
  EXPECT_EQ(Bytes(buffer, 8), std::vector<std::uint8_t>({2, 2, 2, 2, 3, 3, 3, 3}));
}

// When start is false nothing is read, but startFirst and startCount are still used for the second
// Take.
struct RefusedCase {
  const char* name;
  bool start;
  std::uint64_t startFirst;
  std::uint32_t startCount;
  std::uint64_t takeFirst;
  std::uint32_t takeCount;
  std::vector<std::uint64_t> failing;
  bool throws;
};

class ReadAheadRefusal : public ::testing::TestWithParam<RefusedCase> {};

// Whatever Take refuses leaves the owner's buffer exactly as it was.
TEST_P(ReadAheadRefusal, LeavesTheOwnersBufferUntouched) {
  const RefusedCase& c = GetParam();
  FakeReader reader;
  reader.failing = c.failing;
  reader.throws = c.throws;
  ReadAhead ahead(kBufferSize, reader.Function());
  auto buffer = OwnerBuffer();
  const std::uint8_t* mine = buffer.get();

  if (c.start) ahead.Start(c.startFirst, c.startCount);
  EXPECT_FALSE(ahead.Take(c.takeFirst, c.takeCount, buffer));
  // The same address rules out a swap, and the bytes checked next rule out a copy into the owner's
  // buffer.
  EXPECT_EQ(buffer.get(), mine);
  EXPECT_EQ(Bytes(buffer, kBufferSize), std::vector<std::uint8_t>(kBufferSize, kOwnerByte));
  // Refused once is refused for good: the read is gone, not kept for later.
  EXPECT_FALSE(ahead.Take(c.startFirst, c.startCount, buffer));
}

// The match must be exact: OtherCount asks for sector 8 alone out of 8 to 11 and is refused,
// although its bytes were read. ReadFailed has its bad sector in the middle of the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAheadRefusal,
    ::testing::Values(RefusedCase{"NothingStarted", false, 0, 4, 0, 4, {}, false},
                      RefusedCase{"OtherFirstSector", true, 8, 4, 9, 4, {}, false},
                      RefusedCase{"OtherCount", true, 8, 4, 8, 1, {}, false},
                      RefusedCase{"ReadFailed", true, 8, 4, 8, 4, {10}, false},
                      RefusedCase{"ReaderThrew", true, 8, 4, 8, 4, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The survey runs on what a successful read brought, and travels with the
// buffer: each chunk's own, never another's.
TEST(ReadAhead, TakeHandsOverTheSurveyOfTheSameChunk) {
  FakeReader reader;
  reader.failing = {21};
  std::vector<std::uint64_t> surveyed;
  ReadAhead ahead(kBufferSize, reader.Function(),
                  [&surveyed](const std::uint8_t* chunk, std::uint32_t count, recovery::ChunkSurvey& survey,
                              const std::atomic<bool>&) {
                    // The first byte of a chunk is its first sector's number, so this lists which
                    // chunks were surveyed.
                    surveyed.push_back(chunk[0]);
                    // Every sector holding an even number starts a "file".
                    survey.Starts.clear();
                    for (std::uint32_t k = 0; k < count; ++k) {
                      // The position is counted from the chunk's start, not the drive's: in
                      // sectors 5, 6 and 7 only 6 is even, which gives position 1 and format 6.
                      if (chunk[k * 4] % 2 == 0) survey.Starts.push_back({k, static_cast<int>(chunk[k * 4])});
                    }
                  });
  auto buffer = OwnerBuffer();
  recovery::ChunkSurvey survey;
  // A leftover entry that the first Take must replace, not add to.
  survey.Starts = {{9, 9}};

  ahead.Start(5, 3);
  ASSERT_TRUE(ahead.Take(5, 3, buffer, &survey));
  ASSERT_EQ(survey.Starts.size(), 1u);
  EXPECT_EQ(survey.Starts[0].Sector, 1u);
  EXPECT_EQ(survey.Starts[0].Format, 6);

  // A failed read is not surveyed, and its refusal leaves the owner's alone.
  ahead.Start(20, 2);
  EXPECT_FALSE(ahead.Take(20, 2, buffer, &survey));
  ASSERT_EQ(survey.Starts.size(), 1u);
  EXPECT_EQ(survey.Starts[0].Format, 6);

  ahead.Start(31, 2);
  ASSERT_TRUE(ahead.Take(31, 2, buffer, &survey));
  ASSERT_EQ(survey.Starts.size(), 1u);
  EXPECT_EQ(survey.Starts[0].Sector, 1u);
  // Both surveys found their start at position 1, so only the format, 32 against the earlier 6,
  // shows that this one belongs to the new chunk.
  EXPECT_EQ(survey.Starts[0].Format, 32);
  EXPECT_THAT(surveyed, ::testing::ElementsAre(5u, 31u));
}

TEST(ReadAhead, WithoutASurveyTakeHandsOverAnEmptyOne) {
  FakeReader reader;
  ReadAhead ahead(kBufferSize, reader.Function());
  auto buffer = OwnerBuffer();
  recovery::ChunkSurvey survey;
  // Stale results from an earlier chunk: left in place, they would be taken for findings about
  // sectors 3 and 4.
  survey.Starts = {{1, 1}};
  survey.ZeroRuns = {{0, 2}};
  ahead.Start(3, 2);
  ASSERT_TRUE(ahead.Take(3, 2, buffer, &survey));
  EXPECT_TRUE(survey.Starts.empty());
  EXPECT_TRUE(survey.ZeroRuns.empty());
}

TEST(ReadAhead, ASurveyThatThrowsLosesTheWholeRead) {
  FakeReader reader;
  ReadAhead ahead(kBufferSize, reader.Function(),
                  [](const std::uint8_t*, std::uint32_t, recovery::ChunkSurvey&, const std::atomic<bool>&) {
                    throw std::runtime_error("survey failed");
                  });
  auto buffer = OwnerBuffer();
  recovery::ChunkSurvey survey;
  ahead.Start(3, 2);
  // The read itself succeeded, yet Take refuses it, and the owner's buffer keeps its bytes.
  EXPECT_FALSE(ahead.Take(3, 2, buffer, &survey));
  EXPECT_EQ(Bytes(buffer, kBufferSize), std::vector<std::uint8_t>(kBufferSize, kOwnerByte));
}

// An owner that comes for the chunk does not wait for the survey: it stops,
// and says how far it got.
TEST(ReadAhead, TakeCutsASurveyShort) {
  FakeReader reader;
  ReadAhead ahead(kBufferSize, reader.Function(),
                  [](const std::uint8_t*, std::uint32_t, recovery::ChunkSurvey& survey, const std::atomic<bool>& stop) {
                    survey.Surveyed = 1;
                    // The deadline turns a stop that is not passed on into a failed check instead
                    // of a test that hangs.
                    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!stop && std::chrono::steady_clock::now() < giveUp) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                  });
  auto buffer = OwnerBuffer();
  recovery::ChunkSurvey survey;
  ahead.Start(3, 2);
  // Gives the survey time to begin, so that Take meets it under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(ahead.Take(3, 2, buffer, &survey));
  // Five seconds lies well between a prompt stop and the ten the survey would otherwise last.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(survey.Surveyed, 1u);
  EXPECT_EQ(Bytes(buffer, 8), std::vector<std::uint8_t>({3, 3, 3, 3, 4, 4, 4, 4}));
}

// With a helper the owner lends a hand while it waits, and the survey is
// not cut short: here it ends only once the helper has run.
TEST(ReadAhead, WithAHelperTakeHelpsAndLetsTheSurveyFinish) {
  FakeReader reader;
  std::atomic<int> helped{0};
  std::atomic<bool> stopSeen{false};
  ReadAhead ahead(kBufferSize, reader.Function(),
                  [&](const std::uint8_t*, std::uint32_t count, recovery::ChunkSurvey& survey,
                      const std::atomic<bool>& stop) {
                    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (helped == 0 && std::chrono::steady_clock::now() < giveUp) {
                      // The stop is noted but not obeyed, so the survey's end depends on the
                      // helper alone, or on the deadline.
                      if (stop) stopSeen = true;
                      std::this_thread::yield();
                    }
                    survey.Surveyed = count;
                  });
  ahead.HelpWhileWaiting([&] { ++helped; });
  auto buffer = OwnerBuffer();
  recovery::ChunkSurvey survey;
  ahead.Start(3, 2);
  ASSERT_TRUE(ahead.Take(3, 2, buffer, &survey));
  EXPECT_GT(helped.load(), 0);
  EXPECT_FALSE(stopSeen.load()) << "the survey was told to stop";
  EXPECT_EQ(survey.Surveyed, 2u);
  EXPECT_EQ(Bytes(buffer, 8), std::vector<std::uint8_t>({3, 3, 3, 3, 4, 4, 4, 4}));
}

TEST(ReadAhead, TakeAndDiscardReturnOnlyOnceTheReadHasEnded) {
  FakeReader reader;
  reader.delay = std::chrono::milliseconds(30);
  ReadAhead ahead(kBufferSize, reader.Function());
  auto buffer = OwnerBuffer();

  ahead.Start(0, 1);
  // Asks for a sector that was not read: even a refusal has to wait for the read to end.
  EXPECT_FALSE(ahead.Take(5, 1, buffer));
  EXPECT_FALSE(reader.Running());
  ahead.Start(1, 1);
  ahead.Discard();
  EXPECT_FALSE(reader.Running());
  EXPECT_THAT(reader.Reads(), ::testing::ElementsAre(0u, 1u));
}

TEST(ReadAhead, StartWhileAReadIsInFlightWaitsForItAndReadsNeverOverlap) {
  FakeReader reader;
  reader.delay = std::chrono::milliseconds(10);
  ReadAhead ahead(kBufferSize, reader.Function());
  auto buffer = OwnerBuffer();

  // Nothing takes the first four reads, so each gives way to the next Start. All five still run to
  // their end, in order, and only the last can be taken.
  for (std::uint64_t first = 0; first < 5; ++first) ahead.Start(first, 2);
  ASSERT_TRUE(ahead.Take(4, 2, buffer));
  EXPECT_FALSE(reader.Overlapped());
  EXPECT_THAT(reader.Reads(), ::testing::ElementsAre(0u, 1u, 2u, 3u, 4u));
}

TEST(ReadAhead, EndingTheStageWaitsForTheReadInFlight) {
  FakeReader reader;
  reader.delay = std::chrono::milliseconds(30);
  {
    // The inner scope destroys the stage while the reader is still alive to be asked whether a
    // read is running.
    ReadAhead ahead(kBufferSize, reader.Function());
    ahead.Start(7, 1);
  }
  EXPECT_FALSE(reader.Running());
  // The read was carried through and recorded, not dropped before it began.
  EXPECT_THAT(reader.Reads(), ::testing::ElementsAre(7u));
}

}  // namespace
