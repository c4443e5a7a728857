#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "recovery/ends/DeflateBackend.h"

namespace recovery::ends {
namespace {

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Raw inflate; a gzip trailer (CRC-32 and size mod 2^32 of the output) is
// checked here against the output as it goes by.
class ZlibInflate final : public DeflateBackend {
 public:
  explicit ZlibInflate(DeflateStream::Trailer trailer) : trailer_(trailer) {
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    Restart();
  }
  ~ZlibInflate() override {
    if (ready_) inflateEnd(&stream_);
  }
  ZlibInflate(const ZlibInflate&) = delete;
  ZlibInflate& operator=(const ZlibInflate&) = delete;

  void Restart() override {
    if (ready_) ready_ = inflateReset(&stream_) == Z_OK;
    crc_ = crc32(0, nullptr, 0);
    size_ = 0;
    inTrailer_ = false;
    trailerHave_ = 0;
  }

  Decoded Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) override {
    used = 0;
    if (!ready_ || out.empty()) return Decoded::Error;
    if (!inTrailer_) {
      const Decoded decoded = Inflate(in, used, out);
      if (decoded != Decoded::End) return decoded;
      if (trailer_ == DeflateStream::Trailer::None) return Decoded::End;
      inTrailer_ = true;
    }
    const std::size_t take = std::min(trailerBytes_.size() - trailerHave_, in.size() - used);
    std::copy_n(in.data() + used, take, trailerBytes_.data() + trailerHave_);
    trailerHave_ += take;
    used += take;
    if (trailerHave_ < trailerBytes_.size()) return Decoded::More;
    const bool sound =
        LittleEndian32(trailerBytes_.data()) == crc_ && LittleEndian32(trailerBytes_.data() + 4) == size_;
    return sound ? Decoded::End : Decoded::Error;
  }

 private:
  // Up to the end of the deflate data; `used` is what it took.
  Decoded Inflate(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) {
    // zlib counts in 32 bits; a longer piece is taken in part, as More says.
    const std::size_t size = std::min<std::size_t>(in.size(), std::numeric_limits<uInt>::max());
    const auto room = static_cast<uInt>(std::min<std::size_t>(out.size(), std::numeric_limits<uInt>::max()));
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      stream_.next_out = out.data();
      stream_.avail_out = room;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      const uInt produced = room - stream_.avail_out;
      if (trailer_ == DeflateStream::Trailer::Gzip) crc_ = crc32(crc_, out.data(), produced);
      size_ += produced;
      used = size - stream_.avail_in;  // at the end, what lies past the stream is left
      if (status == Z_STREAM_END) return Decoded::End;
      if (status != Z_OK && status != Z_BUF_ERROR) return Decoded::Error;
      if (stream_.avail_out == 0) continue;  // more output may be waiting
      if (stream_.avail_in == 0) return Decoded::More;
      return Decoded::Error;  // stopped with input and room left: it cannot go on
    }
  }

  z_stream stream_{};
  bool ready_ = false;
  DeflateStream::Trailer trailer_;
  std::uint32_t crc_ = 0;
  std::uint32_t size_ = 0;  // of the output, mod 2^32 as the trailer has it
  bool inTrailer_ = false;
  std::array<std::uint8_t, 8> trailerBytes_{};  // as far as they came
  std::size_t trailerHave_ = 0;
};

}  // namespace

std::unique_ptr<DeflateBackend> MakeZlibInflate(DeflateStream::Trailer trailer) {
  return std::make_unique<ZlibInflate>(trailer);
}

}  // namespace recovery::ends
