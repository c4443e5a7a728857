#pragma once
#include <string>

namespace platform {
class LinuxKernel;
}

namespace cli {

// The drive list's columns (Drive, Type, Total Space, S/N, Status) and the
// device or image behind each letter.
[[nodiscard]] std::string DriveListing(platform::LinuxKernel& kernel);

}  // namespace cli
