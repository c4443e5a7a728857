#pragma once
// Reading 32-bit integers written in the catalogue's two notations.

#include <cstdint>
#include <optional>
#include <string_view>

// An optional "+" or "-" and decimal digits, within -2147483648..2147483647.
[[nodiscard]] std::optional<std::int32_t> ParseDecimal32(std::string_view text);
// Hexadecimal digits of either case (prefix already removed), at most eight
// significant ones, giving the 32-bit pattern ("FFFFFFFF" is -1).
[[nodiscard]] std::optional<std::int32_t> ParseHex32(std::string_view digits);
