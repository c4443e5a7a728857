/*
 * Walks the text one UTF-8 sequence at a time and copies, backslash-escapes or hex-escapes each
 * one, so a character is judged whole before it is written. The byte limit applies to the input;
 * the output can be longer, since one byte may become four characters. When input is left over,
 * the public functions append the full input length, after the closing quote if there is one.
 */
#include "platform/PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when the
// first byte starts none (overlong forms, surrogates and values past
// U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // Reads the first byte unchecked, so callers must pass non-empty text.
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 could start only overlong two-byte forms, so the range begins at C2 and the overlong
  // test below needs just three and four bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return 0;
  return length;
}

bool IsC1Control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<std::uint8_t>(sequence[0]) == 0xC2 &&
         static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

void AppendHexEscapes(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    // Room for the backslash, the x, two digits and the terminator.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    out += escape;
  }
}

// The escaped text of at most `maxBytes` bytes of `text`, never cutting a
// UTF-8 sequence in two; `cut` tells whether some was left out.
std::string EscapedStart(std::string_view text, std::size_t maxBytes, bool escapeQuotes, bool& cut) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // An invalid byte counts as length 1, so the loop moves on and tries again at the very next
    // byte.
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text.substr(at)), 1);
    // With maxBytes 3 and "ab" before a two-byte character, 2 + 2 exceeds 3, so that character is
    // left out whole.
    if (at + length > maxBytes) break;
    const std::string_view sequence = text.substr(at, length);
    at += length;
    if (Utf8SequenceLength(sequence) == 0 || IsC1Control(sequence)) {
      AppendHexEscapes(out, sequence);
    } else if (c == '\\' || (escapeQuotes && c == '"')) {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) {
      AppendHexEscapes(out, sequence);
    } else {
      out += sequence;
    }
  }
  cut = at < text.size();
  return out;
}

std::string LengthNote(std::size_t bytes) { return "... (" + std::to_string(bytes) + " bytes in all)"; }

}  // namespace

std::string EscapedForDisplay(std::string_view text, std::size_t maxBytes) {
  bool cut = false;
  std::string out = EscapedStart(text, maxBytes, false, cut);
  if (cut) out += LengthNote(text.size());
  return out;
}

std::string QuotedForDisplay(std::string_view text, std::size_t maxBytes) {
  bool cut = false;
  std::string out = "\"" + EscapedStart(text, maxBytes, true, cut) + "\"";
  if (cut) out += LengthNote(text.size());
  return out;
}

}  // namespace platform
