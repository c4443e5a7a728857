// How fast the end finders follow a file, fed in sectors of 512 bytes, next
// to the speed of the scan itself (about 2 GB/s on an image in the page
// cache): a JPEG's entropy-coded data, a stored ZIP member, MP3 frames, a
// PDF's text, 16 MiB each, a deflated ZIP member with a data descriptor and
// a gzip stream (of 64 MiB of text), bzip2 and xz streams (of 16 MiB).

#include <benchmark/benchmark.h>

#include <bzlib.h>
#include <lzma.h>

#include <random>
#include <vector>

#include "GzipCorpus.h"
#include "recovery/ends/FileEndFinder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// 16,777,216 bytes. Zip() spells this size out in its header, so the two must change together.
constexpr std::size_t kSize = 16 << 20;
constexpr std::size_t kSector = 512;

// Repeatable random bytes. With `stuffed`, a 0 follows each 0xFF, as JPEG demands within
// entropy-coded data, so no marker can appear by chance. The result may then be one byte longer
// than `size`.
Bytes Noise(std::size_t size, bool stuffed) {
  std::mt19937 random(5);
  Bytes bytes;
  // About one byte in 256 is 0xFF; room for twice as many stuffed zeros avoids a reallocation.
  bytes.reserve(size + size / 128);
  while (bytes.size() < size) {
    const auto b = static_cast<std::uint8_t>(random());
    bytes.push_back(b);
    if (stuffed && b == 0xFF) bytes.push_back(0);
  }
  return bytes;
}

void Put(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

// A start-of-image marker and a scan header, whose length of 8 counts its own two bytes, then the
// data. No end marker follows, so there is data to follow up to the last sector.
Bytes Jpeg() {
  Bytes file;
  Put(file, {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0});
  const Bytes data = Noise(kSize, true);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

Bytes Zip() {
  Bytes file;
  Put(file, {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Both sizes are little-endian: 0, 0, 0, 1 is 0x01000000, which equals kSize. Then come the
  // name's length, 5, and no extra field.
  Put(file, {0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0, 0, 'a', '.', 'b', 'i', 'n'});  // 16 MiB stored
  const Bytes data = Noise(kSize, false);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

Bytes Mp3() {
  Bytes file;
  while (file.size() < kSize) {
    Put(file, {0xFF, 0xFB, 0x90, 0x64});  // 128 kbit/s, 44.1 kHz: 417 bytes
    // The 4 header bytes and 413 more make the 417 of a frame: 144 * 128000 / 44100, rounded down.
    file.resize(file.size() + 413, 0x55);
  }
  return file;
}

// Repeats one object without ever writing an end-of-file mark, so the text has to be searched to
// its end.
Bytes Pdf() {
  const std::string text = "12 0 obj << /Length 44 >> stream\nBT /F1 24 Tf 100 700 Td (Salvix) Tj ET\nendstream endobj\n";
  Bytes file = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'};
  while (file.size() < kSize) file.insert(file.end(), text.begin(), text.end());
  return file;
}

// Sixteen letters, 'a' to 'p', carry 4 bits per byte, so the text shrinks to roughly half and the
// decoders get real work.
Bytes Text(std::size_t size) {
  Bytes text;
  std::mt19937 random(3);
  while (text.size() < size) text.push_back(static_cast<std::uint8_t>('a' + random() % 16));
  return text;
}

Bytes Bzip2() {
  Bytes text = Text(kSize);
  // Room for the worst case, as bzip2 may enlarge its input slightly. The call takes this as the
  // capacity and returns the true length in it.
  auto size = static_cast<unsigned>(text.size() + text.size() / 50 + 600);
  Bytes file(size);
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(file.data()), &size, reinterpret_cast<char*>(text.data()),
                           static_cast<unsigned>(text.size()), 9, 0, 0);
  file.resize(size);
  return file;
}

Bytes Xz() {
  const Bytes text = Text(kSize);
  Bytes file(lzma_stream_buffer_bound(text.size()));
  // The encoder writes from this position and advances it, so it must start at 0 and ends as the
  // file's length.
  std::size_t size = 0;
  lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, text.data(), text.size(), file.data(), &size, file.size());
  file.resize(size);
  return file;
}

Bytes Gzip() { return gzipcorpus::Compressed(Text(4 * kSize), 6); }

// A member of deflated text followed by a data descriptor, as a streaming
// writer makes it: only the deflate stream tells where the member ends.
Bytes ZipDeflated() {
  Bytes file;
  Put(file, {'P', 'K', 3, 4, 20, 0, 8, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Put(file, {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'a', '.', 't', 'x', 't'});
  const Bytes data = gzipcorpus::Deflated(Text(4 * kSize), 6, -MAX_WBITS);
  file.insert(file.end(), data.begin(), data.end());
  Put(file, {'P', 'K', 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return file;
}

// Times a fresh finder per iteration, since a finder keeps its place in the file; the file is made
// once, before the loop.
void Follow(benchmark::State& state, const char* rule, Bytes (*make)()) {
  const Bytes file = make();
  for (auto _ : state) {
    auto finder = recovery::CreateFileEndFinder(rule);
    // Feeds whole sectors only, so a tail of up to 511 bytes is left out.
    for (std::size_t at = 0; at + kSector <= file.size(); at += kSector) {
      benchmark::DoNotOptimize(finder->Feed({file.data() + at, kSector}));
    }
    // A finder decoding on a thread of its own has its last bytes still to do.
    benchmark::DoNotOptimize(finder->EndAtClose(file.size()));
  }
  // Counts the file's bytes, which for gzip, bzip2 and xz means the compressed size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

BENCHMARK_CAPTURE(Follow, jpeg_entropy_data, "jpeg", Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Follow, zip_stored_member, "zip", Zip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Follow, zip_deflated_member, "zip", ZipDeflated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Follow, mp3_frames, "mp3", Mp3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Follow, pdf_text, "pdf", Pdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Follow, gzip_stream, "gzip", Gzip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Follow, bzip2_stream, "bzip2", Bzip2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Follow, xz_stream, "xz", Xz)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
