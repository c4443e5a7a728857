#pragma once
// The scan's chunk buffers while the report's hashing may still read them:
// the chunks processed last are kept aside, up to a number of bytes, while
// the next ones are read and processed, so the bytes written from them can
// be hashed where they lie. The oldest kept chunk is taken back (what of it
// is not hashed yet is copied) when its buffer is needed again.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "recovery/ScanReport.h"

namespace recovery {

class KeptChunks {
 public:
  using Buffer = std::unique_ptr<std::uint8_t[]>;

  // Buffers of `bufferSize` bytes; chunks kept while they hold at most
  // `mostBytes` (at least one is kept).
  KeptChunks(ScanRecorder& recorder, std::size_t bufferSize, std::size_t mostBytes);
  KeptChunks(const KeptChunks&) = delete;
  KeptChunks& operator=(const KeptChunks&) = delete;
  // Takes every kept chunk back.
  ~KeptChunks();

  // The first `used` bytes of `chunk`, just read, are lent to the hashing.
  void Lend(const Buffer& chunk, std::size_t used);
  // Keeps the chunk just processed aside and answers the buffer to read the
  // next chunk into: the oldest kept, taken back, or a new one.
  [[nodiscard]] Buffer Keep(Buffer processed);
  // How many chunks are kept.
  [[nodiscard]] std::size_t Kept() const { return kept_.size(); }

 private:
  ScanRecorder& recorder_;
  const std::size_t bufferSize_;
  const std::size_t mostBytes_;
  std::size_t used_ = 0;  // of the last chunk lent
  std::deque<Buffer> kept_;  // oldest first
};

}  // namespace recovery
