#pragma once
// A slow, literal walk of the searched formats' scripts, item by item at every
// sector, against which the compiled matcher is checked.

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FileTypes.h"

namespace reference {

// The integer syntax, read the plain way.
inline std::optional<std::int32_t> ReferenceNumber(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  std::string_view hex;
  bool isHex = false;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    hex = text.substr(2);
    isHex = true;
  } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
    hex = text.substr(1);
    isHex = true;
  }
  if (isHex) {
    if (hex.empty()) return std::nullopt;
    for (const char c : hex) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    while (hex.size() > 1 && hex.front() == '0') hex.remove_prefix(1);
    if (hex.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    return static_cast<std::int32_t>(value);
  }
  if (text.starts_with("+")) {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

enum class Walk { NoStart, Start, Stopped };

// DetectFileStart exactly as the steps go: formats in order, lines, items;
// an item whose byte lies outside the buffer is a mismatch of its line, and
// an unreadable number reached ends its format (the next format is tried).
// Stopped: no start, and some format reached an unreadable number.
inline Walk ReferenceDetect(const TDataStorage& storage, const std::uint8_t* data,
                     std::span<const std::uint8_t> buffer, std::string& prefix, std::string& extension) {
  const std::int64_t base = data - buffer.data();
  bool stopped = false;
  for (int i = 0; i < storage.Formats.Count(); ++i) {
    const TFormat& format = *storage.Formats[i];
    if (!format.Search) continue;
    bool formatEnded = false;
    for (int n = 0; n < format.SignatureCount && !formatEnded; ++n) {
      const std::vector<std::string> items = format.GetSignatureItems(n);
      for (std::size_t j = 0; j < items.size(); ++j) {
        const std::string& item = items[j];
        const auto eq = item.find('=');
        if (eq == std::string::npos) continue;
        const auto offset = ReferenceNumber(std::string_view(item).substr(0, eq));
        if (!offset) {
          formatEnded = true;
          break;
        }
        const std::string rest = item.substr(eq + 1);
        const auto hash = rest.find('#');
        if (hash == std::string::npos) continue;
        const auto value = ReferenceNumber(std::string_view(rest).substr(hash + 1));
        if (!value) {
          formatEnded = true;
          break;
        }
        const std::int64_t at = base + *offset;
        if (at < 0 || at >= static_cast<std::int64_t>(buffer.size())) break;
        if (buffer[static_cast<std::size_t>(at)] != static_cast<std::uint8_t>(*value & 0xFF)) break;
        if (j + 1 == items.size()) {
          prefix = format.FilePrefix;
          extension = format.FileExtension;
          return Walk::Start;
        }
      }
    }
    stopped = stopped || formatEnded;
  }
  return stopped ? Walk::Stopped : Walk::NoStart;
}

}  // namespace reference
