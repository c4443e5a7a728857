#include "recovery/ends/DeflateStream.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

namespace recovery::ends {

DeflateStream::DeflateStream(Trailer trailer) : state_(std::make_unique<inflate_state>()), trailer_(trailer) {
  Restart();
}

DeflateStream::~DeflateStream() = default;

void DeflateStream::Restart() {
  isal_inflate_init(state_.get());
  // The header is read by the caller: ISA-L's own reader gets the header CRC
  // wrong when the header comes in more than one piece.
  state_->crc_flag = trailer_ == Trailer::Gzip ? ISAL_GZIP_NO_HDR_VER : ISAL_DEFLATE;
}

Decoded DeflateStream::Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) {
  // ISA-L counts in 32 bits; a longer piece is taken in part, as More says.
  const std::size_t size = std::min<std::size_t>(in.size(), std::numeric_limits<std::uint32_t>::max());
  const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), std::numeric_limits<std::uint32_t>::max()));
  if (room == 0) return Decoded::Error;
  state_->next_in = const_cast<std::uint8_t*>(in.data());
  state_->avail_in = static_cast<std::uint32_t>(size);
  for (;;) {
    state_->next_out = out.data();
    state_->avail_out = room;
    const int status = isal_inflate(state_.get());
    // At the end ISA-L gives back the bytes it had read past the stream.
    used = size - state_->avail_in;
    if (status < 0 || status == ISAL_NEED_DICT) return Decoded::Error;
    if (state_->block_state == ISAL_BLOCK_FINISH) return Decoded::End;
    if (state_->avail_out == 0) continue;  // more output may be waiting
    if (state_->avail_in == 0) return Decoded::More;
    return Decoded::Error;  // stopped with input and room left: it cannot go on
  }
}

}  // namespace recovery::ends
