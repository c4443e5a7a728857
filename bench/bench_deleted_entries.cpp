// Time to list the deleted entries of a file system, as a scan with original
// names does before its first sector. The image is named by
// SALVIX_ENTRIES_IMAGE; bench/original_names.sh makes one of 100,000 deleted
// files. And the time to place 100,000 listed entries in a free-space view
// of 100,000 runs (a card whose live and free space alternate finely).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/DeletedEntries.h"
#include "platform/linux/LinuxKernel.h"
#include "recovery/OriginalNames.h"

namespace {

void ListDeletedEntriesOfImage(benchmark::State& state) {
  const char* image = std::getenv("SALVIX_ENTRIES_IMAGE");
  if (!image || !*image) {
    state.SkipWithError("set SALVIX_ENTRIES_IMAGE to a disk image");
    return;
  }
  platform::LinuxKernel::Options options;
  options.configFolder = "/nonexistent/";  // no drives.conf: only the image is mapped
  platform::LinuxKernel kernel(options);
  std::string error;
  const std::optional<char> letter = kernel.MapSource(image, 0, &error);
  if (!letter) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t entries = 0;
  for (auto _ : state) {
    const auto listing = platform::ListDeletedEntries(kernel, *letter);
    if (!listing) {
      state.SkipWithError("the image could not be read");
      return;
    }
    entries = listing->entries.size();
    benchmark::DoNotOptimize(listing->entries.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(ListDeletedEntriesOfImage)->Unit(benchmark::kMillisecond)->Iterations(1);

void NamesInAViewOfManyRuns(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  // Free clusters of 4 KiB between live ones; an entry begins in each.
  std::vector<platform::ByteRun> runs;
  platform::DeletedEntryListing listing{{"FAT32"}, {}, false};
  for (std::uint64_t i = 0; i < count; ++i) {
    runs.push_back({i * 8192, 4096});
    platform::DeletedEntry entry;
    entry.name = "f" + std::to_string(i) + ".jpg";
    entry.firstByte = i * 8192;
    entry.size = 4096;
    entry.runs = {{i * 8192, 4096}};
    listing.entries.push_back(std::move(entry));
  }
  std::size_t named = 0;
  for (auto _ : state) {
    const auto names = recovery::OriginalNames::FromListing(listing, 512, recovery::ViewPositions(runs));
    named = names.Count();
    benchmark::DoNotOptimize(named);
  }
  state.counters["entries"] = static_cast<double>(named);
}
BENCHMARK(NamesInAViewOfManyRuns)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
