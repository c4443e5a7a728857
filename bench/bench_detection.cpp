// DetectFileStart over random 512-byte sectors with 60 searched formats of
// realistic scripts (one to three lines, two to eight items each), and with
// the shipped catalogue, every format searched.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/FileTypes.h"
#include "platform/Utils.h"
#include "recovery/FileDetection.h"

namespace {

constexpr std::size_t kSectorSize = 512;
// 8 MiB holds exactly 16,384 sectors, so no sector is cut short at the end.
constexpr std::size_t kChunkBytes = 8 * 1024 * 1024;

// Start signatures as people write them: magic bytes at offset 0 for most,
// a few behind a header (ftyp boxes, RIFF forms, tar, ISO 9660).
const char* const kScripts[] = {
    "0=#$FF,1=#$D8,2=#$FF,3=#$E0\r\n0=#$FF,1=#$D8,2=#$FF,3=#$E1",
    "0=#$89,1=#$50,2=#$4E,3=#$47,4=#$0D,5=#$0A,6=#$1A,7=#$0A",
    "0=#$47,1=#$49,2=#$46,3=#$38,4=#$39,5=#$61\r\n0=#$47,1=#$49,2=#$46,3=#$38,4=#$37,5=#$61",
    "0=#$42,1=#$4D,6=#0,7=#0,8=#0,9=#0",
    "0=#$52,1=#$49,2=#$46,3=#$46,8=#$57,9=#$45,10=#$42,11=#$50",
    "0=#$38,1=#$42,2=#$50,3=#$53,4=#0,5=#1",
    "0=#0,1=#0,2=#1,3=#0,4=#1",
    "4=#$66,5=#$74,6=#$79,7=#$70,8=#$61,9=#$76,10=#$69,11=#$66",
    "4=#$66,5=#$74,6=#$79,7=#$70,8=#$68,9=#$65,10=#$69,11=#$63",
    "0=#0,1=#0,2=#0,3=#$0C,4=#$6A,5=#$50,6=#$20,7=#$20",
    "0=#$53,1=#$49,2=#$4D,3=#$50,4=#$4C,5=#$45",
    "0=#$49,1=#$49,2=#$2A,3=#0\r\n0=#$4D,1=#$4D,2=#0,3=#$2A",
    "0=#$50,1=#$4B,2=#3,3=#4,30=#$5B,31=#$43",
    "0=#$50,1=#$4B,2=#3,3=#4,30=#$6D,31=#$69,32=#$6D,33=#$65",
    "0=#$25,1=#$50,2=#$44,3=#$46,4=#$2D",
    "0=#$25,1=#$21,2=#$50,3=#$53",
    "0=#$7B,1=#$5C,2=#$72,3=#$74,4=#$66",
    "0=#$D0,1=#$CF,2=#$11,3=#$E0,4=#$A1,5=#$B1,6=#$1A,7=#$E1",
    "0=#$41,1=#$54,2=#$26,3=#$54,4=#$46,5=#$4F,6=#$52,7=#$4D",
    "0=#$21,1=#$3C,2=#$61,3=#$72,4=#$63,5=#$68,6=#$3E",
    "0=#$52,1=#$61,2=#$72,3=#$21,4=#$1A,5=#7,6=#1,7=#0",
    "0=#$52,1=#$61,2=#$72,3=#$21,4=#$1A,5=#7,6=#0",
    "0=#$37,1=#$7A,2=#$BC,3=#$AF,4=#$27,5=#$1C",
    "0=#$1F,1=#$8B,2=#8",
    "0=#$42,1=#$5A,2=#$68,4=#$31,5=#$41,6=#$59",
    "0=#$FD,1=#$37,2=#$7A,3=#$58,4=#$5A,5=#0",
    "0=#$28,1=#$B5,2=#$2F,3=#$FD",
    "0=#4,1=#$22,2=#$4D,3=#$18",
    "0=#$4C,1=#$5A,2=#$49,3=#$50,4=#1",
    "257=#$75,258=#$73,259=#$74,260=#$61,261=#$72",
    "0=#$4D,1=#$53,2=#$43,3=#$46,4=#0,5=#0,6=#0,7=#0",
    "0=#$49,1=#$44,2=#$33,3=#3\r\n0=#$49,1=#$44,2=#$33,3=#4\r\n0=#$FF,1=#$FB,2=#$90",
    "0=#$52,1=#$49,2=#$46,3=#$46,8=#$57,9=#$41,10=#$56,11=#$45",
    "0=#$66,1=#$4C,2=#$61,3=#$43,4=#0",
    "0=#$4F,1=#$67,2=#$67,3=#$53,4=#0,5=#2,28=#1,29=#$76",
    "0=#$4F,1=#$67,2=#$67,3=#$53,4=#0,5=#2,28=#$4F,29=#$70",
    "0=#$46,1=#$4F,2=#$52,3=#$4D,8=#$41,9=#$49,10=#$46,11=#$46",
    "4=#$66,5=#$74,6=#$79,7=#$70,8=#$4D,9=#$34,10=#$41",
    "0=#$4D,1=#$54,2=#$68,3=#$64,4=#0,5=#0,6=#0,7=#6",
    "0=#$2E,1=#$73,2=#$6E,3=#$64",
    "0=#$63,1=#$61,2=#$66,3=#$66,4=#0,5=#1",
    "0=#$52,1=#$49,2=#$46,3=#$46,8=#$41,9=#$56,10=#$49,11=#$20",
    "4=#$66,5=#$74,6=#$79,7=#$70,8=#$71,9=#$74\r\n4=#$6D,5=#$6F,6=#$6F,7=#$76",
    "4=#$66,5=#$74,6=#$79,7=#$70,8=#$33,9=#$67,10=#$70",
    "0=#$1A,1=#$45,2=#$DF,3=#$A3",
    "0=#$30,1=#$26,2=#$B2,3=#$75,4=#$8E,5=#$66,6=#$CF,7=#$11",
    "0=#$46,1=#$4C,2=#$56,3=#1",
    "0=#0,1=#0,2=#1,3=#$BA\r\n0=#0,1=#0,2=#1,3=#$B3",
    "0=#$46,1=#$72,2=#$6F,3=#$6D,4=#$20",
    "0=#$53,1=#$51,2=#$4C,3=#$69,4=#$74,5=#$65,6=#$20,7=#$66",
    "0=#$4D,1=#$5A,2=#$90,3=#0\r\n0=#$4D,1=#$5A,2=#$50,3=#0",
    "0=#$7F,1=#$45,2=#$4C,3=#$46,4=#2",
    "0=#$CA,1=#$FE,2=#$BA,3=#$BE",
    "0=#0,1=#1,2=#0,3=#0,4=#0\r\n0=#$4F,1=#$54,2=#$54,3=#$4F",
    "0=#$77,1=#$4F,2=#$46,3=#$46\r\n0=#$77,1=#$4F,2=#$46,3=#$32",
    "32769=#$43,32770=#$44,32771=#$30,32772=#$30,32773=#$31",
    "0=#$51,1=#$46,2=#$49,3=#$FB",
    "0=#$4B,1=#$44,2=#$4D,3=#$56",
    "64=#$3C,65=#$3C,66=#$3C,67=#$20",
    "0=#$68,1=#$73,2=#$71,3=#$73",
};
// Stops the build when a script is added or removed without the count in the benchmark's name
// being looked at.
static_assert(sizeof(kScripts) / sizeof(kScripts[0]) == 60);

// Makes a catalogue the global DataStorage, which the detection works on, for the life of one
// benchmark call. It owns the storage and resets the global to null, not to an earlier value, so
// two scopes must not overlap.
class CatalogueScope {
 public:
  explicit CatalogueScope(std::unique_ptr<TDataStorage> storage) : storage_(std::move(storage)) {
    // The flags come first, so that PrepareFormats sees every format as searched; the global must
    // be set before it too, as it takes no argument.
    for (int i = 0; i < storage_->Formats.Count(); ++i) storage_->Formats[i]->Search = true;
    DataStorage = storage_.get();
    PrepareFormats();
  }
  // The body runs before the member is destroyed, so the global is cleared while the storage still
  // exists and never dangles.
  ~CatalogueScope() { DataStorage = nullptr; }
  int Count() const { return storage_->Formats.Count(); }

 private:
  std::unique_ptr<TDataStorage> storage_;
};

// Builds the catalogue in memory from the scripts above. The storage's constructor wants a file
// name, but nothing is loaded here.
std::unique_ptr<TDataStorage> SixtyFormats() {
  auto storage = std::make_unique<TDataStorage>("unused.ini");
  int order = 0;
  for (const char* script : kScripts) {
    auto format = std::make_unique<TFormat>();
    format->Title = "format " + std::to_string(order);
    // The title has used the number already, so the first format is "format 0" with Order 0 and
    // the last "format 59" with Order 59.
    format->Order = order++;
    format->ScanBytes = script;
    storage->Formats.Add(std::move(format));
  }
  return storage;
}

std::unique_ptr<TDataStorage> ShippedCatalogue() {
  // The path starts from the program's own folder, not the working directory, so the benchmark can
  // be started from anywhere, but the program must sit in a folder beside bin.
  auto storage = std::make_unique<TDataStorage>(GetProgramFolder() + "../bin/SalvixPro.ini");
  storage->LoadFormats();
  return storage;
}

// Random bytes shared by both benchmarks. The lambda fills them at the first call only, which
// matters because the library may call a benchmark function several times while it settles on an
// iteration count.
const std::vector<std::uint8_t>& RandomChunk() {
  static const std::vector<std::uint8_t> chunk = [] {
    std::vector<std::uint8_t> bytes(kChunkBytes);
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const std::uint64_t word = random();
      // Cuts each 64-bit word into eight bytes, lowest first: 0x0102030405060708 gives 08, 07 and
      // so on to 01. The size is a multiple of 8, so the last word does not run over.
      for (std::size_t b = 0; b < 8; ++b) bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return bytes;
  }();
  return chunk;
}

// Takes over the storage and times one sector per iteration. Loading and preparing the formats
// happen before the loop and are not counted.
void DetectOverRandomSectors(benchmark::State& state, std::unique_ptr<TDataStorage> storage) {
  const CatalogueScope catalogue(std::move(storage));
  // With no formats the loop would time a search for nothing and report a splendid speed, so the
  // benchmark is marked as failed instead.
  if (catalogue.Count() == 0) {
    state.SkipWithError("catalogue not found");
    return;
  }
  const std::vector<std::uint8_t>& chunk = RandomChunk();
  const std::size_t sectors = chunk.size() / kSectorSize;
  std::string prefix, extension;
  std::size_t next = 0;
  std::int64_t starts = 0;
  for (auto _ : state) {
    // The sector and the whole chunk are both handed over. Script offsets reach 32773, far past
    // the 512 bytes of one sector.
    starts += DetectFileStart(chunk.data() + next * kSectorSize, kSectorSize, prefix, extension, chunk);
    // After sector 16,383 the walk begins again at 0, so any number of iterations stays within the
    // chunk.
    if (++next == sectors) next = 0;
  }
  // One item is one sector, so items per second reads as sectors per second.
  state.SetItemsProcessed(state.iterations());
  state.counters["formats"] = catalogue.Count();
  // Summed over all iterations; compare it between runs only in relation to their iteration
  // counts.
  state.counters["starts"] = static_cast<double>(starts);
}

void BM_DetectFileStart_SixtyFormats(benchmark::State& state) {
  DetectOverRandomSectors(state, SixtyFormats());
}
BENCHMARK(BM_DetectFileStart_SixtyFormats);

// The number of formats depends on the file, so read the time together with the "formats" counter.
void BM_DetectFileStart_ShippedCatalogue(benchmark::State& state) {
  DetectOverRandomSectors(state, ShippedCatalogue());
}
BENCHMARK(BM_DetectFileStart_ShippedCatalogue);

}  // namespace

BENCHMARK_MAIN();
