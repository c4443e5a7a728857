#pragma once
// The catalogue's notion of a blank: every character of code 0 to 32. Titles,
// scripts and the numbers in them are trimmed of these at both ends.

#include <string_view>

inline bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && IsControlOrBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsControlOrBlank(text.back())) text.remove_suffix(1);
  return text;
}
