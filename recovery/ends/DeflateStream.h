#pragma once
// A deflate stream followed to its end, its output thrown away: fed in
// pieces of any size, it tells how many of them the stream (and the gzip
// trailer after it, when asked to check one) took. Decoded by ISA-L's
// inflate where the build has it: it decodes text about 2.5 times as fast as
// zlib and streams, unlike libdeflate (bench/bench_gzip_decoders.cpp; a ZIP
// member is followed twice as fast, bench/bench_file_ends.cpp). ISA-L is
// packaged for only some architectures; elsewhere zlib decodes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace recovery::ends {

enum class Decoded { More, End, Error };

class DeflateBackend;

class DeflateStream {
 public:
  enum class Trailer {
    None,  // raw deflate
    Gzip,  // then the CRC-32 and the size (mod 2^32) of the output, checked
  };
  enum class Decoder {
    Fastest,  // ISA-L where the build has it, else zlib
    Zlib,
  };

  explicit DeflateStream(Trailer trailer);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // Back to the start of a new stream.
  void Restart();
  // Decodes from `in` into `out` (not empty), over and over; `used` tells
  // how many bytes of `in` the stream took. End: the stream ended `used`
  // bytes in (a wrong trailer is an Error). More: it took all it could, all
  // of `in` for a piece under 4 GiB.
  Decoded Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out);

  // Whether this build decodes with ISA-L.
  [[nodiscard]] static bool HasIsal();
  // The decoder streams made from now on use; the one before is answered.
  // For tests and benchmarks, which run both.
  static Decoder Use(Decoder decoder);

 private:
  std::unique_ptr<DeflateBackend> backend_;
};

}  // namespace recovery::ends
