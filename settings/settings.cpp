#include "settings/settings.h"

#include <iostream>
#include <optional>
#include <stdexcept>

#include "drives/FileUtils.h"
#include "platform/NativePath.h"
#include "platform/Registry.h"

std::int32_t GlobalLastTip = 0;
bool GlobalFirstStart = true;
std::string GlobalLanguage;
std::string RecoveryTargetFolder;
std::string RecoveryFilenamePrefix = "file";
std::int32_t RecoveryRetryCount = 1;
std::int32_t RecoverySectorsToRead = 5000;
bool RecoveryAdvancedMode = false;
bool RecoveryFreeSpaceOnly = false;
bool RecoveryTrimFiles = false;

const char* const SettingsKeyPath = "\\Software\\Vandorel\\File Salvix Pro";

namespace {

const std::string kGlobalKey = "\\Global";
const std::string kRecoveryKey = "\\Recovery";
const char* const kTargetFolderName = "Recovered Archive Files";

// The accessor with the settings key open for reading. A missing key is not
// created: reading never writes the store (salvix-recover promises it never
// writes the settings, and the window writes them all at exit anyway). A
// failed open leaves no key open, so every read of it gives its default.
void OpenSettingsKey(platform::TRegistry& registry, const std::string& Subkey) {
  registry.CloseKey();
  (void)registry.OpenKey(SettingsKeyPath + Subkey, false);
}

std::int32_t ReadInteger(platform::TRegistry& registry, const std::string& Subkey, const std::string& ValueName,
                         std::int32_t Default) {
  OpenSettingsKey(registry, Subkey);
  return registry.ReadInteger(ValueName).value_or(Default);
}

bool ReadBool(platform::TRegistry& registry, const std::string& Subkey, const std::string& ValueName, bool Default) {
  return ReadInteger(registry, Subkey, ValueName, Default ? 1 : 0) != 0;
}

std::string ReadString(platform::TRegistry& registry, const std::string& Subkey, const std::string& ValueName,
                       const std::string& Default) {
  OpenSettingsKey(registry, Subkey);
  return registry.ReadString(ValueName).value_or(Default);
}

std::string DefaultTargetFolder() {
  return GetSpecialFolderPath(CSIDL_PERSONAL) + platform::kNativePathSeparator + kTargetFolderName;
}

// A save stops at the first write that fails.
void Require(bool written, const platform::TRegistry& registry) {
  if (!written) throw std::runtime_error(registry.LastError());
}

}  // namespace

std::int32_t ReadIntegerSetting(const std::string& Subkey, const std::string& ValueName,
                                std::int32_t Default) {
  platform::TRegistry registry;
  return ReadInteger(registry, Subkey, ValueName, Default);
}

bool ReadBoolSetting(const std::string& Subkey, const std::string& ValueName, bool Default) {
  platform::TRegistry registry;
  return ReadBool(registry, Subkey, ValueName, Default);
}

std::string ReadStringSetting(const std::string& Subkey, const std::string& ValueName,
                              const std::string& Default) {
  platform::TRegistry registry;
  return ReadString(registry, Subkey, ValueName, Default);
}

void LoadSettings() {
  // One accessor reads the store once for every value: the answers are those
  // of one accessor per value, since reading changes nothing.
  platform::TRegistry registry;
  if (const std::optional<std::string> problem = registry.StoreProblem()) {
    std::cerr << "The settings are not read, the defaults are used: " << *problem << '\n';
  }
  GlobalLastTip = ReadInteger(registry, kGlobalKey, "GlobalLastTip", 0);
  GlobalFirstStart = ReadBool(registry, kGlobalKey, "GlobalFirstStart", true);
  GlobalLanguage = ReadString(registry, kGlobalKey, "GlobalLanguage", "");
  const std::string defaultFolder = DefaultTargetFolder();
  RecoveryTargetFolder = ReadString(registry, kRecoveryKey, "RecoveryTargetFolder", defaultFolder);
  RecoveryFilenamePrefix = ReadString(registry, kRecoveryKey, "RecoveryFilenamePrefix", "file");
  RecoveryRetryCount = ReadInteger(registry, kRecoveryKey, "RecoveryRetryCount", 1);
  RecoverySectorsToRead = ReadInteger(registry, kRecoveryKey, "RecoverySectorsToRead", 5000);
  RecoveryAdvancedMode = ReadBool(registry, kRecoveryKey, "RecoveryAdvancedMode", false);
  RecoveryFreeSpaceOnly = ReadBool(registry, kRecoveryKey, "RecoveryFreeSpaceOnly", false);
  RecoveryTrimFiles = ReadBool(registry, kRecoveryKey, "RecoveryTrimFiles", false);
}

void SaveSettings() {
  platform::TRegistry registry;
  Require(registry.OpenKey(SettingsKeyPath + kGlobalKey, true), registry);
  Require(registry.WriteInteger("GlobalLastTip", GlobalLastTip), registry);
  Require(registry.WriteInteger("GlobalFirstStart", GlobalFirstStart ? 1 : 0), registry);
  Require(registry.WriteString("GlobalLanguage", GlobalLanguage), registry);
  Require(registry.OpenKey(SettingsKeyPath + kRecoveryKey, true), registry);
  Require(registry.WriteString("RecoveryTargetFolder", RecoveryTargetFolder), registry);
  Require(registry.WriteString("RecoveryFilenamePrefix", RecoveryFilenamePrefix), registry);
  Require(registry.WriteInteger("RecoveryRetryCount", RecoveryRetryCount), registry);
  Require(registry.WriteInteger("RecoverySectorsToRead", RecoverySectorsToRead), registry);
  Require(registry.WriteInteger("RecoveryAdvancedMode", RecoveryAdvancedMode ? 1 : 0), registry);
  Require(registry.WriteInteger("RecoveryFreeSpaceOnly", RecoveryFreeSpaceOnly ? 1 : 0), registry);
  Require(registry.WriteInteger("RecoveryTrimFiles", RecoveryTrimFiles ? 1 : 0), registry);
}

void InitSettings() { LoadSettings(); }

void FinalizeSettings() {
  try {
    SaveSettings();
  } catch (const std::exception& failure) {
    std::cerr << "The settings could not be saved: " << failure.what() << '\n';
  } catch (...) {
    std::cerr << "The settings could not be saved.\n";
  }
}
