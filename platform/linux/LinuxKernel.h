#pragma once
// The kernel calls answered on Linux. Drive letters are this process's own
// table (DriveTable.h); a drive is only ever opened for reading.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveSources.h"
#include "platform/Kernel.h"
#include "platform/linux/DriveTable.h"
#include "platform/linux/VolumeProbe.h"

namespace platform {

class LinuxKernel : public Kernel, public DriveSources {
 public:
  struct Options {
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    std::string configFolder;  // empty = platform::ConfigFolder()
    std::string mountinfoPath = "/proc/self/mountinfo";
    std::string udevDataRoot = "/run/udev/data";
  };

  LinuxKernel();
  explicit LinuxKernel(Options options);
  ~LinuxKernel() override;
  LinuxKernel(const LinuxKernel&) = delete;
  LinuxKernel& operator=(const LinuxKernel&) = delete;

  // The drive table, rebuilt from drives.conf and /sys/class/block
  // (GetLogicalDrives rebuilds it too).
  std::vector<LinuxDrive> Drives();
  // Maps a device or image this user can read to the first free letter (from
  // C:, then A: and B:) for this process only (not written to drives.conf);
  // answers the letter, or nullopt with a reason a user can act on in *error.
  std::optional<char> MapSource(const std::string& path, std::uint32_t sectorSize, std::string* error) override;
  std::string DescribeSource(char letter) override;
  std::optional<std::string> ReadProblem(char letter) override;
  std::vector<std::string> IgnoredMapLines() override { return ignoredMapLines_; }
  std::string DriveMapPath() override { return Roots().drivesConf; }
  std::optional<std::string> SourceNeedingPermission(char letter) override;
  void LendDescriptor(char letter, int descriptor) override;
  std::shared_ptr<SectorSource> OpenDriveSource(char letter, std::string* error) override;

  BOOL GetVersionExA(OSVERSIONINFOA* info) override;
  HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                     DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) override;
  BOOL CloseHandle(HANDLE handle) override;
  BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                       DWORD outBufferSize, DWORD* bytesReturned, void* overlapped) override;
  DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod) override;
  BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) override;
  UINT GetDriveTypeA(const char* rootPathName) override;
  DWORD GetLogicalDrives() override;
  BOOL GetVolumeInformationA(const char* rootPathName, char* volumeNameBuffer, DWORD volumeNameSize,
                             DWORD* volumeSerialNumber, DWORD* maximumComponentLength, DWORD* fileSystemFlags,
                             char* fileSystemNameBuffer, DWORD fileSystemNameSize) override;
  BOOL GetDiskFreeSpaceExA(const char* directoryName, ULONGLONG* freeBytesAvailableToCaller,
                           ULONGLONG* totalNumberOfBytes, ULONGLONG* totalNumberOfFreeBytes) override;
  UINT SetErrorMode(UINT mode) override;
  DWORD GetLastError() override { return lastError_; }
  int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
  DWORD AddressToken(void* buffer, std::size_t size) override;
  void ReleaseAddressToken(DWORD token) override;
  BOOL IsPathOnDrive(const char* path, char letter) override;
  int DuplicateDescriptor(HANDLE handle) override;

 private:
  struct OpenDevice {
    int fd;
    bool queryOnly;  // opened with O_PATH: no medium to read
    LinuxDrive drive;
    // Each handle reads from its own position: handles copied from one lent
    // descriptor share its file offset.
    off_t position = 0;
  };

  void Rebuild();
  const LinuxDrive* FindLetter(char letter);
  const LinuxDrive* FindRoot(const char* rootPathName);
  DriveTableRoots Roots() const;
  BOOL Fail(DWORD error);
  BOOL FailErrno(int error);
  // Opens the drive's source for reading, or, where that is refused for want
  // of permission, copies the descriptor lent for its letter.
  int OpenSource(const LinuxDrive& drive, int flags);
  BOOL QueryGeometry(const OpenDevice& device, void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned);
  BOOL QueryWritable(const OpenDevice& device);
  // Size in bytes of the drive behind an open handle.
  std::optional<std::uint64_t> SizeOf(const OpenDevice& device);
  bool HasMedium(const LinuxDrive& drive);
  std::optional<std::uint64_t> SourceSize(const LinuxDrive& drive);
  std::optional<probe::MountEntry> MountOf(const LinuxDrive& drive);

  Options options_;
  std::vector<DriveMapping> mapped_;
  std::vector<LinuxDrive> table_;
  bool tableBuilt_ = false;
  std::vector<std::string> ignoredMapLines_;  // of the last Rebuild
  std::map<HANDLE, OpenDevice> handles_;
  HANDLE nextHandle_ = 1;
  std::map<DWORD, void*> tokens_;
  std::map<char, int> lent_;  // letter -> descriptor opened for this user by the disk service
  DWORD nextToken_ = 1;
  UINT errorMode_ = 0;
  DWORD lastError_ = ERROR_SUCCESS;
};

}  // namespace platform
