/*
 * Keeps a tree of keys and values in memory, loaded from one file on first use, and writes the
 * whole file again for each change. A change is made on a copy and passed to Commit, which
 * replaces the file first and adopts the copy only when that worked, so a failed write leaves
 * memory as it was. OpenKey sets the current path that value reads and writes depend on. How the
 * load went decides whether Commit refuses to write or first copies the old text aside.
 */
#include "platform/Registry.h"

#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/ConfigFolder.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The store's folder is made on the first write; the file then replaces the
// old one whole, so a crash leaves either the old store or the new one.
bool ReplaceStoreFile(const std::string& path, const std::string& text, std::string& error) {
  std::error_code folderError;
  // The error_code overload keeps this from throwing; the answer comes from the write that
  // follows.
  fs::create_directories(fs::path(path).parent_path(), folderError);
  return WriteFileAtomically(path, text, &error);
}

// "<store>.bad", or "<store>.2.bad" and on when earlier copies are still there.
std::string FreeBadCopyName(const std::string& path) {
  std::error_code error;
  if (!fs::exists(path + ".bad", error)) return path + ".bad";
  for (int n = 2;; ++n) {
    const std::string name = path + "." + std::to_string(n) + ".bad";
    if (!fs::exists(name, error)) return name;
  }
}

}  // namespace

std::string CurrentUserStorePath() { return ConfigFolder() + "user.reg"; }

TRegistry::TRegistry(std::string storePath) : storePath_(std::move(storePath)) {}

void TRegistry::LoadOnce() {
  if (loaded_) return;
  // Set before the read, so a failed read is not tried again and its outcome holds for later
  // calls.
  loaded_ = true;
  bool missing = false;
  std::string reason;
  if (!ReadWholeFile(storePath_, originalText_, &missing, &reason)) {
    // Missing is a first start; present but unreadable (no regular file, too
    // large, no permission) must never be overwritten.
    unreadable_ = !missing;
    if (unreadable_) storeProblem_ = lastError_ = "cannot read " + reason;
    return;
  }
  store_ = RegistryStore::Parse(originalText_);
  keepAside_ = store_.Damaged();
}

std::optional<std::string> TRegistry::StoreProblem() {
  LoadOnce();
  if (!unreadable_) return std::nullopt;
  return storeProblem_;
}

bool TRegistry::Commit(const RegistryStore& changed) {
  if (unreadable_) {
    lastError_ = "cannot read " + storePath_ + ", so it is left as it is";
    return false;
  }
  if (keepAside_) {
    const std::string badCopy = FreeBadCopyName(storePath_);
    if (!ReplaceStoreFile(badCopy, originalText_, lastError_)) return false;
    // Cleared only once the copy is written: if that fails, the store file is untouched and the
    // next commit tries the copy again.
    keepAside_ = false;
  }
  if (!ReplaceStoreFile(storePath_, changed.Format(), lastError_)) return false;
  store_ = changed;
  return true;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  LoadOnce();
  std::string path = key;
  // With "A\B" open, "C" becomes "A\B\C", "\C" becomes "C" and an empty key stays at "A\B"; with
  // no key open, names count from the root.
  if (!path.empty() && path.front() == '\\') {
    path.erase(0, 1);
  } else if (open_ && !currentPath_.empty() && !path.empty()) {
    path = currentPath_ + "\\" + path;
  } else if (open_ && path.empty()) {
    path = currentPath_;
  }
  if (!path.empty() && path.back() == '\\') path.pop_back();
  // An empty path is the root: it is neither checked nor created, so opening it succeeds.
  if (!path.empty() && !IsValidKeyPath(path)) {
    lastError_ = "invalid key name \"" + key + "\"";
    return false;
  }
  if (!path.empty() && !store_.FindKey(path)) {
    if (!canCreate) {
      lastError_ = "no key \"" + key + "\"";
      return false;
    }
    RegistryStore changed = store_;
    changed.AddKey(path);
    if (!Commit(changed)) return false;
  }
  if (const RegistryKey* found = store_.FindKey(path)) path = found->path;
  // Each failure above returns before this point, so the previously open key stays current.
  open_ = true;
  currentPath_ = path;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  currentPath_.clear();
}

// The pointer leads into store_, which a successful Commit replaces, so callers use it at once and
// do not keep it.
const RegistryValue* TRegistry::FindCurrentValue(const std::string& name) {
  LoadOnce();
  if (!open_) return nullptr;
  const RegistryKey* key = store_.FindKey(currentPath_);
  return key ? RegistryStore::FindValue(*key, name) : nullptr;
}

std::optional<std::int32_t> TRegistry::ReadInteger(const std::string& name) {
  const RegistryValue* value = FindCurrentValue(name);
  if (!value || value->type != TRegDataType::rdInteger) return std::nullopt;
  // Reverses the cast in WriteInteger: -1 is stored as 4294967295 and comes back as -1.
  return static_cast<std::int32_t>(value->number);
}

std::optional<std::string> TRegistry::ReadString(const std::string& name) {
  const RegistryValue* value = FindCurrentValue(name);
  if (!value ||
      (value->type != TRegDataType::rdString && value->type != TRegDataType::rdExpandString)) {
    return std::nullopt;
  }
  // Without a NUL, find gives npos and substr takes the whole text.
  return value->text.substr(0, value->text.find('\0'));
}

bool TRegistry::ValueExists(const std::string& name) { return FindCurrentValue(name) != nullptr; }

TRegDataType TRegistry::GetDataType(const std::string& name) {
  const RegistryValue* value = FindCurrentValue(name);
  return value ? value->type : TRegDataType::rdUnknown;
}

bool TRegistry::WriteValue(RegistryValue value) {
  LoadOnce();
  // Values live in keys; the root of the hive holds none.
  if (!open_ || currentPath_.empty()) {
    lastError_ = "no key is open to write \"" + value.name + "\"";
    return false;
  }
  RegistryStore changed = store_;
  // AddKey serves here to reach the open key inside the copy.
  RegistryStore::SetValue(changed.AddKey(currentPath_), std::move(value));
  return Commit(changed);
}

bool TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
  RegistryValue entry;
  entry.name = name;
  entry.type = TRegDataType::rdInteger;
  entry.number = static_cast<std::uint32_t>(value);
  return WriteValue(std::move(entry));
}

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
  RegistryValue entry;
  entry.name = name;
  entry.type = TRegDataType::rdString;
  // Cut at the first NUL just as ReadString cuts, so the stored text and the text read back agree.
  entry.text = value.substr(0, value.find('\0'));
  return WriteValue(std::move(entry));
}

}  // namespace platform
