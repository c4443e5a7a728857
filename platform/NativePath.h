#pragma once

namespace platform {

// The separator between folder names in the native file system's paths.
inline constexpr char kNativePathSeparator = '/';

}  // namespace platform
