/*
 * Passes calls on to an inner kernel, but makes one drive letter look like a drive made only of
 * the map's runs. CreateFileA records each handle opened on that drive in viewPositions_, with a
 * position of its own; the seek and read calls look the handle up there and forward it unchanged
 * when it is absent, and CloseHandle ends the entry. ownError_ holds an error raised here and not
 * by the inner kernel; the file and drive calls clear it on entry, so GetLastError answers for the
 * latest of them.
 */
#include "platform/DriveViewKernel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace platform {
namespace {

// toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Whether `fileName` is the device name "\\.\X:" of `letter`.
bool NamesDrive(const char* fileName, char letter) {
  if (!fileName) return false;
  const std::string name = fileName;
  // `letter` must be upper case already, as the constructor stores it; the name may use either
  // case.
  return name.size() == 6 && name.compare(0, 4, "\\\\.\\") == 0 && name[5] == ':' && Upper(name[4]) == letter;
}

}  // namespace

DriveViewKernel::DriveViewKernel(Kernel& inner, char letter, DriveViewMap map)
    : inner_(inner), letter_(Upper(letter)), map_(std::move(map)) {}

BOOL DriveViewKernel::Fail(DWORD error) {
  ownError_ = error;
  return FALSE;
}

BOOL DriveViewKernel::GetVersionExA(OSVERSIONINFOA* info) {
  ownError_.reset();
  return inner_.GetVersionExA(info);
}

HANDLE DriveViewKernel::CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                                    void* securityAttributes, DWORD creationDisposition, DWORD flagsAndAttributes,
                                    HANDLE templateFile) {
  ownError_.reset();
  const HANDLE handle = inner_.CreateFileA(fileName, desiredAccess, shareMode, securityAttributes,
                                           creationDisposition, flagsAndAttributes, templateFile);
  // The drive itself is opened, so access rights and open errors are the inner kernel's. Only a
  // successful open of exactly this drive becomes a view handle, starting at view offset 0.
  if (handle != INVALID_HANDLE_VALUE && NamesDrive(fileName, letter_)) viewPositions_[handle] = 0;
  return handle;
}

BOOL DriveViewKernel::CloseHandle(HANDLE handle) {
  ownError_.reset();
  // Erased so that a later open which happens to get the same handle value is not read through the
  // map.
  viewPositions_.erase(handle);
  return inner_.CloseHandle(handle);
}

BOOL DriveViewKernel::DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                                      void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned,
                                      void* overlapped) {
  ownError_.reset();
  const BOOL answer = inner_.DeviceIoControl(device, ioControlCode, inBuffer, inBufferSize, outBuffer,
                                             outBufferSize, bytesReturned, overlapped);
  // The inner answer is rewritten only when it succeeded, concerns a view handle and fits a whole
  // structure in the caller's buffer.
  if (!answer || ioControlCode != IOCTL_DISK_GET_DRIVE_GEOMETRY || !viewPositions_.contains(device) ||
      outBufferSize < sizeof(DISK_GEOMETRY)) {
    return answer;
  }
  // The view's geometry: its whole sectors, one head, one sector per track.
  DISK_GEOMETRY geometry;
  // Copied out and back because the caller's buffer need not be aligned for the structure.
  std::memcpy(&geometry, outBuffer, sizeof geometry);
  // BytesPerSector stays the drive's own, so multiplying the fields gives the view's size in whole
  // sectors: 1000000 bytes at 512 give 1953, and the last 64 bytes are not counted. A sector size
  // of zero gives zero cylinders instead of a division by zero.
  geometry.Cylinders =
      geometry.BytesPerSector ? static_cast<std::int64_t>(map_.Size() / geometry.BytesPerSector) : 0;
  geometry.TracksPerCylinder = 1;
  geometry.SectorsPerTrack = 1;
  std::memcpy(outBuffer, &geometry, sizeof geometry);
  return answer;
}

DWORD DriveViewKernel::SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh,
                                      DWORD moveMethod) {
  ownError_.reset();
  const auto view = viewPositions_.find(file);
  if (view == viewPositions_.end()) return inner_.SetFilePointer(file, distanceToMove, distanceToMoveHigh, moveMethod);
  // With a high half given, the low half is taken as unsigned, so its top bit is not a sign: high
  // 1 and low 0x80000000 make 0x180000000. Without one, the distance is a signed value and a
  // negative one is refused below.
  const std::int64_t distance =
      distanceToMoveHigh ? static_cast<std::int64_t>((std::uint64_t(std::uint32_t(*distanceToMoveHigh)) << 32) |
                                                     std::uint32_t(distanceToMove))
                         : distanceToMove;
  // A view handle can only be positioned from its beginning; a refused move leaves the position as
  // it was.
  if (moveMethod != FILE_BEGIN || distance < 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Only the view's position changes here; the drive is moved by ReadFile. A position past the
  // view's end is accepted, and a read there succeeds with zero bytes.
  view->second = static_cast<std::uint64_t>(distance);
  if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(view->second >> 32);
  return static_cast<DWORD>(view->second);
}

BOOL DriveViewKernel::ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
                               void* overlapped) {
  ownError_.reset();
  const auto view = viewPositions_.find(file);
  if (view == viewPositions_.end()) return inner_.ReadFile(file, buffer, bytesToRead, bytesRead, overlapped);
  if (bytesRead) *bytesRead = 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  DWORD done = 0;
  // One seek and one read of the drive per run; past the view's end a read
  // comes back short, as at the end of a file.
  for (const ByteRun& piece : map_.Pieces(view->second, bytesToRead)) {
    LONG high = static_cast<LONG>(piece.offset >> 32);
    // Runs lie apart on the drive, so each piece needs its own seek. With runs {1024,512} and
    // {4096,1024}, reading 1024 bytes from view offset 0 takes 512 bytes at 1024 and 512 at 4096.
    if (inner_.SetFilePointer(file, static_cast<LONG>(static_cast<std::uint32_t>(piece.offset)), &high,
                              FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      if (bytesRead) *bytesRead = done;
      return FALSE;  // the drive's own error stays the last one
    }
    DWORD got = 0;
    // A piece is never longer than bytesToRead, so the cast to DWORD keeps its length.
    const BOOL read = inner_.ReadFile(file, out + done, static_cast<DWORD>(piece.length), &got, nullptr);
    done += got;
    // Advances by what arrived, even when the read failed, so the position agrees with the count
    // reported.
    view->second += got;
    // Going on after a short read would place the next run's bytes where the missing ones belong.
    if (!read || got != piece.length) {
      if (bytesRead) *bytesRead = done;
      return read ? TRUE : FALSE;
    }
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

UINT DriveViewKernel::GetDriveTypeA(const char* rootPathName) {
  ownError_.reset();
  return inner_.GetDriveTypeA(rootPathName);
}

DWORD DriveViewKernel::GetLogicalDrives() {
  ownError_.reset();
  return inner_.GetLogicalDrives();
}

// Volume and free-space answers describe the real drive, not the view.
BOOL DriveViewKernel::GetVolumeInformationA(const char* rootPathName, char* volumeNameBuffer, DWORD volumeNameSize,
                                            DWORD* volumeSerialNumber, DWORD* maximumComponentLength,
                                            DWORD* fileSystemFlags, char* fileSystemNameBuffer,
                                            DWORD fileSystemNameSize) {
  ownError_.reset();
  return inner_.GetVolumeInformationA(rootPathName, volumeNameBuffer, volumeNameSize, volumeSerialNumber,
                                      maximumComponentLength, fileSystemFlags, fileSystemNameBuffer,
                                      fileSystemNameSize);
}

BOOL DriveViewKernel::GetDiskFreeSpaceExA(const char* directoryName, ULONGLONG* freeBytesAvailableToCaller,
                                          ULONGLONG* totalNumberOfBytes, ULONGLONG* totalNumberOfFreeBytes) {
  ownError_.reset();
  return inner_.GetDiskFreeSpaceExA(directoryName, freeBytesAvailableToCaller, totalNumberOfBytes,
                                    totalNumberOfFreeBytes);
}

UINT DriveViewKernel::SetErrorMode(UINT mode) { return inner_.SetErrorMode(mode); }

// After a failed seek or read of the drive ownError_ is empty, so the inner kernel's error comes
// through.
DWORD DriveViewKernel::GetLastError() { return ownError_ ? *ownError_ : inner_.GetLastError(); }

int DriveViewKernel::MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return inner_.MessageBoxA(owner, text, caption, type);
}

DWORD DriveViewKernel::AddressToken(void* buffer, std::size_t size) { return inner_.AddressToken(buffer, size); }

void DriveViewKernel::ReleaseAddressToken(DWORD token) { inner_.ReleaseAddressToken(token); }

BOOL DriveViewKernel::IsPathOnDrive(const char* path, char letter) {
  ownError_.reset();
  return inner_.IsPathOnDrive(path, letter);
}

}  // namespace platform
