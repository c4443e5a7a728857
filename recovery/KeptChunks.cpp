/*
 * Rotates chunk buffers between reading and hashing: a caller lends the chunk it has read, then
 * hands it over to be kept and reads on into the buffer it gets back.
 */
#include "recovery/KeptChunks.h"

#include <algorithm>

namespace recovery {

KeptChunks::KeptChunks(ScanRecorder& recorder, std::size_t bufferSize, std::size_t mostBytes)
    : recorder_(recorder), bufferSize_(bufferSize), mostBytes_(mostBytes) {}

KeptChunks::~KeptChunks() { recorder_.ReclaimChunks(); }

void KeptChunks::Lend(const Buffer& chunk, std::size_t used) {
  used_ = used;
  recorder_.LendChunk(chunk.get(), used);
}

KeptChunks::Buffer KeptChunks::Keep(Buffer processed) {
  // As many chunks as fit, of the size the last one had.
  const std::size_t most = std::max<std::size_t>(1, mostBytes_ / std::max<std::size_t>(used_, 1));
  if (processed) kept_.push_back(std::move(processed));
  // The count includes the chunk just added: with mostBytes_ 100 and used_ 30, `most` is 3, so the
  // fourth chunk pushes out the first.
  if (kept_.size() <= most) return std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize_);
  Buffer oldest = std::move(kept_.front());
  kept_.pop_front();
  recorder_.ReclaimChunk(oldest.get());
  return oldest;
}

}  // namespace recovery
