#pragma once
// The registry accessor, shaped as the platform's registry class: one root
// (HKEY_CURRENT_USER), a current key opened by path, typed values read and
// written under it. On Linux the hive is one text file (RegistryStore.h),
// read once when the accessor is first used and rewritten whole, atomically,
// at every change. A store that could not be fully understood is copied
// aside as "<store>.bad" before it is first rewritten.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/RegistryStore.h"

namespace platform {

// The current user's store: ConfigFolder() + "user.reg".
std::string CurrentUserStorePath();

class TRegistry {
 public:
  explicit TRegistry(std::string storePath = CurrentUserStorePath());
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // `key` starting with "\" is a path from the root, otherwise from the
  // current key. A missing key is created (with its parents, stored at once)
  // when `canCreate`; otherwise the open fails.
  [[nodiscard]] bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey();
  const std::string& CurrentPath() const { return currentPath_; }

  // Values of the current key. Integers are REG_DWORD only; strings are REG_SZ
  // or REG_EXPAND_SZ (not expanded), cut at their first zero.
  [[nodiscard]] std::optional<std::int32_t> ReadInteger(const std::string& name);
  [[nodiscard]] std::optional<std::string> ReadString(const std::string& name);
  [[nodiscard]] bool ValueExists(const std::string& name);
  [[nodiscard]] TRegDataType GetDataType(const std::string& name);

  // Replace the value (whatever its type was) and rewrite the store.
  [[nodiscard]] bool WriteInteger(const std::string& name, std::int32_t value);
  [[nodiscard]] bool WriteString(const std::string& name, const std::string& value);

  // Why the last failing call failed, for the user.
  const std::string& LastError() const { return lastError_; }
  // Why the store exists but cannot be read (then it is never rewritten);
  // nullopt when it was read or is missing.
  [[nodiscard]] std::optional<std::string> StoreProblem();

 private:
  void LoadOnce();
  const RegistryValue* FindCurrentValue(const std::string& name);
  [[nodiscard]] bool Commit(const RegistryStore& changed);
  [[nodiscard]] bool WriteValue(RegistryValue value);

  std::string storePath_;
  bool loaded_ = false;
  bool unreadable_ = false;   // the store exists but could not be read: never overwrite it
  bool keepAside_ = false;    // damaged: copy the original aside before the next rewrite
  std::string originalText_;  // the store as read, for that copy
  RegistryStore store_;
  bool open_ = false;
  std::string currentPath_;  // the open key, "" for the root
  std::string lastError_;
  std::string storeProblem_;
};

}  // namespace platform
