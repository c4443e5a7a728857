// A chunk read by a crew: pieces of 256 KiB cover the chunk exactly once, and
// are cut only where the source allows reads at once; one piece failing
// fails the whole read.

#include "recovery/CrewRead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using recovery::ReadWithCrew;
using recovery::WorkerCrew;

// Checks how a chunk is split among a crew's threads, using an in-memory source whose bytes follow
// from their sector numbers. ReadWithCrew reaches ReadInside, which logs the read and fills the
// caller's buffer; the tests then compare the buffer with the expected pattern and the log with
// the expected pieces. The log grows over a source's whole life, so the tests that count pieces
// make a new source for each read.
constexpr std::uint32_t kSector = 512;

// A source whose sector s holds the low byte of s in every position; it
// records every read and the thread that made it.
class RecordingSource final : public platform::SectorSource {
 public:
  RecordingSource(std::uint64_t sectors, bool together, std::uint32_t sectorSize = kSector)
      : sectors_(sectors), together_(together), sectorSize_(sectorSize) {}

  // The sector whose read fails. The default, the largest 64-bit value, lies past any range used
  // here, so nothing fails. It is read without the lock, so set it before reading starts.
  std::uint64_t failing = ~std::uint64_t{0};

  struct Read {
    std::uint64_t first;
    std::uint32_t count;
    std::thread::id thread;
  };
  std::vector<Read> Reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  std::uint32_t SectorSize() const override { return sectorSize_; }
  std::uint64_t SectorCount() const override { return sectors_; }
  std::optional<std::uint64_t> CurrentSectorCount() override { return sectors_; }
  bool ReadsMayRunTogether() const override { return together_; }

 protected:
  bool ReadInside(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) override {
    {
      // Crew threads may arrive here together, so the log needs the lock. It is released before
      // the buffer is filled, which lets the fills overlap in time.
      std::lock_guard lock(mutex_);
      reads_.push_back({first, count, std::this_thread::get_id()});
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      std::memset(buffer + std::size_t{k} * sectorSize_, static_cast<int>((first + k) & 0xFF), sectorSize_);
    }
    // Fails when `failing` lies in [first, first + count): with 2600, a read of 512 sectors from
    // 2560 fails, one from 3072 does not. The buffer is filled and the read logged either way.
    return failing < first || failing >= first + count;
  }

 private:
  std::uint64_t sectors_;
  bool together_;
  std::uint32_t sectorSize_;
  std::mutex mutex_;
  std::vector<Read> reads_;
};

bool HoldsSectors(const std::vector<std::uint8_t>& buffer, std::uint64_t first, std::uint32_t sectorSize = kSector) {
  // With 512-byte sectors and first = 777, byte 512 belongs to sector 778 and must be 778 & 0xFF =
  // 10.
  for (std::size_t at = 0; at < buffer.size(); ++at) {
    if (buffer[at] != static_cast<std::uint8_t>((first + at / sectorSize) & 0xFF)) return false;
  }
  return true;
}

struct PieceRow {
  const char* name;
  unsigned members;
  bool together;
  std::uint32_t sectorSize;
  std::uint32_t count;
  // The bytes divided by 256 KiB, rounded up: 1025 sectors of 512 give 3. It is 1 for a single
  // member or a source that forbids reads together.
  std::size_t reads;  // how many pieces
};

class CrewReadPieces : public ::testing::TestWithParam<PieceRow> {};

TEST_P(CrewReadPieces, CoverTheChunkExactlyOnceInPiecesOfAQuarterMebibyte) {
  const PieceRow& row = GetParam();
  RecordingSource source(100000, row.together, row.sectorSize);
  WorkerCrew crew(row.members);
  ASSERT_EQ(crew.Size(), row.members);
  std::vector<std::uint8_t> buffer(std::size_t{row.count} * row.sectorSize);
  // Not zero, so a piece that lost the chunk's offset would show: sector 777 holds 9, sector 0
  // holds 0.
  const std::uint64_t first = 777;
  ASSERT_TRUE(ReadWithCrew(source, first, row.count, buffer.data(), crew));
  EXPECT_TRUE(HoldsSectors(buffer, first, row.sectorSize));

  std::vector<RecordingSource::Read> reads = source.Reads();
  ASSERT_EQ(reads.size(), row.reads);
  // Threads log their pieces in whatever order they run, so the gap check below needs them sorted.
  std::sort(reads.begin(), reads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::uint64_t next = first;
  for (const auto& read : reads) {
    EXPECT_EQ(read.first, next) << "pieces neither overlap nor leave gaps";
    if (row.reads > 1) {
      // A sector is never split, so one of 512 KiB makes a piece above the usual limit.
      EXPECT_LE(std::uint64_t{read.count} * row.sectorSize, std::max(256u << 10, row.sectorSize));
    }
    next += read.count;
  }
  // Catches a missing tail, which the loop cannot see.
  EXPECT_EQ(next, first + row.count);
  if (row.reads == 1) {
    EXPECT_EQ(reads[0].thread, std::this_thread::get_id()) << "read at once, by the caller";
  }
}

// 5000 sectors of 512 bytes is the scan's chunk by default.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrewReadPieces,
    ::testing::Values(PieceRow{"OneWorkerReadsItAll", 1, true, 512, 5000, 1},
                      PieceRow{"FourWorkersTenPieces", 4, true, 512, 5000, 10},
                      PieceRow{"ALastPieceShorter", 3, true, 512, 1025, 3},
                      PieceRow{"LargeSectors", 4, true, 4096, 640, 10},
                      PieceRow{"SectorsLargerThanAPiece", 4, true, 1 << 19, 3, 3},
                      PieceRow{"NoMoreThanAPiece", 4, true, 512, 512, 1},
                      PieceRow{"OneSector", 4, true, 512, 1, 1},
                      PieceRow{"ASourceReadByOneThreadOnly", 4, false, 512, 5000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrewRead, OnePieceFailingFailsTheRead) {
  // The chunk's first sector, one inside it and its last.
  for (std::uint64_t failing : {std::uint64_t{0}, std::uint64_t{2600}, std::uint64_t{4999}}) {
    RecordingSource source(100000, true);
    source.failing = failing;
    WorkerCrew crew(4);
    std::vector<std::uint8_t> buffer(5000 * kSector);
    EXPECT_FALSE(ReadWithCrew(source, 0, 5000, buffer.data(), crew)) << "sector " << failing;
    EXPECT_EQ(source.Reads().size(), 10u) << "every piece is read all the same";
  }
}

// The range is checked as Read checks it: nothing past the source's end is read.
TEST(CrewRead, ARangePastTheEndFailsAsOneReadWould) {
  RecordingSource source(6000, true);
  WorkerCrew crew(4);
  std::vector<std::uint8_t> buffer(5000 * kSector);
  EXPECT_FALSE(ReadWithCrew(source, 2000, 5000, buffer.data(), crew));
  for (const auto& read : source.Reads()) EXPECT_LE(read.first + read.count, 6000u);
  // Ends exactly at sector 6000, the last range that fits.
  EXPECT_TRUE(ReadWithCrew(source, 1000, 5000, buffer.data(), crew));
  EXPECT_TRUE(HoldsSectors(buffer, 1000));
}

}  // namespace
