#pragma once
// The persistent settings: loaded at module set-up, saved at tear-down.

#include <cstdint>
#include <string>

extern std::int32_t GlobalLastTip;
extern bool GlobalFirstStart;
extern std::string GlobalLanguage;
extern std::string RecoveryTargetFolder;
extern std::string RecoveryFilenamePrefix;
extern std::int32_t RecoveryRetryCount;
extern std::int32_t RecoverySectorsToRead;
extern bool RecoveryAdvancedMode;
// Scan only the sectors no live file system claims (off: the whole drive).
extern bool RecoveryFreeSpaceOnly;
// Cut each recovered file where its format's end finder says it ends.
extern bool RecoveryTrimFiles;

extern const char* const SettingsKeyPath;  // "\Software\Vandorel\File Salvix Pro"

void LoadSettings();
// Stops at the first failing write and throws; InitSettings/FinalizeSettings report it.
void SaveSettings();
std::int32_t ReadIntegerSetting(const std::string& Subkey, const std::string& ValueName,
                                std::int32_t Default);
bool ReadBoolSetting(const std::string& Subkey, const std::string& ValueName, bool Default);
std::string ReadStringSetting(const std::string& Subkey, const std::string& ValueName,
                              const std::string& Default);

void InitSettings();      // LoadSettings
void FinalizeSettings();  // SaveSettings; a failure is reported on stderr, never thrown
