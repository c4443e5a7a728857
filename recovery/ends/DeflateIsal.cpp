#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

#include "recovery/ends/DeflateBackend.h"

namespace recovery::ends {
namespace {

class IsalInflate final : public DeflateBackend {
 public:
  explicit IsalInflate(DeflateStream::Trailer trailer) : trailer_(trailer) { Restart(); }

  void Restart() override {
    isal_inflate_init(&state_);
    // The header is read by the caller: ISA-L's own reader gets the header CRC
    // wrong when the header comes in more than one piece.
    state_.crc_flag = trailer_ == DeflateStream::Trailer::Gzip ? ISAL_GZIP_NO_HDR_VER : ISAL_DEFLATE;
  }

  Decoded Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) override {
    // ISA-L counts in 32 bits; a longer piece is taken in part, as More says.
    const std::size_t size = std::min<std::size_t>(in.size(), std::numeric_limits<std::uint32_t>::max());
    const auto room =
        static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), std::numeric_limits<std::uint32_t>::max()));
    used = 0;
    if (room == 0) return Decoded::Error;
    state_.next_in = const_cast<std::uint8_t*>(in.data());
    state_.avail_in = static_cast<std::uint32_t>(size);
    for (;;) {
      state_.next_out = out.data();
      state_.avail_out = room;
      const int status = isal_inflate(&state_);
      used = size - state_.avail_in;
      if (status < 0 || status == ISAL_NEED_DICT) return Decoded::Error;
      if (state_.block_state == ISAL_BLOCK_FINISH) {
        // After a gzip trailer ISA-L gives back the bytes it had read past
        // the stream; after raw deflate (a ZIP member with its sizes behind
        // it) the whole bytes still in its bit buffer are past the stream's
        // last byte and are given back here.
        if (trailer_ == DeflateStream::Trailer::None) {
          const auto past = static_cast<std::size_t>(std::max(state_.read_in_length, 0)) / 8;
          if (past > used) return Decoded::Error;  // read in an earlier piece: the end cannot be told here
          used -= past;
        }
        return Decoded::End;
      }
      if (state_.avail_out == 0) continue;  // more output may be waiting
      if (state_.avail_in == 0) return Decoded::More;
      return Decoded::Error;  // stopped with input and room left: it cannot go on
    }
  }

 private:
  inflate_state state_{};  // about 85 KiB, with its tables and window
  DeflateStream::Trailer trailer_;
};

}  // namespace

std::unique_ptr<DeflateBackend> MakeIsalInflate(DeflateStream::Trailer trailer) {
  return std::make_unique<IsalInflate>(trailer);
}

}  // namespace recovery::ends
