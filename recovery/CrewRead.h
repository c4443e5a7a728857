#pragma once
// A chunk read by several threads at once: from the page cache one thread
// copies far below what the memory gives, so each member of a crew copies a
// piece of its own.

#include <cstdint>

#include "platform/SectorSource.h"
#include "recovery/WorkerCrew.h"

namespace recovery {

// Reads `count` sectors from `first` into `buffer` as source.Read would: true
// when every one was read. Where the source lets reads run together, the
// chunk is cut into pieces of 256 KiB that the caller and the crew's free
// members read side by side; otherwise the caller reads it all at once.
[[nodiscard]] bool ReadWithCrew(platform::SectorSource& source, std::uint64_t first, std::uint32_t count,
                                std::uint8_t* buffer, WorkerCrew& crew);

}  // namespace recovery
