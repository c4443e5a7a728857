#include "settings/settings.h"

#include <iostream>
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

// The accessor with the settings key open, created when missing even for a
// read; a failed open leaves no key open, so every read of it fails.
void OpenSettingsKey(platform::TRegistry& registry, const std::string& Subkey) {
  (void)registry.OpenKey(SettingsKeyPath + Subkey, true);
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
  OpenSettingsKey(registry, Subkey);
  return registry.ReadInteger(ValueName).value_or(Default);
}

bool ReadBoolSetting(const std::string& Subkey, const std::string& ValueName, bool Default) {
  return ReadIntegerSetting(Subkey, ValueName, Default ? 1 : 0) != 0;
}

std::string ReadStringSetting(const std::string& Subkey, const std::string& ValueName,
                              const std::string& Default) {
  platform::TRegistry registry;
  OpenSettingsKey(registry, Subkey);
  return registry.ReadString(ValueName).value_or(Default);
}

void LoadSettings() {
  GlobalLastTip = ReadIntegerSetting(kGlobalKey, "GlobalLastTip", 0);
  GlobalFirstStart = ReadBoolSetting(kGlobalKey, "GlobalFirstStart", true);
  GlobalLanguage = ReadStringSetting(kGlobalKey, "GlobalLanguage", "");
  const std::string defaultFolder = DefaultTargetFolder();
  RecoveryTargetFolder = ReadStringSetting(kRecoveryKey, "RecoveryTargetFolder", defaultFolder);
  RecoveryFilenamePrefix = ReadStringSetting(kRecoveryKey, "RecoveryFilenamePrefix", "file");
  RecoveryRetryCount = ReadIntegerSetting(kRecoveryKey, "RecoveryRetryCount", 1);
  RecoverySectorsToRead = ReadIntegerSetting(kRecoveryKey, "RecoverySectorsToRead", 5000);
  RecoveryAdvancedMode = ReadBoolSetting(kRecoveryKey, "RecoveryAdvancedMode", false);
  RecoveryFreeSpaceOnly = ReadBoolSetting(kRecoveryKey, "RecoveryFreeSpaceOnly", false);
  RecoveryTrimFiles = ReadBoolSetting(kRecoveryKey, "RecoveryTrimFiles", false);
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
