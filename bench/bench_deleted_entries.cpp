// Time to list the deleted entries of a file system, as a scan with original
// names does before its first sector. The image is named by
// SALVIX_ENTRIES_IMAGE; bench/original_names.sh makes one of 100,000 deleted
// files and also times the scan with the option on and off.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/DeletedEntries.h"
#include "platform/linux/LinuxKernel.h"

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

}  // namespace

BENCHMARK_MAIN();
