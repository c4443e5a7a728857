#pragma once
// How a recovery script is stored and cut: the "%$" coding of line breaks in
// the formats file, and the cutting into signature lines and items.

#include <string>
#include <string_view>
#include <vector>

// Every line break (CR LF, and also a lone CR or LF, which would otherwise
// split the INI line) becomes "%$".
[[nodiscard]] std::string EncodeScanBytes(std::string_view script);
// Every "%$" pair, left to right, becomes CR LF.
[[nodiscard]] std::string DecodeScanBytes(std::string_view stored);

// Signature lines of a script: trimmed of codes 0 to 32 at both ends, cut at
// CR LF, lone CR and lone LF; empty lines between others count.
[[nodiscard]] std::vector<std::string_view> CutScriptLines(std::string_view script);
// Items of one line: cut at every comma; a comma ending the line gives no
// extra item, an empty line no item. Items keep their blanks.
[[nodiscard]] std::vector<std::string> CutLineItems(std::string_view line);
