/*
 * Supplies one fixed set of gzip inputs, so that different decoders are timed on the same bytes.
 * The set is built on the first call of Files, from disk or by generating text and compressing it,
 * and later calls return the same vectors. TotalSize sums their compressed sizes, while
 * DecodedSize reads the length a whole-buffer decoder must allocate.
 */
#pragma once
// The gzip documents the decoder benchmarks decode: every .gz file of 4 KiB
// or more under /usr/share/doc (as on the benchmarks' card), or, where there
// are none, 300 members of generated text of 64 to 512 KiB each.

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace gzipcorpus {

using Bytes = std::vector<std::uint8_t>;

// `text` compressed: a gzip member (window bits 16 + 15), or raw deflate (-15).
inline Bytes Deflated(const Bytes& text, int level, int windowBits) {
  // The bound plus 64 spare bytes covers the gzip header and trailer, larger than zlib's own, so
  // one Z_FINISH call can complete the stream.
  Bytes file(compressBound(static_cast<uLong>(text.size())) + 64);
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = file.data();
  z.avail_out = static_cast<uInt>(file.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer to the bytes written; total_out must be read before deflateEnd.
  file.resize(z.total_out);
  deflateEnd(&z);
  return file;
}

inline Bytes Compressed(const Bytes& text, int level = 9) { return Deflated(text, level, 16 + MAX_WBITS); }

inline std::vector<Bytes> Generated() {
  const std::vector<std::string> words = {"the ",     "file ",  "system ", "sector ",  "recovered ", "card\n",
                                          "deleted ", "of ",    "a ",      "drive ",   "image ",     "format ",
                                          "found ",   "start ", "end ",    "bytes.\n", "header ",    "stream "};
  // A fixed seed gives the same documents on every run.
  std::mt19937 random(17);
  std::vector<Bytes> files;
  for (int k = 0; k < 300; ++k) {
    Bytes text;
    // From 65536 to 524287 bytes; the last word may run up to 9 bytes over.
    const std::size_t size = (64u << 10) + random() % (448u << 10);
    while (text.size() < size) {
      const std::string& word = words[random() % words.size()];
      text.insert(text.end(), word.begin(), word.end());
    }
    files.push_back(Compressed(text));
  }
  return files;
}

inline const std::vector<Bytes>& Files() {
  static const std::vector<Bytes> files = [] {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (std::filesystem::recursive_directory_iterator it("/usr/share/doc", options, error), end; it != end;
         it.increment(error)) {
      if (error) break;
      if (it->is_regular_file(error) && it->path().extension() == ".gz" && it->file_size(error) >= 4096) {
        paths.push_back(it->path());
      }
    }
    // Directory order is unspecified; sorting keeps the decoding order stable.
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> read;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      read.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return read.empty() ? Generated() : read;
  }();
  return files;
}

inline std::int64_t TotalSize() {
  std::int64_t total = 0;
  for (const Bytes& file : Files()) total += static_cast<std::int64_t>(file.size());
  return total;
}

// The member's size as its trailer gives it (mod 2^32).
inline std::uint32_t DecodedSize(const Bytes& file) {
  // Needs at least four bytes. They are stored lowest first: 0, 0, 1, 0 gives 65536.
  const std::uint8_t* t = file.data() + file.size() - 4;
  // The top byte is made unsigned before its shift, as 0x80 or more would overflow an int.
  return static_cast<std::uint32_t>(t[0] | t[1] << 8 | t[2] << 16 | static_cast<std::uint32_t>(t[3]) << 24);
}

}  // namespace gzipcorpus
