// The decoders the gzip end finder could use, on the same documents (see
// GzipCorpus.h), each member decoded on its own with its output thrown away
// into 64 KiB: zlib's inflate and ISA-L's isal_inflate, both streaming, the
// input fed 64 KiB at a time; then the gzip end finder itself, fed sectors
// of 512 bytes. libdeflate, which decodes whole buffers only, is measured
// beside them when it is installed (bench_gzip_decoders_libdeflate.cpp).
// Bytes per second count the compressed input, in wall-clock time (the
// finder decodes on a thread of its own).

#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "GzipCorpus.h"
#include "recovery/ends/FileEndFinder.h"

namespace {

using gzipcorpus::Bytes;
constexpr std::size_t kPiece = 64 * 1024;

void ZlibInflate(benchmark::State& state) {
  const auto& files = gzipcorpus::Files();
  Bytes out(64 * 1024);
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  std::int64_t ended = 0;
  for (auto _ : state) {
    for (const Bytes& file : files) {
      inflateReset(&z);
      int status = Z_OK;
      for (std::size_t at = 0; at < file.size() && status != Z_STREAM_END; at += kPiece) {
        z.next_in = const_cast<Bytef*>(file.data() + at);
        z.avail_in = static_cast<uInt>(std::min(kPiece, file.size() - at));
        do {
          z.next_out = out.data();
          z.avail_out = static_cast<uInt>(out.size());
          status = inflate(&z, Z_NO_FLUSH);
        } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
      }
      ended += status == Z_STREAM_END;
    }
  }
  inflateEnd(&z);
  state.counters["members_ended"] = static_cast<double>(ended) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * gzipcorpus::TotalSize());
}

void IsalInflate(benchmark::State& state) {
  const auto& files = gzipcorpus::Files();
  Bytes out(64 * 1024);
  auto isal = std::make_unique<inflate_state>();
  std::int64_t ended = 0;
  for (auto _ : state) {
    for (const Bytes& file : files) {
      isal_inflate_init(isal.get());
      isal->crc_flag = ISAL_GZIP;
      int status = ISAL_DECOMP_OK;
      for (std::size_t at = 0; at < file.size() && status >= 0 && isal->block_state != ISAL_BLOCK_FINISH;
           at += kPiece) {
        isal->next_in = const_cast<std::uint8_t*>(file.data() + at);
        isal->avail_in = static_cast<std::uint32_t>(std::min(kPiece, file.size() - at));
        do {
          isal->next_out = out.data();
          isal->avail_out = static_cast<std::uint32_t>(out.size());
          status = isal_inflate(isal.get());
        } while (status >= 0 && isal->block_state != ISAL_BLOCK_FINISH &&
                 (isal->avail_in > 0 || isal->avail_out == 0));
      }
      ended += isal->block_state == ISAL_BLOCK_FINISH && status >= 0;
    }
  }
  state.counters["members_ended"] = static_cast<double>(ended) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * gzipcorpus::TotalSize());
}

// The product's path: the finder, its decoding on a thread of its own.
void GzipEndFinder(benchmark::State& state) {
  const auto& files = gzipcorpus::Files();
  constexpr std::size_t kSector = 512;
  std::int64_t ended = 0;
  for (auto _ : state) {
    for (const Bytes& file : files) {
      auto finder = recovery::CreateFileEndFinder("gzip");
      for (std::size_t at = 0; at < file.size(); at += kSector) {
        benchmark::DoNotOptimize(finder->Feed({file.data() + at, std::min(kSector, file.size() - at)}));
      }
      ended += finder->EndAtClose(file.size()) == file.size();
    }
  }
  state.counters["members_ended"] = static_cast<double>(ended) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * gzipcorpus::TotalSize());
}

BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IsalInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GzipEndFinder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
