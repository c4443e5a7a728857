/*
 * Keeps the program's settings in global variables and carries them to and from a registry-style
 * store under two subkeys, one for general values and one for recovery. Loading reads the store
 * into a Settings value, using a default wherever a read gives nothing, and then copies it into
 * the globals. Saving gathers the globals into a Settings value and writes it out, stopping with
 * an exception at the first failure. The load has to come before the final save, because that save
 * writes whatever the globals hold at the time.
 */
#include "settings/settings.h"

#include <iostream>
#include <optional>
#include <stdexcept>

#include "drives/FileUtils.h"
#include "platform/NativePath.h"
#include "platform/Registry.h"

namespace {
// Has to stay above the globals that copy from it: objects in one source file are initialized in
// the order they are defined.
const Settings kDefaults;
}  // namespace

std::int32_t GlobalLastTip = kDefaults.GlobalLastTip;
bool GlobalFirstStart = kDefaults.GlobalFirstStart;
std::string GlobalLanguage = kDefaults.GlobalLanguage;
std::string RecoveryTargetFolder = kDefaults.RecoveryTargetFolder;
std::string RecoveryFilenamePrefix = kDefaults.RecoveryFilenamePrefix;
std::int32_t RecoveryRetryCount = kDefaults.RecoveryRetryCount;
std::int32_t RecoverySectorsToRead = kDefaults.RecoverySectorsToRead;
bool RecoveryAdvancedMode = kDefaults.RecoveryAdvancedMode;
bool RecoveryFreeSpaceOnly = kDefaults.RecoveryFreeSpaceOnly;
bool RecoveryTrimFiles = kDefaults.RecoveryTrimFiles;
bool RecoveryWriteReport = kDefaults.RecoveryWriteReport;
bool RecoveryOriginalNames = kDefaults.RecoveryOriginalNames;

// Subkeys are appended without a separator, so each one has to bring its own leading backslash, as
// "\\Global" does.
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
  // Closing first keeps a failed open from leaving the previous subkey open, where it would answer
  // reads meant for this one.
  registry.CloseKey();
  (void)registry.OpenKey(SettingsKeyPath + Subkey, false);
}

std::int32_t ReadInteger(platform::TRegistry& registry, const std::string& Subkey, const std::string& ValueName,
                         std::int32_t Default) {
  // The key is opened anew for each value, so reads may come in any order and mix subkeys on one
  // accessor.
  OpenSettingsKey(registry, Subkey);
  return registry.ReadInteger(ValueName).value_or(Default);
}

// Flags are stored as integers and any nonzero value reads as true: a stored 2 gives true, and the
// next save writes it back as 1.
bool ReadBool(platform::TRegistry& registry, const std::string& Subkey, const std::string& ValueName, bool Default) {
  return ReadInteger(registry, Subkey, ValueName, Default ? 1 : 0) != 0;
}

std::string ReadString(platform::TRegistry& registry, const std::string& Subkey, const std::string& ValueName,
                       const std::string& Default) {
  OpenSettingsKey(registry, Subkey);
  // Default stands in only when the accessor returns no value; an empty string it does return is
  // kept.
  return registry.ReadString(ValueName).value_or(Default);
}

std::string DefaultTargetFolder() {
  return GetSpecialFolderPath(CSIDL_PERSONAL) + platform::kNativePathSeparator + kTargetFolderName;
}

// A save stops at the first write that fails.
void Require(bool written, const platform::TRegistry& registry) {
  // The accessor is passed along so that its error text is fetched only after the call has failed.
  if (!written) throw std::runtime_error(registry.LastError());
}

}  // namespace

// Looks in the store, not in the globals, so a change that has not been saved yet does not show
// here.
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

Settings ReadSettings() {
  // One accessor reads the store once for every value: the answers are those
  // of one accessor per value, since reading changes nothing.
  platform::TRegistry registry;
  // This only reports the problem; the reads below still run, each with its own default.
  if (const std::optional<std::string> problem = registry.StoreProblem()) {
    std::cerr << "The settings are not read, the defaults are used: " << *problem << '\n';
  }
  Settings read;
  // The defaults passed here are separate from kDefaults, which supplies the globals only until a
  // load replaces them.
  read.GlobalLastTip = ReadInteger(registry, kGlobalKey, "GlobalLastTip", 0);
  read.GlobalFirstStart = ReadBool(registry, kGlobalKey, "GlobalFirstStart", true);
  read.GlobalLanguage = ReadString(registry, kGlobalKey, "GlobalLanguage", "");
  const std::string defaultFolder = DefaultTargetFolder();
  read.RecoveryTargetFolder = ReadString(registry, kRecoveryKey, "RecoveryTargetFolder", defaultFolder);
  read.RecoveryFilenamePrefix = ReadString(registry, kRecoveryKey, "RecoveryFilenamePrefix", "file");
  read.RecoveryRetryCount = ReadInteger(registry, kRecoveryKey, "RecoveryRetryCount", 1);
  read.RecoverySectorsToRead = ReadInteger(registry, kRecoveryKey, "RecoverySectorsToRead", 5000);
  read.RecoveryAdvancedMode = ReadBool(registry, kRecoveryKey, "RecoveryAdvancedMode", false);
  read.RecoveryFreeSpaceOnly = ReadBool(registry, kRecoveryKey, "RecoveryFreeSpaceOnly", false);
  read.RecoveryTrimFiles = ReadBool(registry, kRecoveryKey, "RecoveryTrimFiles", false);
  read.RecoveryWriteReport = ReadBool(registry, kRecoveryKey, "RecoveryWriteReport", false);
  read.RecoveryOriginalNames = ReadBool(registry, kRecoveryKey, "RecoveryOriginalNames", false);
  return read;
}

// Throws at the first failed open or write; nothing here undoes the writes that came before it.
void WriteSettings(const Settings& settings) {
  platform::TRegistry registry;
  Require(registry.OpenKey(SettingsKeyPath + kGlobalKey, true), registry);
  Require(registry.WriteInteger("GlobalLastTip", settings.GlobalLastTip), registry);
  Require(registry.WriteInteger("GlobalFirstStart", settings.GlobalFirstStart ? 1 : 0), registry);
  Require(registry.WriteString("GlobalLanguage", settings.GlobalLanguage), registry);
  // Writes go to the key opened last, so every recovery value has to follow this line and every
  // general one has to precede it.
  Require(registry.OpenKey(SettingsKeyPath + kRecoveryKey, true), registry);
  Require(registry.WriteString("RecoveryTargetFolder", settings.RecoveryTargetFolder), registry);
  Require(registry.WriteString("RecoveryFilenamePrefix", settings.RecoveryFilenamePrefix), registry);
  Require(registry.WriteInteger("RecoveryRetryCount", settings.RecoveryRetryCount), registry);
  Require(registry.WriteInteger("RecoverySectorsToRead", settings.RecoverySectorsToRead), registry);
  Require(registry.WriteInteger("RecoveryAdvancedMode", settings.RecoveryAdvancedMode ? 1 : 0), registry);
  Require(registry.WriteInteger("RecoveryFreeSpaceOnly", settings.RecoveryFreeSpaceOnly ? 1 : 0), registry);
  Require(registry.WriteInteger("RecoveryTrimFiles", settings.RecoveryTrimFiles ? 1 : 0), registry);
  Require(registry.WriteInteger("RecoveryWriteReport", settings.RecoveryWriteReport ? 1 : 0), registry);
  Require(registry.WriteInteger("RecoveryOriginalNames", settings.RecoveryOriginalNames ? 1 : 0), registry);
}

Settings CurrentSettings() {
  // Values are matched to the fields of Settings by position. Swapping two neighbours of the same
  // type, such as two of the five flags at the end, would still compile and save each under the
  // other's name.
  return {GlobalLastTip,         GlobalFirstStart,      GlobalLanguage,       RecoveryTargetFolder,
          RecoveryFilenamePrefix, RecoveryRetryCount,    RecoverySectorsToRead, RecoveryAdvancedMode,
          RecoveryFreeSpaceOnly,  RecoveryTrimFiles,     RecoveryWriteReport,   RecoveryOriginalNames};
}

// A setting left out here would keep its old global value after a load, and the next save would
// write that over the stored one.
void SetCurrentSettings(const Settings& settings) {
  GlobalLastTip = settings.GlobalLastTip;
  GlobalFirstStart = settings.GlobalFirstStart;
  GlobalLanguage = settings.GlobalLanguage;
  RecoveryTargetFolder = settings.RecoveryTargetFolder;
  RecoveryFilenamePrefix = settings.RecoveryFilenamePrefix;
  RecoveryRetryCount = settings.RecoveryRetryCount;
  RecoverySectorsToRead = settings.RecoverySectorsToRead;
  RecoveryAdvancedMode = settings.RecoveryAdvancedMode;
  RecoveryFreeSpaceOnly = settings.RecoveryFreeSpaceOnly;
  RecoveryTrimFiles = settings.RecoveryTrimFiles;
  RecoveryWriteReport = settings.RecoveryWriteReport;
  RecoveryOriginalNames = settings.RecoveryOriginalNames;
}

void LoadSettings() { SetCurrentSettings(ReadSettings()); }

// Lets the exception from a failed write reach the caller, unlike FinalizeSettings.
void SaveSettings() { WriteSettings(CurrentSettings()); }

void InitSettings() { LoadSettings(); }

// Catches every exception and reports it to the error stream, so a failed save does not interrupt
// the caller's shutdown.
void FinalizeSettings() {
  try {
    SaveSettings();
  } catch (const std::exception& failure) {
    std::cerr << "The settings could not be saved: " << failure.what() << '\n';
  } catch (...) {
    std::cerr << "The settings could not be saved.\n";
  }
}
