#pragma once
// Facts about a logical drive from the platform's file-system calls, never
// from raw sectors: type, medium, write protection, sizes, serial, label.
// Every call goes through platform::CurrentKernel(); none writes to a drive.

#include <cstdint>
#include <stdexcept>
#include <string>

struct TViewDriveParams {
  char Letter = 0;
  std::string TypeName;
  std::string Access;           // "R/O" or "R/W" with a medium, else empty
  std::int64_t TotalSpace = 0;  // -1 when the size query fails
  std::int64_t FreeSpace = 0;   // bytes free for the calling user; -1 when the query fails
  std::uint32_t SerialNumber = 0;
  std::string VolumeLabel;  // at most 260 characters
  bool MediaPresent = false;
};

// Shell folder identifiers (CSIDL).
constexpr std::int32_t CSIDL_PERSONAL = 5;

// A broken precondition, as the language's assertions report it: the text,
// then the unit and line in brackets.
class EAssertionFailed : public std::logic_error {
 public:
  EAssertionFailed(const std::string& text, const std::string& unit, int line);
};

// True when the medium cannot be written: the mount is read-only or the device
// is write-protected. Throws EAssertionFailed("Invalid drive specification")
// for a letter outside A to Z.
[[nodiscard]] bool IsDriveReadOnly(char Letter);
[[nodiscard]] bool IsDiskInDrive(char Letter);
// The text of a GetDriveTypeA code; only its low 7 bits count.
std::string DriveTypeName(std::uint8_t DriveType);
void GetViewDriveParams(char Letter, TViewDriveParams& Params);
// The file-system path of a shell folder; empty for folders this platform lacks.
std::string GetSpecialFolderPath(std::int32_t Folder);

// Total and free-to-caller bytes of drive number 1 = A:, 2 = B:, ...; -1 when
// the query fails.
std::int64_t DiskSize(std::uint8_t Drive);
std::int64_t DiskFree(std::uint8_t Drive);
