#include "formats/ScriptText.h"

#include "formats/ControlText.h"

namespace {

// Cuts at CR LF, lone CR and lone LF; the text after the last break is a
// piece only when it is not empty.
std::vector<std::string_view> CutAtLineBreaks(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    pieces.push_back(text.substr(begin, i - begin));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < text.size()) pieces.push_back(text.substr(begin));
  return pieces;
}

}  // namespace

std::string EncodeScanBytes(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < script.size() && script[i + 1] == '\n') ++i;
      out += "%$";
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeScanBytes(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '%' && i + 1 < stored.size() && stored[i + 1] == '$') {
      out += "\r\n";
      ++i;
    } else {
      out += stored[i];
    }
  }
  return out;
}

std::vector<std::string_view> CutScriptLines(std::string_view script) {
  return CutAtLineBreaks(TrimControls(script));
}

std::vector<std::string> CutLineItems(std::string_view line) {
  // A line holds no line break, so cutting at commas is cutting the line with
  // every comma turned into a break.
  std::vector<std::string> items;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ',') continue;
    items.emplace_back(line.substr(begin, i - begin));
    begin = i + 1;
  }
  if (begin < line.size()) items.emplace_back(line.substr(begin));
  return items;
}
