#pragma once
// Copies bytes between two open files inside the operating system: the data
// goes from the source's cache to the target's without a trip through a
// buffer of ours.

#include <cstddef>
#include <cstdint>

namespace platform {

// Appends `size` bytes of `source`, starting at byte `offset`, to `target` at
// its file position. Answers how many were copied: all of them, or fewer when
// the system cannot copy between these two (say, a device to a file on a
// system without that path) or a read or write failed. The caller writes the
// rest itself, and learns of a real failure then. `source`'s file position is
// left alone.
std::size_t CopyFileBytes(int source, std::uint64_t offset, std::size_t size, int target);

// Closes a descriptor handed out for copying; -1 is ignored.
void CloseDescriptor(int descriptor);

}  // namespace platform
