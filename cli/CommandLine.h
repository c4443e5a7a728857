#pragma once
// The options of salvix-recover, read from its arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace cli {

enum class OverwriteAnswer { Ask, Yes, No };

struct RecoverOptions {
  std::string source;  // "E:", a block device or a disk image
  std::optional<std::string> outFolder;
  std::vector<std::string> types;  // titles or extensions
  bool allTypes = false;
  std::optional<std::string> formatsFile;
  std::optional<std::int32_t> sectorsPerRead;
  std::optional<std::int32_t> retries;
  std::optional<std::uint32_t> sectorSize;
  std::optional<OverwriteAnswer> overwrite;  // unset: ask when stdin is a terminal
  std::optional<bool> freeSpaceOnly;  // --free-space / --whole-drive; unset: the saved setting
  std::optional<bool> trim;           // --trim / --no-trim; unset: the saved setting
  std::optional<bool> report;         // --report / --no-report; unset: the saved setting
  std::optional<bool> originalNames;  // --original-names / --no-original-names; unset: the saved setting
  bool listDrives = false;
  bool listFormats = false;
  bool quiet = false;
  bool readAhead = true;  // the next chunk is read while the current one is processed
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  std::optional<RecoverOptions> options;
  std::string error;  // what is wrong, when options is empty
};

[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The loaded settings with the flags given over them: --out, --sectors-per-read,
// --retries, --free-space/--whole-drive, --trim/--no-trim, --report/--no-report,
// --original-names/--no-original-names.
[[nodiscard]] Settings SettingsWithFlags(Settings loaded, const RecoverOptions& options);

// Whether `source` names a drive letter ("E:" or "e:").
[[nodiscard]] bool IsDriveLetter(const std::string& source);

extern const char* const UsageText;

}  // namespace cli
