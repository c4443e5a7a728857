#pragma once
// The user's registry hive as text: keys in [brackets] and typed values below
// them, in the .reg style:
//   [Software\Vandorel\File Salvix Pro\Recovery]
//   "RecoveryRetryCount"=dword:00000001
//   "RecoveryTargetFolder"="/home/me/Documents/Recovered Archive Files"
//   "Path"=str(2):"%HOME%/x"          (REG_EXPAND_SZ)
// Key and value names compare without regard to ASCII case, as the registry does.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct RegistryValue {
  std::string name;  // empty for the key's default value, written as @
  TRegDataType type = TRegDataType::rdUnknown;
  std::string text;          // rdString, rdExpandString
  std::uint32_t number = 0;  // rdInteger
  std::string raw;           // rdBinary and other types: the text after "=", kept as found
};

struct RegistryKey {
  std::string path;  // "Software\Vandorel\File Salvix Pro", no leading or trailing "\"
  std::vector<RegistryValue> values;
};

class RegistryStore {
 public:
  // Reads as much of `text` as can be understood; Damaged() tells whether
  // anything had to be dropped.
  static RegistryStore Parse(const std::string& text);
  std::string Format() const;

  [[nodiscard]] bool Damaged() const { return damaged_; }

  RegistryKey* FindKey(const std::string& path);
  const RegistryKey* FindKey(const std::string& path) const;
  // The key, added (with its parents) when missing.
  RegistryKey& AddKey(const std::string& path);

  static RegistryValue* FindValue(RegistryKey& key, const std::string& name);
  static const RegistryValue* FindValue(const RegistryKey& key, const std::string& name);
  static void SetValue(RegistryKey& key, RegistryValue value);

 private:
  // `value` into key number `key` of a store being parsed, found by name
  // through `names` (folded name -> index in the key's values).
  void SetParsedValue(std::size_t key, RegistryValue value,
                      std::vector<std::unordered_map<std::string, std::size_t>>& names);

  std::vector<RegistryKey> keys_;
  // Folded path -> index in keys_, so that finding a key does not walk them all.
  std::unordered_map<std::string, std::size_t> keyIndex_;
  bool damaged_ = false;
};

// "a\\b" style checks: a key path of non-empty names separated by single "\".
[[nodiscard]] bool IsValidKeyPath(const std::string& path);
[[nodiscard]] bool SameRegistryName(const std::string& a, const std::string& b);

}  // namespace platform
