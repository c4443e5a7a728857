// Throughput of ReadSectors over a disk image in the page cache, in chunks of
// 5000 sectors as the scan reads them. The image is named by
// SALVIX_READ_IMAGE; bench/read_throughput.sh makes it and compares with dd.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "drives/IORoutines.h"
#include "platform/linux/LinuxKernel.h"

namespace {

constexpr std::uint16_t kChunkSectors = 5000;

void ReadWholeImage(benchmark::State& state) {
  const char* image = std::getenv("SALVIX_READ_IMAGE");
  if (!image || !*image) {
    state.SkipWithError("set SALVIX_READ_IMAGE to a disk image");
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
  platform::SetCurrentKernel(&kernel);
  InitIORoutines();
  const auto drive = static_cast<std::uint8_t>(*letter - 'A' + 1);
  TDiskGeometry geometry;
  if (!GetDiskGeometry(drive, geometry) || geometry.TotalSectors == 0) {
    state.SkipWithError("no geometry for the image");
  } else {
    std::vector<std::uint8_t> buffer(std::size_t{kChunkSectors} * geometry.BytesPerSector);
    for (auto _ : state) {
      for (std::uint64_t first = 0; first < geometry.TotalSectors; first += kChunkSectors) {
        const auto count = static_cast<std::uint16_t>(std::min<std::uint64_t>(kChunkSectors, geometry.TotalSectors - first));
        if (!ReadSectors(drive, first, count, buffer.data())) {
          state.SkipWithError("a read failed");
          break;
        }
      }
      benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * geometry.TotalSectors *
                            geometry.BytesPerSector);
  }
  FinalizeIORoutines();
  platform::SetCurrentKernel(nullptr);
}

BENCHMARK(ReadWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
