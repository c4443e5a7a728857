/*
 * Answers questions about a drive letter with kernel queries alone. GetViewDriveParams gathers the
 * whole picture: it asks for type and volume first, then lets IsDiskInDrive decide whether the
 * remaining fields are filled. Presence of a medium is judged by whether the free-space query
 * succeeds, so DiskSize, DiskFree and IsDiskInDrive all rest on QuerySpace. The functions keep no
 * state between calls, but the probes change the error mode for their duration.
 */
#include "drives/FileUtils.h"

#include <cctype>
#include <cstring>

#include "drives/IORoutines.h"
#include "platform/Kernel.h"

using platform::CurrentKernel;

namespace {

constexpr const char* kUnitName = "FileUtils";
constexpr int kInvalidLetterLine = 71;
constexpr std::size_t kNameBufferSize = 261;  // MAX_PATH + 1

// Sets SEM_FAILCRITICALERRORS for one probe and puts the previous mode back,
// so a drive without a medium brings up no system error box.
class CriticalErrorsSilenced {
 public:
  CriticalErrorsSilenced() : previous_(CurrentKernel().SetErrorMode(platform::SEM_FAILCRITICALERRORS)) {}
  ~CriticalErrorsSilenced() { CurrentKernel().SetErrorMode(previous_); }
  // A copy would put the previous mode back a second time, possibly over a mode set since.
  CriticalErrorsSilenced(const CriticalErrorsSilenced&) = delete;
  CriticalErrorsSilenced& operator=(const CriticalErrorsSilenced&) = delete;

 private:
  platform::UINT previous_;
};

std::string RootOf(char Letter) { return std::string(1, Letter) + ":\\"; }

char UpperLetter(char Letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(Letter)));
}

// The free-space query on the root of drive number `Drive`.
bool QuerySpace(std::uint8_t Drive, platform::ULONGLONG& total, platform::ULONGLONG& freeToCaller) {
  // Numbers outside 1 to 26 have no letter and fail before the kernel is asked; 3 becomes 'A' + 2,
  // the root "C:\".
  if (Drive < 1 || Drive > 26) return false;
  platform::ULONGLONG allFree = 0;
  const std::string root = RootOf(static_cast<char>('A' + Drive - 1));
  return CurrentKernel().GetDiskFreeSpaceExA(root.c_str(), &freeToCaller, &total, &allFree) != 0;
}

}  // namespace

EAssertionFailed::EAssertionFailed(const std::string& text, const std::string& unit, int line)
    : std::logic_error(text + " (" + unit + ", line " + std::to_string(line) + ")") {}

std::int64_t DiskSize(std::uint8_t Drive) {
  platform::ULONGLONG total = 0, freeToCaller = 0;
  // A failed query becomes -1, which keeps it apart from a real size of 0; IsDiskInDrive depends
  // on that difference.
  if (!QuerySpace(Drive, total, freeToCaller)) return -1;
  return static_cast<std::int64_t>(total);
}

std::int64_t DiskFree(std::uint8_t Drive) {
  platform::ULONGLONG total = 0, freeToCaller = 0;
  if (!QuerySpace(Drive, total, freeToCaller)) return -1;
  // The caller's share is returned, not the volume's whole free space, so a user quota can make it
  // smaller.
  return static_cast<std::int64_t>(freeToCaller);
}

bool IsDriveReadOnly(char Letter) {
  CriticalErrorsSilenced silenced;
  const char upper = UpperLetter(Letter);
  if (upper < 'A' || upper > 'Z') {
    throw EAssertionFailed("Invalid drive specification", kUnitName, kInvalidLetterLine);
  }
  platform::Kernel& kernel = CurrentKernel();
  // Asked, never tried: a test file written to the medium could overwrite the
  // very entries and data the recovery is about to save.
  const std::string root = RootOf(Letter);
  platform::DWORD flags = 0;
  // The flags mean something only when the query succeeds. A failure, as with an unmounted file
  // system, is no answer and falls through to the device query below.
  if (kernel.GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & platform::FILE_READ_ONLY_VOLUME)) {
    return true;
  }
  // A query handle (no read or write access) asks the device itself; this
  // also covers a medium whose file system is not mounted.
  const std::string device = std::string("\\\\.\\") + Letter + ":";
  const platform::HANDLE handle =
      kernel.CreateFileA(device.c_str(), 0, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                         nullptr, platform::OPEN_EXISTING, 0, 0);
  // A device that cannot be opened is reported as not read-only: true needs positive evidence.
  if (handle == platform::INVALID_HANDLE_VALUE) return false;
  platform::DWORD returned = 0;
  const bool writable = kernel.DeviceIoControl(handle, platform::IOCTL_DISK_IS_WRITABLE, nullptr, 0,
                                               nullptr, 0, &returned, nullptr) != 0;
  // The error code must be read before CloseHandle, which may replace it. Failure for another
  // reason, such as a device that does not support the request, does not count as write
  // protection.
  const bool protectedMedium = !writable && kernel.GetLastError() == platform::ERROR_WRITE_PROTECT;
  kernel.CloseHandle(handle);
  return protectedMedium;
}

bool IsDiskInDrive(char Letter) {
  CriticalErrorsSilenced silenced;
  const char upper = UpperLetter(Letter);
  // Unlike IsDriveReadOnly, a character that is no letter gives false here instead of an
  // exception.
  if (upper < 'A' || upper > 'Z') return false;
  return DiskSize(DriveNumber(upper)) != -1;
}

std::string DriveTypeName(std::uint8_t DriveType) {
  // The top bit is masked off, so 0x83 is treated as 3, a fixed drive.
  switch (DriveType & 0x7F) {
    case platform::DRIVE_REMOVABLE: return "Removable";
    case platform::DRIVE_FIXED: return "Fixed";
    case platform::DRIVE_REMOTE: return "Network";
    case platform::DRIVE_CDROM: return "CDROM";
    case platform::DRIVE_RAMDISK: return "RAM";
    default: return "Unknown";
  }
}

void GetViewDriveParams(char Letter, TViewDriveParams& Params) {
  Params = TViewDriveParams{};
  platform::Kernel& kernel = CurrentKernel();
  const std::string root = RootOf(Letter);
  const auto type = static_cast<std::uint8_t>(kernel.GetDriveTypeA(root.c_str()));

  // A failed volume query leaves an empty label and serial 0.
  char label[kNameBufferSize] = {};
  platform::DWORD serial = 0, maxComponent = 0, flags = 0;
  (void)kernel.GetVolumeInformationA(root.c_str(), label, kNameBufferSize, &serial, &maxComponent,
                                     &flags, nullptr, 0);
  label[kNameBufferSize - 1] = '\0';

  Params.Letter = Letter;
  Params.TypeName = DriveTypeName(type);
  // Without a medium the access text and label stay empty, the sizes and serial stay 0 and
  // MediaPresent stays false. The test also turns away characters that are no letters, so the
  // IsDriveReadOnly call below cannot throw for them.
  if (!IsDiskInDrive(Letter)) return;

  const std::uint8_t drive = DriveNumber(Letter);
  Params.Access = IsDriveReadOnly(Letter) ? "R/O" : "R/W";
  Params.TotalSpace = DiskSize(drive);
  Params.FreeSpace = DiskFree(drive);
  // The serial and label come from the volume query made above, and are handed over only now that
  // a medium is known to be present.
  Params.SerialNumber = serial;
  Params.VolumeLabel = std::string(label, ::strnlen(label, kNameBufferSize));
  Params.MediaPresent = true;
}
