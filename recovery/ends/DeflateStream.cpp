/*
 * Picks a backend once, when a stream is made, and forwards every call to it, so a later Use
 * leaves existing streams as they are.
 */
#include "recovery/ends/DeflateStream.h"

#include <atomic>

#include "recovery/ends/DeflateBackend.h"

namespace recovery::ends {
namespace {

std::atomic<DeflateStream::Decoder> chosen{DeflateStream::Decoder::Fastest};

std::unique_ptr<DeflateBackend> MakeBackend(DeflateStream::Trailer trailer) {
  if (chosen.load(std::memory_order_relaxed) == DeflateStream::Decoder::Fastest && DeflateStream::HasIsal()) {
    return MakeIsalInflate(trailer);
  }
  return MakeZlibInflate(trailer);
}

}  // namespace

DeflateStream::DeflateStream(Trailer trailer) : backend_(MakeBackend(trailer)) {}

// Defined here because unique_ptr needs the complete DeflateBackend to delete it; the header only
// declares it.
DeflateStream::~DeflateStream() = default;

void DeflateStream::Restart() { backend_->Restart(); }

Decoded DeflateStream::Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) {
  return backend_->Decode(in, used, out);
}

bool DeflateStream::HasIsal() {
#ifdef SALVIX_HAVE_ISAL
  return true;
#else
  return false;
#endif
}

DeflateStream::Decoder DeflateStream::Use(Decoder decoder) { return chosen.exchange(decoder); }

#ifndef SALVIX_HAVE_ISAL
// MakeBackend still names this without ISA-L, so the link needs it; HasIsal being false keeps the
// null from reaching a stream.
std::unique_ptr<DeflateBackend> MakeIsalInflate(DeflateStream::Trailer) { return nullptr; }
#endif

}  // namespace recovery::ends
