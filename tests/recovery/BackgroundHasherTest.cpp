// The hashing threads: many files at once get the digests one thread gives;
// lent bytes may change once reclaimed, whatever is still queued; memory
// stays within the buffers, the caller waiting when all are taken; where no
// thread starts, the caller's thread hashes, for the same digests.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "ReportReading.h"
#include "recovery/BackgroundHasher.h"
#include "recovery/HashingOutputFiles.h"
#include "recovery/KeptChunks.h"
#include "recovery/ScanReport.h"
#include "support/ScratchFolder.h"

namespace {

using recovery::BackgroundHasher;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::size_t kBuffer = BackgroundHasher::kBufferSize;

Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  return bytes;
}

// Holds the hashing threads back until Open: what is handed over meanwhile
// stays in their queues. Never holds them longer than a few seconds, so a
// failed test cannot hang.
class Gate {
 public:
  // Holds the first `held` threads started (all by default).
  BackgroundHasher::ThreadStart Starter(std::size_t held = SIZE_MAX) const {
    auto started = std::make_shared<std::size_t>(0);
    return [state = state_, started, held](std::function<void()> work) {
      const bool waits = (*started)++ < held;
      return std::thread([state, work = std::move(work), waits] {
        if (waits) {
          std::unique_lock lock(state->mutex);
          state->changed.wait_for(lock, 10s, [&] { return state->open; });
        }
        work();
      });
    };
  }
  void Open() const {
    {
      const std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Starts the first `starting` threads asked for, then fails as the system
// does when it has no thread to give.
BackgroundHasher::ThreadStart FailingAfter(std::size_t starting) {
  auto started = std::make_shared<std::size_t>(0);
  return [started, starting](std::function<void()> work) {
    if ((*started)++ >= starting) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
  };
}

bool Done(std::future<void>& future) { return future.wait_for(0s) == std::future_status::ready; }

// Waits up to a few seconds for `condition`.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}

struct Spread {
  const char* name;
  std::size_t threads;
};

class HashedBeside : public ::testing::TestWithParam<Spread> {};

// Twelve files written in turns, as a scan writes them: some of each turn
// from the lent chunk (changed once reclaimed, as the next read would), some
// copied, some as zeros, in pieces from one byte to several buffers.
TEST_P(HashedBeside, ManyFilesAtOnceEachGetTheHashOfTheirOwnBytes) {
  BackgroundHasher hasher(GetParam().threads);
  EXPECT_EQ(hasher.Threads(), GetParam().threads);
  constexpr int kFiles = 12;
  std::vector<BackgroundHasher::FileId> ids;
  std::vector<Bytes> expected(kFiles);
  for (int i = 0; i < kFiles; ++i) ids.push_back(hasher.Begin());
  const std::vector<std::size_t> pieces = {1, 1000, kBuffer - 1, kBuffer + 3, 3 * kBuffer, 4096, 7};
  std::uint32_t seed = 3;
  for (int round = 0; round < 6; ++round) {
    Bytes chunk = Noise(5 * kBuffer, ++seed);
    hasher.Lend(chunk.data(), chunk.size());
    std::size_t at = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::size_t size = pieces[static_cast<std::size_t>(round + i) % pieces.size()];
      if ((round + i) % 3 == 0 && at + size <= chunk.size()) {
        hasher.Add(ids[i], chunk.data() + at, size);
        expected[i].insert(expected[i].end(), chunk.begin() + static_cast<std::ptrdiff_t>(at),
                           chunk.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
      } else if ((round + i) % 3 == 1) {
        const Bytes copied = Noise(size, ++seed);
        hasher.Add(ids[i], copied.data(), copied.size());
        expected[i].insert(expected[i].end(), copied.begin(), copied.end());
      } else {
        hasher.AddZeros(ids[i], size);
        expected[i].resize(expected[i].size() + size, 0);
      }
    }
    hasher.Reclaim();
    std::fill(chunk.begin(), chunk.end(), 0xEE);
  }
  for (int i = 0; i < kFiles; ++i) hasher.End(ids[i]);
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(hasher.Sha256(ids[i]), reporttest::Sha256Hex(expected[i])) << i;
  EXPECT_LE(hasher.BuffersMade(), BackgroundHasher::kBuffers);
}

// One file in thousands of small writes that straddle the buffers, beside a
// second written between them.
TEST_P(HashedBeside, AFileInManySmallWritesAcrossBuffersHashesWhole) {
  BackgroundHasher hasher(GetParam().threads);
  const BackgroundHasher::FileId small = hasher.Begin();
  const BackgroundHasher::FileId other = hasher.Begin();
  const Bytes bytes = Noise(3 * kBuffer + 12345, 5);
  const Bytes between = Noise(977, 6);
  Bytes otherExpected;
  for (std::size_t at = 0; at < bytes.size(); at += 513) {
    hasher.Add(small, bytes.data() + at, std::min<std::size_t>(513, bytes.size() - at));
    if (at % (100 * 513) == 0) {
      hasher.Add(other, between.data(), between.size());
      otherExpected.insert(otherExpected.end(), between.begin(), between.end());
    }
  }
  hasher.End(small);
  hasher.End(other);
  EXPECT_EQ(hasher.Sha256(small), reporttest::Sha256Hex(bytes));
  EXPECT_EQ(hasher.Sha256(other), reporttest::Sha256Hex(otherExpected));
}

TEST_P(HashedBeside, AFileNotEndedHasNoHashAndAskingDoesNotWait) {
  BackgroundHasher hasher(GetParam().threads);
  const BackgroundHasher::FileId open = hasher.Begin();
  const Bytes bytes = Noise(1000, 8);
  hasher.Add(open, bytes.data(), bytes.size());
  EXPECT_EQ(hasher.Sha256(open), "");
  EXPECT_EQ(hasher.Sha256(open + 100), "");
}

INSTANTIATE_TEST_SUITE_P(Threads, HashedBeside,
                         ::testing::Values(Spread{"OnTheCallersThread", 0}, Spread{"OneThread", 1},
                                           Spread{"FourThreads", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reclaim returns while the threads have not hashed a byte: what they have
// not read is copied, so the lent chunk may change at once.
TEST(BackgroundHasher, LentBytesStillQueuedAreCopiedBeforeReclaimReturns) {
  const Gate gate;
  BackgroundHasher hasher(3, gate.Starter());
  Bytes chunk = Noise(4 * kBuffer, 9);
  const Bytes original = chunk;
  hasher.Lend(chunk.data(), chunk.size());
  std::vector<BackgroundHasher::FileId> ids;
  const std::vector<std::pair<std::size_t, std::size_t>> parts = {{0, 10}, {10, 2 * kBuffer + 1}, {2 * kBuffer + 11, 5000}};
  for (const auto& [at, size] : parts) {
    ids.push_back(hasher.Begin());
    hasher.Add(ids.back(), chunk.data() + at, size);
  }
  hasher.Reclaim();
  std::fill(chunk.begin(), chunk.end(), 0);
  EXPECT_GT(hasher.BuffersMade(), 0u) << "the queued lent bytes were copied";
  gate.Open();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    hasher.End(ids[i]);
    const auto [at, size] = parts[i];
    const Bytes expected(original.begin() + static_cast<std::ptrdiff_t>(at),
                         original.begin() + static_cast<std::ptrdiff_t>(at + size));
    EXPECT_EQ(hasher.Sha256(ids[i]), reporttest::Sha256Hex(expected)) << i;
  }
}

// With the threads held back, a caller copying bytes in takes every buffer
// and then waits, never making another; once they go on, so does it.
TEST(BackgroundHasher, ACallerAheadOfTheThreadsWaitsForABufferAndMakesNoMore) {
  const Gate gate;
  BackgroundHasher hasher(1, gate.Starter());
  const BackgroundHasher::FileId file = hasher.Begin();
  const Bytes bytes = Noise((BackgroundHasher::kBuffers + 4) * kBuffer, 10);
  std::future<void> adding = std::async(std::launch::async, [&] { hasher.Add(file, bytes.data(), bytes.size()); });
  EXPECT_TRUE(Eventually([&] { return hasher.BuffersMade() == BackgroundHasher::kBuffers; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(Done(adding)) << "more bytes than buffers: the caller waits";
  gate.Open();
  adding.get();
  hasher.End(file);
  EXPECT_EQ(hasher.Sha256(file), reporttest::Sha256Hex(bytes));
  EXPECT_EQ(hasher.BuffersMade(), BackgroundHasher::kBuffers);
}

// Every buffer is taken when the chunk is reclaimed: Reclaim waits for one
// to come free for the lent bytes, then copies them.
TEST(BackgroundHasher, ReclaimWithEveryBufferTakenWaitsForOne) {
  const Gate gate;
  BackgroundHasher hasher(2, gate.Starter());
  const BackgroundHasher::FileId copied = hasher.Begin();
  const Bytes filling = Noise(BackgroundHasher::kBuffers * kBuffer, 11);
  hasher.Add(copied, filling.data(), filling.size());
  Bytes chunk = Noise(kBuffer, 12);
  const Bytes original = chunk;
  hasher.Lend(chunk.data(), chunk.size());
  const BackgroundHasher::FileId lent = hasher.Begin();
  hasher.Add(lent, chunk.data(), chunk.size());
  std::future<void> reclaiming = std::async(std::launch::async, [&] { hasher.Reclaim(); });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(Done(reclaiming)) << "no buffer to copy into, and the lent bytes not hashed";
  gate.Open();
  reclaiming.get();
  std::fill(chunk.begin(), chunk.end(), 0);
  hasher.End(copied);
  hasher.End(lent);
  EXPECT_EQ(hasher.Sha256(copied), reporttest::Sha256Hex(filling));
  EXPECT_EQ(hasher.Sha256(lent), reporttest::Sha256Hex(original));
  EXPECT_EQ(hasher.BuffersMade(), BackgroundHasher::kBuffers);
}

// Two chunks lent, as the scan lends its last two: taking one back copies
// only its queued bytes; the other stays lent.
TEST(BackgroundHasher, ReclaimingOneChunkLeavesTheOtherLent) {
  const Gate gate;
  BackgroundHasher hasher(2, gate.Starter());
  Bytes older = Noise(2 * kBuffer, 17);
  Bytes newer = Noise(kBuffer + 100, 18);
  const Bytes olderBytes = older;
  const Bytes newerBytes = newer;
  hasher.Lend(older.data(), older.size());
  hasher.Lend(newer.data(), newer.size());
  const BackgroundHasher::FileId file = hasher.Begin();
  hasher.Add(file, older.data(), older.size());
  hasher.Add(file, newer.data(), newer.size());
  hasher.Reclaim(older.data());
  EXPECT_EQ(hasher.BuffersMade(), older.size() / BackgroundHasher::kLentPiece) << "the older chunk's pieces only";
  std::fill(older.begin(), older.end(), 0);
  gate.Open();
  hasher.End(file);
  Bytes expected = olderBytes;
  expected.insert(expected.end(), newerBytes.begin(), newerBytes.end());
  EXPECT_EQ(hasher.Sha256(file), reporttest::Sha256Hex(expected));
  hasher.Reclaim(newer.data());
}

// Lent bytes queued behind another job of their file's thread are copied by
// a thread with nothing of its own once a later chunk is lent (they are
// taken back next), before the caller reclaims them; the later chunk's are
// left to be hashed in place.
TEST(BackgroundHasher, AnIdleThreadCopiesLentBytesQueuedBehindAnother) {
  const Gate gate;
  BackgroundHasher hasher(2, gate.Starter(1));  // the file's thread is held back, the other is idle
  const BackgroundHasher::FileId file = hasher.Begin();
  constexpr std::size_t kZeros = 1000;
  hasher.AddZeros(file, kZeros);
  Bytes chunk = Noise(2 * kBuffer, 19);
  const Bytes original = chunk;
  hasher.Lend(chunk.data(), chunk.size());
  hasher.Add(file, chunk.data(), chunk.size());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(hasher.BuffersMade(), 0u) << "the last chunk lent is not copied";
  Bytes next = Noise(kBuffer, 20);
  hasher.Lend(next.data(), next.size());
  EXPECT_TRUE(Eventually([&] { return hasher.BuffersMade() == chunk.size() / BackgroundHasher::kLentPiece; }))
      << "copied while the file's thread was on other work";
  gate.Open();
  hasher.Reclaim();
  std::fill(chunk.begin(), chunk.end(), 0);
  hasher.End(file);
  Bytes expected(kZeros, 0);
  expected.insert(expected.end(), original.begin(), original.end());
  EXPECT_EQ(hasher.Sha256(file), reporttest::Sha256Hex(expected));
}

struct Refusal {
  const char* name;
  std::size_t asked;
  std::size_t starting;  // threads the system gives
};

class ThreadsRefused : public ::testing::TestWithParam<Refusal> {};

// The system gives fewer threads than asked, or none: no exception, and the
// same digests from the threads there are or from the caller's.
TEST_P(ThreadsRefused, HashingGoesOnWithTheThreadsThereAre) {
  std::unique_ptr<BackgroundHasher> hasher;
  ASSERT_NO_THROW(hasher = std::make_unique<BackgroundHasher>(GetParam().asked, FailingAfter(GetParam().starting)));
  EXPECT_EQ(hasher->Threads(), GetParam().starting);
  Bytes chunk = Noise(3 * kBuffer, 13);
  const Bytes original = chunk;
  hasher->Lend(chunk.data(), chunk.size());
  const BackgroundHasher::FileId first = hasher->Begin();
  const BackgroundHasher::FileId second = hasher->Begin();
  hasher->Add(first, chunk.data(), 2 * kBuffer);
  const Bytes copied = Noise(kBuffer + 1, 14);
  hasher->Add(second, copied.data(), copied.size());
  hasher->Reclaim();
  std::fill(chunk.begin(), chunk.end(), 0);
  hasher->End(first);
  hasher->End(second);
  EXPECT_EQ(hasher->Sha256(first), reporttest::Sha256Hex(Bytes(original.begin(), original.begin() + 2 * kBuffer)));
  EXPECT_EQ(hasher->Sha256(second), reporttest::Sha256Hex(copied));
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadsRefused,
                         ::testing::Values(Refusal{"None", 4, 0}, Refusal{"OneOfFour", 4, 1},
                                           Refusal{"TheOnlyOne", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scan's recorder with no hashing thread to be had: the report's hashes
// come from the scan's own thread and match the files on disk.
TEST(ScanRecorder, WithoutAHashingThreadTheScansThreadHashesForTheSameReport) {
  testing_support::ScratchFolder scratch;
  const std::unique_ptr<recovery::OutputFiles> native = recovery::CreateNativeOutputFiles();
  std::unique_ptr<recovery::ScanRecorder> recorder;
  ASSERT_NO_THROW(recorder = std::make_unique<recovery::ScanRecorder>(*native, recovery::ReportContext{}, 4,
                                                                      FailingAfter(0)));
  recovery::OutputFiles& files = recorder->Files();
  ASSERT_FALSE(files.OpenFolder(scratch.path().string() + "/"));
  recorder->Began('E', 512, 10000);
  std::error_code error;
  Bytes chunk = Noise(2 * kBuffer, 15);
  recorder->LendChunk(chunk.data(), chunk.size());
  for (const std::string name : {"a.bin", "b.bin"}) {
    const auto file = files.Create(name, recovery::OutputFiles::Creation::New, error);
    ASSERT_NE(file, recovery::OutputFiles::NoFile);
    recorder->FileBegun(file, name, "Test", name == "a.bin" ? 0 : 1024);
    ASSERT_TRUE(files.Write(file, chunk.data() + (name == "a.bin" ? 0 : kBuffer), kBuffer, error));
    files.Close(file);
  }
  recorder->ReclaimChunk(chunk.data());
  std::fill(chunk.begin(), chunk.end(), 0);
  const recovery::ScanReport report = recorder->Finish(recovery::ScanOutcome::Finished);
  ASSERT_EQ(report.Files.size(), 2u);
  for (const recovery::ReportedFile& file : report.Files) {
    EXPECT_EQ(file.Sha256, reporttest::Sha256Hex(reporttest::WholeFile(scratch.path() / file.Name))) << file.Name;
    EXPECT_EQ(file.Size, kBuffer);
  }
}

// The scan's chunks kept aside while the hashing threads are held back:
// every buffer handed out to be read into is one whose lent bytes were taken
// back (it is overwritten at once, as a read would), no more than the bytes
// allowed are kept, and every file's hash is that of its bytes on disk.
TEST(KeptChunks, ABufferHandedOutAgainIsTakenBackFirstAndFewAreKept) {
  testing_support::ScratchFolder scratch;
  const std::unique_ptr<recovery::OutputFiles> native = recovery::CreateNativeOutputFiles();
  const Gate gate;
  recovery::ScanRecorder recorder(*native, recovery::ReportContext{}, 2, gate.Starter());
  recovery::OutputFiles& files = recorder.Files();
  ASSERT_FALSE(files.OpenFolder(scratch.path().string() + "/"));
  recorder.Began('E', 512, 100000);
  constexpr std::size_t kChunk = 3 * kBuffer;
  std::set<const std::uint8_t*> buffers;
  std::error_code error;
  {
    recovery::KeptChunks kept(recorder, kChunk, 3 * kChunk);
    recovery::KeptChunks::Buffer buffer = kept.Keep(nullptr);
    for (int round = 0; round < 8; ++round) {
      const Bytes bytes = Noise(kChunk, 30 + static_cast<std::uint32_t>(round));
      std::copy(bytes.begin(), bytes.end(), buffer.get());
      kept.Lend(buffer, kChunk);
      const std::string name = "chunk" + std::to_string(round) + ".bin";
      const auto file = files.Create(name, recovery::OutputFiles::Creation::New, error);
      ASSERT_NE(file, recovery::OutputFiles::NoFile);
      recorder.FileBegun(file, name, "Test", static_cast<std::uint64_t>(round) * 100);
      ASSERT_TRUE(files.Write(file, buffer.get(), kChunk / 2, error));
      ASSERT_TRUE(files.Write(file, buffer.get() + kChunk / 2, kChunk - kChunk / 2, error));
      files.Close(file);
      buffers.insert(buffer.get());
      buffer = kept.Keep(std::move(buffer));
      std::fill_n(buffer.get(), kChunk, std::uint8_t{0xA5});  // the next read
      EXPECT_LE(kept.Kept(), 3u);
    }
  }
  EXPECT_LE(buffers.size(), 4u) << "the kept chunks' buffers are used again";
  gate.Open();
  const recovery::ScanReport report = recorder.Finish(recovery::ScanOutcome::Finished);
  ASSERT_EQ(report.Files.size(), 8u);
  for (const recovery::ReportedFile& file : report.Files) {
    EXPECT_EQ(file.Sha256, reporttest::Sha256Hex(reporttest::WholeFile(scratch.path() / file.Name))) << file.Name;
  }
}

struct LentCut {
  const char* name;
  std::size_t threads;
  std::uint64_t cut;
};

class LentCutBack : public ::testing::TestWithParam<LentCut> {};

// A file written from the lent chunk and cut back before the chunk is
// reclaimed: the hash of what remains on disk.
TEST_P(LentCutBack, HashesWhatRemainsOnDisk) {
  testing_support::ScratchFolder scratch;
  const std::unique_ptr<recovery::OutputFiles> native = recovery::CreateNativeOutputFiles();
  std::vector<recovery::FileDigest> digests;
  recovery::HashingOutputFiles files(
      *native, [&](recovery::OutputFiles::Handle, const recovery::FileDigest& digest) { digests.push_back(digest); },
      {}, GetParam().threads);
  ASSERT_FALSE(files.OpenFolder(scratch.path().string() + "/"));
  std::error_code error;
  const auto file = files.Create("cut.bin", recovery::OutputFiles::Creation::New, error);
  ASSERT_NE(file, recovery::OutputFiles::NoFile);
  Bytes chunk = Noise(3 * BackgroundHasher::kSnapshotStep, 16);
  files.Lend(chunk.data(), chunk.size());
  for (std::size_t at = 0; at < chunk.size(); at += 100003) {
    ASSERT_TRUE(files.Write(file, chunk.data() + at, std::min<std::size_t>(100003, chunk.size() - at), error));
  }
  ASSERT_TRUE(files.Truncate(file, GetParam().cut));
  files.Reclaim();
  std::fill(chunk.begin(), chunk.end(), 0);
  files.Close(file);
  ASSERT_EQ(digests.size(), 1u);
  const Bytes onDisk = reporttest::WholeFile(scratch.path() / "cut.bin");
  EXPECT_EQ(onDisk.size(), GetParam().cut);
  EXPECT_EQ(files.Sha256(digests[0]), reporttest::Sha256Hex(onDisk));
}

constexpr std::uint64_t kStep = BackgroundHasher::kSnapshotStep;
INSTANTIATE_TEST_SUITE_P(Cuts, LentCutBack,
                         ::testing::Values(LentCut{"BeforeAStepHere", 0, kStep - 1},
                                           LentCut{"AfterAStepHere", 0, 2 * kStep + 7},
                                           LentCut{"BeforeAStepBeside", 4, kStep - 1},
                                           LentCut{"AfterAStepBeside", 4, 2 * kStep + 7},
                                           LentCut{"ToNothingBeside", 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A named file's times are set while it is open; with the report on, the
// hashing set passes that on to the files it wraps rather than leaving the
// scan to set them by name.
TEST(HashingOutputFiles, TimesOfAnOpenFileAreSetThroughTheFilesItWraps) {
  testing_support::ScratchFolder scratch;
  const std::unique_ptr<recovery::OutputFiles> native = recovery::CreateNativeOutputFiles();
  recovery::HashingOutputFiles files(*native, [](recovery::OutputFiles::Handle, const recovery::FileDigest&) {}, {});
  ASSERT_FALSE(files.OpenFolder(scratch.path().string() + "/"));
  std::error_code error;
  const recovery::OutputFiles::Handle file = files.Create("timed.bin", recovery::OutputFiles::Creation::New, error);
  ASSERT_NE(file, recovery::OutputFiles::NoFile) << error.message();
  const std::uint8_t byte = 't';
  ASSERT_TRUE(files.Write(file, &byte, 1, error));
  EXPECT_TRUE(files.SetOpenTimes(file, 1622903420, 1622851200));
  files.Close(file);
  struct stat info{};
  ASSERT_EQ(::stat((scratch.path() / "timed.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1622903420);
  EXPECT_EQ(info.st_atim.tv_sec, 1622851200);
}

// The hashing threads are counted from the cores this process may run on (as
// taskset or a container narrows them), not from the whole machine's.
TEST(BackgroundHasher, DefaultThreadsFollowTheCoresThisThreadMayRunOn) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t onOne = BackgroundHasher::DefaultThreads();
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(onOne, 1u);
  const auto allowed = static_cast<std::size_t>(CPU_COUNT(&before));
  EXPECT_EQ(BackgroundHasher::DefaultThreads(), std::clamp<std::size_t>(allowed > 1 ? allowed - 1 : 1, 1, 4));
}

}  // namespace
