// libdeflate beside the streaming decoders of bench_gzip_decoders.cpp: each
// member decoded whole, into a buffer of the size its trailer gives, as the
// library requires.

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include "GzipCorpus.h"

namespace {

using gzipcorpus::Bytes;

void LibdeflateWholeBuffer(benchmark::State& state) {
  const auto& files = gzipcorpus::Files();
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  Bytes out;
  std::int64_t ended = 0;
  for (auto _ : state) {
    for (const Bytes& file : files) {
      out.resize(gzipcorpus::DecodedSize(file));
      std::size_t in = 0, written = 0;
      ended += libdeflate_gzip_decompress_ex(decompressor, file.data(), file.size(), out.data(), out.size(), &in,
                                             &written) == LIBDEFLATE_SUCCESS;
    }
  }
  libdeflate_free_decompressor(decompressor);
  state.counters["members_ended"] = static_cast<double>(ended) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * gzipcorpus::TotalSize());
}

BENCHMARK(LibdeflateWholeBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
