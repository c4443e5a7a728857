#pragma once
// A deflate stream followed to its end by ISA-L's inflate, its output thrown
// away: fed in pieces of any size, it tells how many of them the stream (and
// the gzip trailer after it, when asked to check one) took. ISA-L decodes
// text about 2.5 times as fast as zlib and streams, unlike libdeflate
// (bench/bench_gzip_decoders.cpp; a ZIP member is followed twice as fast,
// bench/bench_file_ends.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct inflate_state;

namespace recovery::ends {

enum class Decoded { More, End, Error };

class DeflateStream {
 public:
  enum class Trailer {
    None,  // raw deflate
    Gzip,  // then the CRC-32 and the size (mod 2^32) of the output, checked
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

 private:
  std::unique_ptr<inflate_state> state_;  // about 85 KiB, with its tables and window
  Trailer trailer_;
};

}  // namespace recovery::ends
