#pragma once
// A kernel that answers for one drive letter with a view of that drive
// (DriveView.h) and passes every other call to the kernel below it. A handle
// opened on the letter reads the view: its geometry counts the view's
// sectors, a seek is a view offset, and a read that spans runs becomes one
// seek and read of the drive per run. Everything else about the drive (type,
// volume, same-drive test) is the drive's own.

#include <map>
#include <optional>

#include "platform/DriveView.h"
#include "platform/Kernel.h"

namespace platform {

class DriveViewKernel : public Kernel {
 public:
  // Borrows `inner` for its lifetime.
  DriveViewKernel(Kernel& inner, char letter, DriveViewMap map);

  char Letter() const { return letter_; }
  const DriveViewMap& Map() const { return map_; }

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
  DWORD GetLastError() override;
  int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
  DWORD AddressToken(void* buffer, std::size_t size) override;
  void ReleaseAddressToken(DWORD token) override;
  BOOL IsPathOnDrive(const char* path, char letter) override;

 private:
  BOOL Fail(DWORD error);

  Kernel& inner_;
  char letter_;
  DriveViewMap map_;
  std::map<HANDLE, std::uint64_t> viewPositions_;  // open handles on the view and their offsets
  std::optional<DWORD> ownError_;  // the last call answered here failed with this
};

}  // namespace platform
