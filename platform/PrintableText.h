#pragma once
// Text from a file the user keeps (a line of drives.conf, a name) shown back
// in a log line or a message box: control bytes, stray bytes that are not
// UTF-8 and lines of any length must neither reach a terminal raw nor flood it.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How much of a text a message shows before cutting it.
inline constexpr std::size_t kShownTextBytes = 120;

// `text` with every control character (C0, DEL and C1), backslash and byte
// that is not part of valid UTF-8 written as an escape (\t, \n, \r, \\,
// \xNN); printable UTF-8 stays as it is. Past `maxBytes` of the input the
// rest is left out and "... (N bytes in all)" says how long it was.
[[nodiscard]] std::string EscapedForDisplay(std::string_view text, std::size_t maxBytes = kShownTextBytes);

// EscapedForDisplay in double quotes, a double quote inside written as \".
[[nodiscard]] std::string QuotedForDisplay(std::string_view text, std::size_t maxBytes = kShownTextBytes);

}  // namespace platform
