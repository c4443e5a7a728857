/*
 * Writes a list of strings as one line and splits it again, so that written items, empty ones
 * included, read back unchanged. The reader also accepts looser text, with blanks as separators.
 */
#include "formats/CommaText.h"

#include "formats/ControlText.h"

namespace {

bool NeedsQuotes(const std::string& item) {
  for (const char c : item) {
    if (IsControlOrBlank(c) || c == '"' || c == ',') return true;
  }
  return false;
}

std::string Quoted(const std::string& item) {
  std::string out = "\"";
  for (const char c : item) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace

std::string ToCommaText(const std::vector<std::string>& items) {
  // Without the quotes a lone empty item would give empty text, which reads back as no items.
  if (items.size() == 1 && items.front().empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += NeedsQuotes(items[i]) ? Quoted(items[i]) : items[i];
  }
  return out;
}

std::vector<std::string> FromCommaText(std::string_view text) {
  std::vector<std::string> items;
  std::size_t p = 0;
  // Between items every character of code 0 to 32 is passed over (a blank
  // separates like a comma; NUL is passed over too so the walk always moves).
  auto skipBlanks = [&] {
    while (p < text.size() && IsControlOrBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < text.size()) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < text.size()) {
        if (text[p] == '"') {
          // A doubled quote is one literal quote: "a""b" gives a"b. An unclosed item runs to the
          // end of the text.
          if (p + 1 < text.size() && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t begin = p;
      while (p < text.size() && !IsControlOrBlank(text[p]) && text[p] != ',') ++p;
      // Empty when a comma stands here, so ",a" gives an empty item and a.
      item.assign(text.substr(begin, p - begin));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < text.size() && text[p] == ',') {
      // The loop ends after this comma, so the last empty item is added here: "a," gives two
      // items, but "a, " only one.
      if (p + 1 == text.size()) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}
