#pragma once
#include <string>

namespace platform {
class LinuxKernel;
}

namespace cli {

// The drive list's columns (Drive, Type, Total Space, S/N, Status) and the
// device or image behind each letter. A drive with a medium that this user
// cannot read has the status "No access" instead of "Ready".
[[nodiscard]] std::string DriveListing(platform::LinuxKernel& kernel);

}  // namespace cli
