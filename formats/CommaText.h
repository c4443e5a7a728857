#pragma once
// The comma text of "formats_list": titles joined by commas, a title quoted
// when it holds a character of code 0 to 32, a double quote or a comma.

#include <string>
#include <string_view>
#include <vector>

[[nodiscard]] std::string ToCommaText(const std::vector<std::string>& items);
[[nodiscard]] std::vector<std::string> FromCommaText(std::string_view text);
