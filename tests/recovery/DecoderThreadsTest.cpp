// The decoding threads that finders of compressed files run on: many files
// at once, each decoded in order; answers as if decoded on the caller's
// thread; the bytes queued bounded for a file and for all together; a file
// let go while its decoder works; no thread at all.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "recovery/ends/DecoderThreads.h"
#include "recovery/ends/FileEndFinders.h"

namespace {

using recovery::EndAnswer;
using recovery::FileEndFinder;
using recovery::ends::DecoderThreads;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Holds decoders until opened.
class Gate {
 public:
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

constexpr std::uint8_t kEnd = 0xEE;

// Keeps every byte it is fed, in order, and ends the file after the first
// kEnd byte; waits at its gate before each piece.
class MarkerDecoder final : public FileEndFinder {
 public:
  MarkerDecoder(Bytes& seen, Gate* gate) : seen_(seen), gate_(gate) {}
  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (gate_ != nullptr) gate_->Pass();
    for (std::uint8_t byte : bytes) {
      seen_.push_back(byte);
      if (byte == kEnd) return recovery::EndedAt(seen_.size());
    }
    return recovery::UnknownAt(0);
  }

 private:
  Bytes& seen_;
  Gate* gate_;
};

// Tells which thread let it go.
class WatchedDecoder final : public FileEndFinder {
 public:
  WatchedDecoder(std::thread::id& goneOn, std::uint64_t end) : goneOn_(goneOn), end_(end) {}
  ~WatchedDecoder() override { goneOn_ = std::this_thread::get_id(); }
  EndAnswer Feed(std::span<const std::uint8_t>) override { return recovery::UnknownAt(0); }
  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    return end_ <= size ? std::optional<std::uint64_t>(end_) : std::nullopt;
  }

 private:
  std::thread::id& goneOn_;
  std::uint64_t end_;
};

// Ends its file at once, and tells which thread let it go.
class EndingDecoder final : public FileEndFinder {
 public:
  explicit EndingDecoder(std::atomic<bool>& gone) : gone_(gone) {}
  ~EndingDecoder() override { gone_ = std::this_thread::get_id() != scan_; }
  EndAnswer Feed(std::span<const std::uint8_t>) override { return recovery::EndedAt(10); }
  std::thread::id scan_ = std::this_thread::get_id();

 private:
  std::atomic<bool>& gone_;
};

Bytes Filler(std::size_t size, std::uint8_t value = 0x11) { return Bytes(size, value); }

// Feeds `bytes` to `finder` in pieces of `piece`; answers the bytes fed.
std::size_t FeedAll(FileEndFinder& finder, const Bytes& bytes, std::size_t piece, std::atomic<std::size_t>* fed) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t size = std::min(piece, bytes.size() - at);
    (void)finder.Feed({bytes.data() + at, size});
    at += size;
    if (fed != nullptr) fed->store(at);
  }
  return at;
}

struct ManyFilesCase {
  std::size_t threads;
  std::size_t files;
};

class DecoderThreadsManyFiles : public ::testing::TestWithParam<ManyFilesCase> {};

TEST_P(DecoderThreadsManyFiles, EachFileIsDecodedInOrderAndEndsWhereItsDecoderSays) {
  DecoderThreads threads(GetParam().threads);
  std::mt19937 random(26);
  const std::size_t count = GetParam().files;
  std::vector<Bytes> contents(count);
  std::vector<std::optional<std::uint64_t>> ends(count);
  for (std::size_t i = 0; i < count; ++i) {
    contents[i] = Filler(1 + random() % 300'000, static_cast<std::uint8_t>(i));
    if (i % 3 != 2) {
      const std::size_t at = random() % contents[i].size();
      contents[i][at] = kEnd;
      ends[i] = at + 1;
    }
  }
  std::vector<Bytes> seen(count);
  std::vector<std::unique_ptr<FileEndFinder>> finders;
  for (std::size_t i = 0; i < count; ++i) {
    finders.push_back(recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seen[i], nullptr), threads));
  }
  // Fed in turns, in pieces of up to a few sectors, as a scan of files
  // closed one after another would if they lay interleaved.
  std::vector<std::size_t> at(count, 0);
  for (bool more = true; more;) {
    more = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (at[i] == contents[i].size()) continue;
      const std::size_t size = std::min<std::size_t>(1 + random() % 4096, contents[i].size() - at[i]);
      (void)finders[i]->Feed({contents[i].data() + at[i], size});
      at[i] += size;
      if (at[i] == contents[i].size()) (void)finders[i]->EndReady(contents[i].size());  // closed: handed over, not waited for
      more = true;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(finders[i]->EndAtClose(contents[i].size()), ends[i]) << "file " << i;
    EXPECT_TRUE(finders[i]->EndReady(contents[i].size()));
    // Every byte the decoder saw is the file's, in order, up to its end.
    ASSERT_LE(seen[i].size(), contents[i].size());
    EXPECT_TRUE(std::equal(seen[i].begin(), seen[i].end(), contents[i].begin())) << "file " << i;
    EXPECT_EQ(seen[i].size() >= contents[i].size(), !ends[i] || *ends[i] == contents[i].size()) << "file " << i;
  }
  EXPECT_LE(threads.ThreadsStarted(), GetParam().threads);
  if (GetParam().threads > 0) {
    EXPECT_GE(threads.ThreadsStarted(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderThreadsManyFiles,
                         ::testing::Values(ManyFilesCase{0, 5}, ManyFilesCase{1, 1}, ManyFilesCase{1, 12},
                                           ManyFilesCase{3, 12}, ManyFilesCase{8, 40}),
                         [](const auto& info) {
                           return std::to_string(info.param.threads) + "Threads" + std::to_string(info.param.files) +
                                  "Files";
                         });

// Waits up to a few seconds for `done`.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(DecoderThreads, AFileTooFarAheadOfItsDecoderWaitsForIt) {
  DecoderThreads threads(2);
  Gate gate;
  Bytes seen;
  auto finder = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seen, &gate), threads);
  const Bytes bytes = Filler(3 * DecoderThreads::kMaxLagPerFile);
  std::atomic<std::size_t> fed = 0;
  std::thread feeder([&] { FeedAll(*finder, bytes, 4096, &fed); });
  // The feeder stops once a file's worth of lag is queued behind the held decoder.
  ASSERT_TRUE(Eventually([&] { return fed.load() >= DecoderThreads::kMaxLagPerFile; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(fed.load(), DecoderThreads::kMaxLagPerFile + 2 * 64 * 1024);
  gate.Open();
  feeder.join();
  EXPECT_EQ(finder->EndAtClose(bytes.size()), std::nullopt);
  EXPECT_EQ(seen.size(), bytes.size());
}

TEST(DecoderThreads, FilesClosedFasterThanDecodedWaitOnceAllTogetherHaveTheirShareQueued) {
  DecoderThreads threads(2);
  Gate gate;
  const std::size_t each = DecoderThreads::kMaxLagPerFile / 2;
  const std::size_t files = 2 * DecoderThreads::kMaxQueued / each;
  std::vector<Bytes> seen(files);
  std::vector<std::unique_ptr<FileEndFinder>> closed;
  std::atomic<std::size_t> fed = 0;
  std::thread scan([&] {
    for (std::size_t i = 0; i < files; ++i) {
      closed.push_back(recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seen[i], &gate), threads));
      FeedAll(*closed.back(), Filler(each), 65536, nullptr);
      (void)closed.back()->EndReady(each);
      fed += each;
    }
  });
  ASSERT_TRUE(Eventually([&] { return fed.load() >= DecoderThreads::kMaxQueued; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(fed.load(), DecoderThreads::kMaxQueued + each);
  gate.Open();
  scan.join();
  for (std::size_t i = 0; i < files; ++i) {
    EXPECT_EQ(closed[i]->EndAtClose(each), std::nullopt);
    EXPECT_EQ(seen[i].size(), each) << "file " << i;
  }
}

TEST(DecoderThreads, ReadyOnlyOnceTheDecoderHasEveryByte) {
  DecoderThreads threads(1);
  Gate gate;
  Bytes seen;
  Bytes bytes = Filler(100'000);
  bytes[70'000] = kEnd;
  auto finder = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seen, &gate), threads);
  FeedAll(*finder, bytes, 512, nullptr);
  EXPECT_FALSE(finder->EndReady(bytes.size()));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(finder->EndReady(bytes.size()));
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return finder->EndReady(bytes.size()); }));
  EXPECT_EQ(finder->EndAtClose(bytes.size()), 70'001u);
}

TEST(DecoderThreads, AClosedFilesEndIsWorkedOutOnADecodingThreadWhichLetsItsDecoderGo) {
  DecoderThreads threads(2);
  std::thread::id goneOn;
  auto finder = recovery::ends::InBackground(std::make_unique<WatchedDecoder>(goneOn, 90'000), threads);
  FeedAll(*finder, Filler(100'000), 512, nullptr);
  ASSERT_TRUE(Eventually([&] { return finder->EndReady(100'000); }));
  // Asked for at close: the end found there, its decoder already gone
  // (with its memory) on the thread that decoded it.
  EXPECT_NE(goneOn, std::thread::id());
  EXPECT_NE(goneOn, std::this_thread::get_id());
  EXPECT_EQ(finder->EndAtClose(100'000), 90'000u);
}

TEST(DecoderThreads, ADecoderThatEndedItsFileIsLetGoOnItsThreadBeforeTheFileCloses) {
  DecoderThreads threads(2);
  std::atomic<bool> goneElsewhere = false;
  auto finder = recovery::ends::InBackground(std::make_unique<EndingDecoder>(goneElsewhere), threads);
  const Bytes bytes = Filler(200'000);
  EndAnswer answer;
  ASSERT_TRUE(Eventually([&] {
    answer = finder->Feed({bytes.data(), 70'000});
    return answer.Kind == recovery::EndKind::Ended;
  }));
  EXPECT_EQ(answer.End, 10u);
  EXPECT_TRUE(goneElsewhere.load());
  EXPECT_EQ(finder->EndAtClose(bytes.size()), 10u);
}

TEST(DecoderThreads, WithoutThreadsTheCallerDecodesAndWorksOutTheEnd) {
  DecoderThreads threads(0);
  std::thread::id goneOn;
  auto finder = recovery::ends::InBackground(std::make_unique<WatchedDecoder>(goneOn, 90'000), threads);
  FeedAll(*finder, Filler(100'000), 512, nullptr);
  EXPECT_TRUE(finder->EndReady(100'000));
  EXPECT_EQ(finder->EndAtClose(100'000), 90'000u);
  EXPECT_EQ(finder->EndAtClose(80'000), std::nullopt);
  EXPECT_EQ(threads.ThreadsStarted(), 0u);
  finder.reset();
  EXPECT_EQ(goneOn, std::this_thread::get_id());
}

// Bytes gathered where the finder says it only gathers them change nothing:
// a finder fed every piece answers those pieces as it did the last, and
// both end alike. Without threads the answers are the same throughout.
class GatheringTwin : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GatheringTwin, AnswersAndEndsAsWhenFedEveryPiece) {
  DecoderThreads threads(GetParam());
  std::mt19937 random(7);
  Bytes bytes = Filler(700'000);
  bytes[500'000] = kEnd;
  Bytes seenFed, seenGathered;
  auto fed = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seenFed, nullptr), threads);
  auto gathering = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seenGathered, nullptr), threads);
  EndAnswer last;
  std::size_t gathered = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t size = std::min<std::size_t>(1 + random() % 3000, bytes.size() - at);
    const std::span<const std::uint8_t> piece(bytes.data() + at, size);
    const EndAnswer answer = fed->Feed(piece);
    if (gathering->Gathers() >= size) {
      gathering->Gather(piece);
      ++gathered;
      EXPECT_EQ(answer.Kind, recovery::EndKind::Unknown) << "at " << at;
      EXPECT_EQ(answer, last) << "at " << at;
    } else {
      const EndAnswer twin = gathering->Feed(piece);
      if (GetParam() == 0) {
        EXPECT_EQ(twin, answer) << "at " << at;
      }
    }
    last = answer;
    at += size;
  }
  EXPECT_GT(gathered, 100u);
  EXPECT_EQ(gathering->EndAtClose(bytes.size()), 500'001u);
  EXPECT_EQ(fed->EndAtClose(bytes.size()), 500'001u);
  EXPECT_EQ(seenGathered, seenFed);
}

INSTANTIATE_TEST_SUITE_P(Threads, GatheringTwin, ::testing::Values(0, 2));

// A drive of `bytes` read by the decoding thread, failing from `failFrom`.
FileEndFinder::DriveRead DriveOf(const Bytes& bytes, std::uint64_t failFrom = UINT64_MAX) {
  return [&bytes, failFrom](std::uint64_t offset, std::size_t size, std::uint8_t* into) {
    if (offset + size > bytes.size() || offset + size > failFrom) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, into);
    return true;
  };
}

class ReadFromTheDrive : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReadFromTheDrive, TheFilesBytesAreReadThereAndEndAsWhenHandedOver) {
  DecoderThreads threads(GetParam());
  // A file 3000 bytes into the drive, ending at its marker.
  Bytes drive = Filler(400'000, 0x33);
  drive[3000 + 250'000] = kEnd;
  Bytes seen;
  auto finder = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seen, nullptr), threads);
  finder->ReadsFromDrive(DriveOf(drive), 3000);
  // What is fed is ignored: the drive's own bytes are decoded.
  const Bytes fed = Filler(drive.size() - 3000, 0x44);
  FeedAll(*finder, fed, 512, nullptr);
  EXPECT_EQ(finder->EndAtClose(fed.size()), 250'001u);
  ASSERT_GE(seen.size(), 250'001u);
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), drive.begin() + 3000));
}

TEST_P(ReadFromTheDrive, WhereTheDriveFailsToGiveTheBytesAgainNoEndIsTold) {
  DecoderThreads threads(GetParam());
  Bytes drive = Filler(400'000, 0x33);
  drive[300'000] = kEnd;
  Bytes seen;
  auto finder = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seen, nullptr), threads);
  finder->ReadsFromDrive(DriveOf(drive, 200'000), 0);
  std::size_t ended = 0;
  for (std::size_t at = 0; at < drive.size(); at += 512) {
    const EndAnswer answer = finder->Feed({drive.data() + at, 512});
    if (answer.Kind != recovery::EndKind::Unknown) ++ended;
  }
  EXPECT_EQ(ended, 0u);
  EXPECT_EQ(finder->EndAtClose(drive.size()), std::nullopt);
  EXPECT_LT(seen.size(), 200'000u);
}

INSTANTIATE_TEST_SUITE_P(Threads, ReadFromTheDrive, ::testing::Values(0, 2));

TEST(DecoderThreads, AFileLetGoWhileDecodedDropsItsBytesAndTheThreadsGoOn) {
  DecoderThreads threads(1);
  Gate gate;
  Bytes dropped;
  {
    auto finder = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(dropped, &gate), threads);
    FeedAll(*finder, Filler(3 * 1024 * 1024), 65536, nullptr);
    (void)finder->EndReady(3 * 1024 * 1024);
  }  // let go while its first batch is held in the decoder: no wait
  gate.Open();
  Bytes seen;
  Bytes bytes = Filler(200'000, 0x22);
  bytes.back() = kEnd;
  auto next = recovery::ends::InBackground(std::make_unique<MarkerDecoder>(seen, nullptr), threads);
  FeedAll(*next, bytes, 4096, nullptr);
  EXPECT_EQ(next->EndAtClose(bytes.size()), bytes.size());
  EXPECT_EQ(seen, bytes);
  // Of the file let go, at most the batch in hand was decoded.
  EXPECT_LE(dropped.size(), 2u * 65536);
}

}  // namespace
