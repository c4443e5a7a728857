#pragma once
// The version strings of the executable: a string table "040904E4" embedded in
// every program as a marked block, read back from the executable file at
// start-up. Each string stays empty when it cannot be read.

#include <map>
#include <optional>
#include <string>

extern std::string ProductName;
extern std::string ProductVersion;
extern std::string FileDescription;
extern std::string FileVersion;
extern std::string BuildNumber;  // the text of FileVersion after its third "."

// ProductVersion + " (Build: " + BuildNumber + ")", as the About box shows it.
std::string VersionLine();

// Fills the five strings from the running executable's block.
void ReadVersionStrings();
// The same from another executable file (tests, tools).
void ReadVersionStringsFrom(const std::string& executablePath);
// Empties the five strings (module tear-down).
void ReleaseVersionStrings();

namespace version_detail {

using TStringTable = std::map<std::string, std::string>;

// The table of the first block in the file; nullopt when the file has none,
// cannot be read, or that block is damaged or of another translation.
std::optional<TStringTable> ReadStringTable(const std::string& executablePath);
// The table this program was built with, from the block in memory.
TStringTable BuiltInStringTable();
// The block's bytes as they stand in the executable.
std::string BlockBytes();
// FileVersion's text after its third "."; the whole text with fewer dots.
std::string BuildNumberOf(const std::string& fileVersion);

}  // namespace version_detail
