#pragma once
// The persistent settings: one value read from the store and written back.
// The program keeps its own copy in the module-level variables below, loaded
// at module set-up and saved at tear-down.

#include <cstdint>
#include <string>

// Every setting, each named after its registry value.
struct Settings {
  std::int32_t GlobalLastTip = 0;
  bool GlobalFirstStart = true;
  std::string GlobalLanguage;
  std::string RecoveryTargetFolder;
  std::string RecoveryFilenamePrefix = "file";
  std::int32_t RecoveryRetryCount = 1;
  std::int32_t RecoverySectorsToRead = 5000;
  bool RecoveryAdvancedMode = false;
  // Scan only the sectors no live file system claims (off: the whole drive).
  bool RecoveryFreeSpaceOnly = false;
  // Cut each recovered file where its format's end finder says it ends.
  bool RecoveryTrimFiles = false;
  // Write report.xml and report.csv of the recovered files after each scan.
  bool RecoveryWriteReport = false;
  // Name recovered files after the deleted files the file system still lists.
  bool RecoveryOriginalNames = false;

  bool operator==(const Settings&) const = default;
};

// What the store holds, each missing or mistyped value replaced by its default.
[[nodiscard]] Settings ReadSettings();
// Writes every value; stops at the first failing write and throws.
void WriteSettings(const Settings& settings);

// The program's settings.
extern std::int32_t GlobalLastTip;
extern bool GlobalFirstStart;
extern std::string GlobalLanguage;
extern std::string RecoveryTargetFolder;
extern std::string RecoveryFilenamePrefix;
extern std::int32_t RecoveryRetryCount;
extern std::int32_t RecoverySectorsToRead;
extern bool RecoveryAdvancedMode;
extern bool RecoveryFreeSpaceOnly;
extern bool RecoveryTrimFiles;
extern bool RecoveryWriteReport;
extern bool RecoveryOriginalNames;

// The program's settings as one value, and that value made the program's.
[[nodiscard]] Settings CurrentSettings();
void SetCurrentSettings(const Settings& settings);

extern const char* const SettingsKeyPath;  // "\Software\Vandorel\File Salvix Pro"

void LoadSettings();  // SetCurrentSettings(ReadSettings())
// Stops at the first failing write and throws; InitSettings/FinalizeSettings report it.
void SaveSettings();  // WriteSettings(CurrentSettings())
std::int32_t ReadIntegerSetting(const std::string& Subkey, const std::string& ValueName,
                                std::int32_t Default);
bool ReadBoolSetting(const std::string& Subkey, const std::string& ValueName, bool Default);
std::string ReadStringSetting(const std::string& Subkey, const std::string& ValueName,
                              const std::string& Default);

void InitSettings();      // LoadSettings
void FinalizeSettings();  // SaveSettings; a failure is reported on stderr, never thrown
