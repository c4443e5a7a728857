#include "platform/RegistryStore.h"

#include <cstdio>
#include <sstream>

namespace platform {
namespace {

constexpr const char* kStoreHeading = "; File Salvix Pro: the current user's registry (HKEY_CURRENT_USER)";

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A name as SameRegistryName compares it.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A quoted text starting at text[pos] == '"'; pos moves past the closing quote.
std::optional<std::string> ReadQuoted(const std::string& text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= text.size()) return std::nullopt;
    switch (text[pos]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::optional<RegistryValue> ParseValueLine(const std::string& line) {
  RegistryValue value;
  std::size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else {
    auto name = ReadQuoted(line, pos);
    if (!name) return std::nullopt;
    value.name = *name;
  }
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  const std::string data = line.substr(pos + 1);
  if (StartsWith(data, "\"") || StartsWith(data, "str(2):\"")) {
    const bool expand = data[0] != '"';
    std::size_t at = expand ? 7 : 0;
    auto text = ReadQuoted(data, at);
    if (!text || at != data.size()) return std::nullopt;
    value.type = expand ? TRegDataType::rdExpandString : TRegDataType::rdString;
    value.text = *text;
    return value;
  }
  if (StartsWith(data, "dword:")) {
    const std::string digits = data.substr(6);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    for (char c : digits) {
      if (!IsHex(c)) return std::nullopt;
    }
    value.type = TRegDataType::rdInteger;
    value.number = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    return value;
  }
  if (StartsWith(data, "hex:") || StartsWith(data, "hex(")) {
    // Types this program never writes: kept as they are so nothing is lost.
    const std::string bytes = data.substr(data.find(':') + 1);
    if (data.find(':') == std::string::npos) return std::nullopt;
    for (char c : bytes) {
      if (!IsHex(c) && c != ',' && c != ' ') return std::nullopt;
    }
    value.type = StartsWith(data, "hex:") ? TRegDataType::rdBinary : TRegDataType::rdUnknown;
    value.raw = data;
    return value;
  }
  return std::nullopt;
}

}  // namespace

bool SameRegistryName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool IsValidKeyPath(const std::string& path) {
  if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
  if (path.find("\\\\") != std::string::npos) return false;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

RegistryStore RegistryStore::Parse(const std::string& text) {
  RegistryStore store;
  constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
  std::size_t current = kNoKey;  // index of the key values go to; none after a bad header
  std::vector<std::unordered_map<std::string, std::size_t>> valueNames;  // per key
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Long hex data may continue on following lines.
    const bool hexValue = StartsWith(Trim(line), "\"") && line.find("=hex") != std::string::npos;
    while (hexValue && !line.empty() && line.back() == '\\') {
      std::string next;
      if (!std::getline(lines, next)) break;
      if (!next.empty() && next.back() == '\r') next.pop_back();
      line.pop_back();
      line += Trim(next);
    }
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line == "REGEDIT4" ||
        line == "Windows Registry Editor Version 5.00") {
      continue;
    }
    if (line[0] == '[') {
      const std::string path = line.size() >= 2 && line.back() == ']' ? line.substr(1, line.size() - 2) : "";
      if (!IsValidKeyPath(path)) {
        store.damaged_ = true;
        current = kNoKey;
        continue;
      }
      store.AddKey(path);
      current = store.keyIndex_.at(Folded(path));
      continue;
    }
    auto value = (line[0] == '"' || line[0] == '@') ? ParseValueLine(line) : std::nullopt;
    if (!value || current == kNoKey) {
      store.damaged_ = true;
      continue;
    }
    store.SetParsedValue(current, std::move(*value), valueNames);
  }
  return store;
}

void RegistryStore::SetParsedValue(std::size_t key, RegistryValue value,
                                   std::vector<std::unordered_map<std::string, std::size_t>>& names) {
  if (names.size() < keys_.size()) names.resize(keys_.size());
  std::vector<RegistryValue>& values = keys_[key].values;
  const auto [found, added] = names[key].try_emplace(Folded(value.name), values.size());
  if (added) {
    values.push_back(std::move(value));
    return;
  }
  // A repeated name: the later value wins under the first spelling, as SetValue does.
  RegistryValue& existing = values[found->second];
  value.name = existing.name;
  existing = std::move(value);
}

std::string RegistryStore::Format() const {
  std::string out = std::string(kStoreHeading) + "\n";
  for (const RegistryKey& key : keys_) {
    out += "\n[" + key.path + "]\n";
    for (const RegistryValue& value : key.values) {
      out += value.name.empty() ? "@" : Quote(value.name);
      out += '=';
      switch (value.type) {
        case TRegDataType::rdString: out += Quote(value.text); break;
        case TRegDataType::rdExpandString: out += "str(2):" + Quote(value.text); break;
        case TRegDataType::rdInteger: {
          char digits[9];
          std::snprintf(digits, sizeof digits, "%08x", value.number);
          out += std::string("dword:") + digits;
          break;
        }
        default: out += value.raw;
      }
      out += '\n';
    }
  }
  return out;
}

RegistryKey* RegistryStore::FindKey(const std::string& path) {
  const auto found = keyIndex_.find(Folded(path));
  return found == keyIndex_.end() ? nullptr : &keys_[found->second];
}

const RegistryKey* RegistryStore::FindKey(const std::string& path) const {
  return const_cast<RegistryStore*>(this)->FindKey(path);
}

RegistryKey& RegistryStore::AddKey(const std::string& path) {
  // Parents first, as the registry creates every missing key on the way.
  for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
    const std::string parent = path.substr(0, cut);
    if (keyIndex_.try_emplace(Folded(parent), keys_.size()).second) keys_.push_back(RegistryKey{parent, {}});
  }
  const auto [found, added] = keyIndex_.try_emplace(Folded(path), keys_.size());
  if (added) keys_.push_back(RegistryKey{path, {}});
  return keys_[found->second];
}

RegistryValue* RegistryStore::FindValue(RegistryKey& key, const std::string& name) {
  for (RegistryValue& value : key.values) {
    if (SameRegistryName(value.name, name)) return &value;
  }
  return nullptr;
}

const RegistryValue* RegistryStore::FindValue(const RegistryKey& key, const std::string& name) {
  return FindValue(const_cast<RegistryKey&>(key), name);
}

void RegistryStore::SetValue(RegistryKey& key, RegistryValue value) {
  if (RegistryValue* existing = FindValue(key, value.name)) {
    const std::string keptName = existing->name;
    *existing = std::move(value);
    existing->name = keptName;
    return;
  }
  key.values.push_back(std::move(value));
}

}  // namespace platform
