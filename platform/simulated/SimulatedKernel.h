#pragma once
// A whole Windows machine in memory, for tests: either family, drives backed
// by byte buffers or files, injected failures, the VWIN32 driver, and a log of
// every call so tests can assert exact sequences.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Kernel.h"

namespace platform {

// What Get Device Parameters (440Dh/0860h) reports for one drive in one pass.
struct SimulatedDosParams {
  BYTE deviceType = 5;      // 5 = fixed disk
  WORD attributes = 1;      // bit 0 set: not removable
  WORD cylinders = 0;
  WORD bytesPerSector = 512;
  WORD totalSectors16 = 0;
  WORD sectorsPerTrack = 0;
  WORD heads = 0;
  DWORD totalSectors32 = 0;
};

struct SimulatedDrive {
  // Contents: the bytes below, or the file at filePath when it is not empty.
  std::vector<std::uint8_t> bytes;
  std::string filePath;

  DWORD sectorSize = 512;
  std::int32_t mediaType = 12;  // FixedMedia
  UINT driveType = DRIVE_FIXED;  // any code, e.g. 130; DRIVE_CDROM makes a CD-ROM drive
  bool mediaPresent = true;
  bool geometryFails = false;
  bool seekFails = false;  // SetFilePointer answers INVALID_SET_FILE_POINTER
  // Reported instead of "size / sectorSize cylinders, 1 head, 1 sector per track".
  std::optional<DISK_GEOMETRY> geometry;

  std::string label;
  DWORD serial = 0;
  std::optional<ULONGLONG> totalBytes;  // unset: the size of the contents
  ULONGLONG freeBytes = 0;
  bool spaceQueryFails = false;
  bool readOnlyMount = false;   // GetVolumeInformationA reports FILE_READ_ONLY_VOLUME
  bool writeProtected = false;  // IOCTL_DISK_IS_WRITABLE fails with ERROR_WRITE_PROTECT
  std::vector<std::string> paths;  // path prefixes whose file system lives on this drive
  // Called before every ReadFile of the contents, on the reading thread, with
  // the sectors it touches: a test can hold a scan's read there.
  std::function<void(std::uint64_t firstSector, std::uint64_t sectors)> beforeRead;
  // A file holding the drive's bytes, opened by DuplicateDescriptor; empty:
  // the drive offers no descriptor (-1), as a simulated drive would not.
  std::string descriptorFile;

  // Get Device Parameters, indexed by the special-functions byte of the pass
  // (1 = the medium in the drive, 0 = the device's default).
  SimulatedDosParams dosParams[2];
  bool dosParamsFail[2] = {false, false};
};

// One call as the simulated machine saw it.
struct SimulatedCall {
  std::string name{};  // "CreateFileA", "ReadFile", ...
  std::string target{};  // path, root or what the handle refers to ("\\.\C:", "\\.\vwin32")
  DWORD access = 0, share = 0, disposition = 0, flags = 0;  // CreateFileA; MessageBoxA flags
  DWORD code = 0;                 // DeviceIoControl control code
  DIOC_REGISTERS regs{};          // VWIN32 calls: the registers as passed in
  BYTE specialFunctions = 0;      // control code 1: first byte of the parameter block
  DWORD firstSector = 0;          // control codes 2 and 6: the DISKIO packet
  WORD sectorCount = 0;
  std::uint64_t offset = 0;       // SetFilePointer: the absolute offset asked for
  DWORD size = 0;                 // ReadFile: bytes asked for
  std::string text{};             // MessageBoxA "caption: text"
  BOOL answer = 0;                // what the call answered (handles are not logged here)

  // Compact form for readable sequences, e.g. "ReadFile \\.\C: 65536".
  std::string Brief() const;
};

class SimulatedKernel : public Kernel {
 public:
  static constexpr int kAlways = -1;

  SimulatedKernel();

  // Windows family. NT answers platform id 2, 9x platform id 1.
  void SetNT(DWORD major = 5, DWORD minor = 1);
  void Set9x(DWORD major, DWORD minor, const std::string& servicePack = "");
  void SetVersionFails(bool fails) { versionFails_ = fails; }

  SimulatedDrive& AddDrive(char letter, std::vector<std::uint8_t> bytes, DWORD sectorSize = 512);
  SimulatedDrive& AddFileDrive(char letter, const std::string& path, DWORD sectorSize = 512);
  SimulatedDrive& Drive(char letter);
  void RemoveDrive(char letter);

  // The next `attempts` reads that touch `sector` of the drive fail
  // (kAlways: every read does).
  void FailRead(char letter, std::uint64_t sector, int attempts);

  void SetVWin32Available(bool available) { vwin32Available_ = available; }
  // DeviceIoControl on the VWIN32 handle answers 0 for this control code.
  void FailDriverCall(DWORD code) { failingDriverCodes_.push_back(code); }

  // Answers for MessageBoxA, used in order; when none is left, IDOK for MB_OK
  // and IDNO for MB_YESNO.
  void QueueMessageBoxAnswer(int answer) { messageBoxAnswers_.push_back(answer); }

  const std::vector<SimulatedCall>& Calls() const { return calls_; }
  std::vector<std::string> Trace() const;  // Brief() of every call
  std::vector<SimulatedCall> CallsNamed(const std::string& name) const;
  void ClearCalls() { calls_.clear(); }
  int OpenHandleCount() const { return static_cast<int>(handles_.size()); }
  int LiveAddressTokenCount() const { return static_cast<int>(tokens_.size()); }
  UINT ErrorMode() const { return errorMode_; }

  BOOL GetVersionExA(OSVERSIONINFOA* info) override;
  HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                     void* securityAttributes, DWORD creationDisposition, DWORD flagsAndAttributes,
                     HANDLE templateFile) override;
  BOOL CloseHandle(HANDLE handle) override;
  BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                       void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned,
                       void* overlapped) override;
  DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh,
                       DWORD moveMethod) override;
  BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
                void* overlapped) override;
  UINT GetDriveTypeA(const char* rootPathName) override;
  DWORD GetLogicalDrives() override;
  BOOL GetVolumeInformationA(const char* rootPathName, char* volumeNameBuffer, DWORD volumeNameSize,
                             DWORD* volumeSerialNumber, DWORD* maximumComponentLength,
                             DWORD* fileSystemFlags, char* fileSystemNameBuffer,
                             DWORD fileSystemNameSize) override;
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
  struct OpenHandle {
    bool vwin32 = false;
    char letter = 0;
    std::uint64_t position = 0;
  };
  struct ReadFailure {
    char letter;
    std::uint64_t sector;
    int attempts;
  };
  struct Buffer {
    std::uint8_t* data;
    std::size_t size;
  };

  SimulatedDrive* Find(char letter);
  SimulatedDrive* FindRoot(const char* rootPathName);
  std::uint64_t SizeOf(const SimulatedDrive& drive) const;
  // Copies [offset, offset + size) of the drive, all of it or nothing.
  bool ReadContents(const SimulatedDrive& drive, std::uint64_t offset, std::uint8_t* out,
                    std::size_t size) const;
  // Consumes one attempt of a planned failure that touches [first, first + count).
  bool ReadFailsNow(char letter, std::uint64_t firstSector, std::uint64_t count);
  std::optional<Buffer> Resolve(DWORD token, std::size_t size) const;
  BOOL Fail(DWORD error);
  BOOL DriveIoControl(SimulatedCall& call, const OpenHandle& handle, DWORD code, void* outBuffer,
                      DWORD outBufferSize, DWORD* bytesReturned);
  BOOL DriverCall(SimulatedCall& call, DWORD code, DIOC_REGISTERS& regs);
  bool DosDeviceParameters(SimulatedCall& call, DIOC_REGISTERS& regs);
  bool DosAbsoluteRead(SimulatedCall& call, char letter, DWORD packetToken);
  std::string HandleName(HANDLE handle) const;

  OSVERSIONINFOA version_{};
  bool versionFails_ = false;
  std::map<char, SimulatedDrive> drives_;
  std::vector<ReadFailure> readFailures_;
  bool vwin32Available_ = true;
  std::vector<DWORD> failingDriverCodes_;
  std::vector<int> messageBoxAnswers_;
  std::map<HANDLE, OpenHandle> handles_;
  HANDLE nextHandle_ = 0x100;
  std::map<DWORD, Buffer> tokens_;
  DWORD nextToken_ = 0x00010000;
  std::vector<SimulatedCall> calls_;
  UINT errorMode_ = 0;
  DWORD lastError_ = ERROR_SUCCESS;
};

}  // namespace platform
