#pragma once
// A block device node of the machine running the tests, for tests that need
// a real device number but never read the device.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// The first node under /dev that /sys/class/block names and that is a block
// device; nothing when the machine shows none (some containers).
inline std::optional<std::string> SomeBlockDeviceNode() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block", ignored)) {
    const std::string node = "/dev/" + entry.path().filename().string();
    struct stat info{};
    if (::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return node;
  }
  return std::nullopt;
}

}  // namespace testing_support
