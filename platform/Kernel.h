#pragma once
// The operating-system calls the drive code is written against, shaped as the
// Windows calls they stand for, with Win32's constants, records and answers.
// LinuxKernel answers them on Linux, SimulatedKernel is a whole machine for
// tests; the process has one current kernel.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using ULONGLONG = std::uint64_t;
// A handle is an opaque number; INVALID_HANDLE_VALUE is the failed open.
using HANDLE = std::intptr_t;
using HWND = std::intptr_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

// CreateFileA
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;

// SetFilePointer
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

// DeviceIoControl
constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY = 0x00070000u;
// Fails with ERROR_WRITE_PROTECT when the medium cannot be written.
constexpr DWORD IOCTL_DISK_IS_WRITABLE = 0x00070024u;
constexpr DWORD VWIN32_DIOC_DOS_IOCTL = 1;
constexpr DWORD VWIN32_DIOC_DOS_INT25 = 2;
constexpr DWORD VWIN32_DIOC_DOS_DRIVEINFO = 6;

// GetDriveTypeA
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// GetVolumeInformationA file system flags
constexpr DWORD FILE_READ_ONLY_VOLUME = 0x00080000u;

// MessageBoxA
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// SetErrorMode
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;

// GetLastError
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

// GetVersionExA
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

#pragma pack(push, 1)
struct DISK_GEOMETRY {
  std::int64_t Cylinders;
  std::int32_t MediaType;
  DWORD TracksPerCylinder;
  DWORD SectorsPerTrack;
  DWORD BytesPerSector;
};
static_assert(sizeof(DISK_GEOMETRY) == 24);

// The VWIN32 driver's register block; addresses in it are 32-bit.
struct DIOC_REGISTERS {
  DWORD reg_EBX;
  DWORD reg_EDX;
  DWORD reg_ECX;
  DWORD reg_EAX;
  DWORD reg_EDI;
  DWORD reg_ESI;
  DWORD reg_Flags;
};
static_assert(sizeof(DIOC_REGISTERS) == 28);
#pragma pack(pop)

constexpr DWORD CARRY_FLAG = 0x1;

class Kernel {
 public:
  virtual ~Kernel() = default;

  virtual BOOL GetVersionExA(OSVERSIONINFOA* info) = 0;
  virtual HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                             void* securityAttributes, DWORD creationDisposition,
                             DWORD flagsAndAttributes, HANDLE templateFile) = 0;
  virtual BOOL CloseHandle(HANDLE handle) = 0;
  virtual BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer,
                               DWORD inBufferSize, void* outBuffer, DWORD outBufferSize,
                               DWORD* bytesReturned, void* overlapped) = 0;
  virtual DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh,
                               DWORD moveMethod) = 0;
  virtual BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
                        void* overlapped) = 0;
  virtual UINT GetDriveTypeA(const char* rootPathName) = 0;
  virtual DWORD GetLogicalDrives() = 0;
  virtual BOOL GetVolumeInformationA(const char* rootPathName, char* volumeNameBuffer,
                                     DWORD volumeNameSize, DWORD* volumeSerialNumber,
                                     DWORD* maximumComponentLength, DWORD* fileSystemFlags,
                                     char* fileSystemNameBuffer, DWORD fileSystemNameSize) = 0;
  virtual BOOL GetDiskFreeSpaceExA(const char* directoryName, ULONGLONG* freeBytesAvailableToCaller,
                                   ULONGLONG* totalNumberOfBytes,
                                   ULONGLONG* totalNumberOfFreeBytes) = 0;
  virtual UINT SetErrorMode(UINT mode) = 0;
  virtual DWORD GetLastError() = 0;
  virtual int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) = 0;

  // A 32-bit address for a buffer handed to the VWIN32 driver inside
  // DIOC_REGISTERS or DISKIO. On 32-bit Windows it is the address itself; a
  // 64-bit build hands out tokens that stay valid until released.
  virtual DWORD AddressToken(void* buffer, std::size_t size) = 0;
  virtual void ReleaseAddressToken(DWORD token) = 0;

  // Whether the file system holding `path` lives on the drive `letter`: on its
  // device, on a partition of it, or on the whole disk it is a partition of.
  // Not a Win32 call: on Linux devices are compared, never path texts.
  virtual BOOL IsPathOnDrive(const char* path, char letter) = 0;

  // A descriptor of the caller's own for the file or device behind `handle`,
  // whose byte offsets are the drive's (byte 0 is sector 0), so sectors can be
  // copied to a file by the operating system without passing through a
  // buffer. -1 where the drive is not such a file: the 9x family, a simulated
  // drive, a view that maps sectors elsewhere. The caller closes it. It may
  // share the handle's file pointer, so it is read only at explicit offsets.
  // Not a Win32 call.
  virtual int DuplicateDescriptor(HANDLE handle) {
    (void)handle;
    return -1;
  }
};

// The current kernel. Until one is installed it is the native one.
Kernel& CurrentKernel();
// Installs `kernel` as the current one and answers the previous one, so a
// test can put it back. The caller keeps ownership; nullptr means native.
Kernel* SetCurrentKernel(Kernel* kernel);

// The native kernel of this platform (LinuxKernel on Linux).
std::unique_ptr<Kernel> CreateNativeKernel();

}  // namespace platform
