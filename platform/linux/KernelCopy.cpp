#include "platform/KernelCopy.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace platform {
namespace {

// copy_file_range refuses devices and, on many kernels, files of two file
// systems; sendfile takes any source the page cache serves, devices included.
bool TryAnotherWay(int error) { return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS; }

// Both calls take an off_t, and copy less than this at once anyway.
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

}  // namespace

std::size_t CopyFileBytes(int source, std::uint64_t offset, std::size_t size, int target) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - size) return 0;
  auto position = static_cast<off_t>(offset);
  std::size_t copied = 0;
  bool useRange = true;
  while (copied < size) {
    const std::size_t wanted = std::min(size - copied, kMostAtOnce);
    loff_t from = position;
    const ssize_t done = useRange ? ::copy_file_range(source, &from, target, nullptr, wanted, 0)
                                  : ::sendfile(target, source, &position, wanted);
    if (done < 0) {
      if (errno == EINTR) continue;
      if (useRange && TryAnotherWay(errno)) {
        useRange = false;
        continue;
      }
      break;
    }
    if (done == 0) break;  // the source ended early
    if (useRange) position = from;
    copied += static_cast<std::size_t>(done);
  }
  return copied;
}

void CloseDescriptor(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace platform
