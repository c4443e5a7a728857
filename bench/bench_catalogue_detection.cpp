// How fast the shipped catalogue, every format searched, rejects sectors of
// the kinds a drive is mostly made of: noise (compressed data), zeros and
// erased flash (all bits set).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "formats/FileTypes.h"
#include "recovery/FileDetection.h"

namespace {

constexpr std::uint32_t SectorSize = 512;
// 8 MiB, or 16,384 sectors of 512 bytes.
constexpr std::size_t ChunkSize = 8u << 20;

// Fills the global DataStorage from the shipped file for as long as the object lives.
class ShippedCatalogue {
 public:
  ShippedCatalogue() {
    InitFileTypes(std::string(SALVIX_BIN_DIR) + "/SalvixPro.ini");
    // Every flag is set before PrepareFormats runs, so that it prepares the full set.
    for (int i = 0; i < DataStorage->Formats.Count(); ++i) DataStorage->Formats[i]->Search = true;
    PrepareFormats();
  }
  ~ShippedCatalogue() { FinalizeFileTypes(); }  // unmodified: the file is not written
};

void DetectEverySector(benchmark::State& state, const std::vector<std::uint8_t>& chunk) {
  // Static, so the catalogue is loaded at the first call only, outside the timed loop, and shared
  // by the benchmarks until the program exits.
  static ShippedCatalogue catalogue;
  const std::span<const std::uint8_t> buffer(chunk);
  std::string prefix;
  std::string extension;
  std::int64_t starts = 0;
  for (auto _ : state) {
    // One iteration covers the whole chunk, so the reported time is for 16,384 calls.
    for (std::size_t offset = 0; offset < chunk.size(); offset += SectorSize)
      starts += DetectFileStart(chunk.data() + offset, SectorSize, prefix, extension, buffer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
  // A total over all iterations, so it grows with their number.
  state.counters["starts"] = static_cast<double>(starts);
}

void BM_RandomSectors(benchmark::State& state) {
  std::vector<std::uint8_t> chunk(ChunkSize);
  // The fixed seed gives the same sectors in each run, which keeps results comparable.
  std::mt19937_64 random(1);
  for (std::size_t i = 0; i < chunk.size(); i += 8) {
    const std::uint64_t word = random();
    // Low byte first, whatever the machine's byte order. The chunk size is a multiple of 8, so the
    // last word fits exactly.
    for (int b = 0; b < 8; ++b) chunk[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  DetectEverySector(state, chunk);
}
BENCHMARK(BM_RandomSectors)->Unit(benchmark::kMillisecond);

void BM_ZeroSectors(benchmark::State& state) {
  DetectEverySector(state, std::vector<std::uint8_t>(ChunkSize, 0x00));
}
BENCHMARK(BM_ZeroSectors)->Unit(benchmark::kMillisecond);

void BM_ErasedSectors(benchmark::State& state) {
  DetectEverySector(state, std::vector<std::uint8_t>(ChunkSize, 0xFF));
}
BENCHMARK(BM_ErasedSectors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
