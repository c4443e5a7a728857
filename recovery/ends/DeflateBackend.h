#pragma once
// The decoders behind DeflateStream: ISA-L's where the build has it (it is
// packaged for only some architectures), zlib's everywhere.

#include <memory>

#include "recovery/ends/DeflateStream.h"

namespace recovery::ends {

class DeflateBackend {
 public:
  virtual ~DeflateBackend() = default;
  virtual void Restart() = 0;
  // As DeflateStream::Decode.
  virtual Decoded Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) = 0;
};

// Empty where the build has no ISA-L.
std::unique_ptr<DeflateBackend> MakeIsalInflate(DeflateStream::Trailer trailer);
std::unique_ptr<DeflateBackend> MakeZlibInflate(DeflateStream::Trailer trailer);

}  // namespace recovery::ends
