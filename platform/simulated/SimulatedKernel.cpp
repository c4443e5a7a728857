/*
 * Imitates the Windows calls for reading drives, including the VWIN32 driver services of the 9x
 * family, over drives held in memory or in host files. CreateFileA hands out a handle;
 * DeviceIoControl sends it to DriverCall or DriveIoControl, while SetFilePointer and ReadFile work
 * on the position stored with it. The imitated calls append records to calls_, which Trace prints.
 * Failures planted by FailRead are used up by ReadFile and by driver reads alike. Driver packets
 * carry tokens instead of addresses, so buffers must be registered with AddressToken first.
 */
#include "platform/simulated/SimulatedKernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

constexpr const char* kVWin32Path = "\\\\.\\vwin32";
// The packet DosAbsoluteRead takes apart: 4 bytes of first sector, 2 of sector count, 4 of buffer
// token.
constexpr std::size_t kDiskIoSize = 10;
// Smallest block DosDeviceParameters accepts; its last write ends at byte 31, well inside.
constexpr std::size_t kDeviceParamsSize = 38;

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// These helpers copy with memcpy because packet fields sit at odd or unaligned offsets, such as a
// word at 7 or a double word at 6, where reading through a cast pointer would be undefined. Values
// keep the host's byte order.
void Put16(std::uint8_t* at, WORD value) { std::memcpy(at, &value, 2); }
void Put32(std::uint8_t* at, DWORD value) { std::memcpy(at, &value, 4); }
DWORD Get32(const std::uint8_t* at) {
  DWORD value;
  std::memcpy(&value, at, 4);
  return value;
}
WORD Get16(const std::uint8_t* at) {
  WORD value;
  std::memcpy(&value, at, 2);
  return value;
}

// "\\.\C:" (any case) names drive C.
std::optional<char> DeviceLetter(const std::string& path) {
  // The exact length refuses a trailing backslash, so "\\.\C:\" names no device here.
  if (path.size() == 6 && path.compare(0, 4, "\\\\.\\") == 0 && path[5] == ':' &&
      std::isalpha(static_cast<unsigned char>(path[4]))) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[4])));
  }
  return std::nullopt;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Builds one trace line from the fields that matter for the call's name; a read of 512 bytes from
// C: gives "ReadFile \\.\C: 512". Registers, codes and flags are in hex, while sizes, offsets and
// sector numbers are decimal. The answer is left out, so a failed call reads like a successful
// one.
std::string SimulatedCall::Brief() const {
  std::string line = name;
  if (!target.empty()) line += " " + target;
  if (name == "CreateFileA") {
    line += " access=" + Hex(access) + " share=" + Hex(share) + " disposition=" + Hex(disposition) +
            " flags=" + Hex(flags);
  } else if (name == "DeviceIoControl") {
    line += " " + Hex(code);
    if (code == VWIN32_DIOC_DOS_IOCTL) {
      line += " eax=" + Hex(regs.reg_EAX) + " ebx=" + Hex(regs.reg_EBX) + " ecx=" + Hex(regs.reg_ECX) +
              " special=" + std::to_string(specialFunctions);
    } else if (code == VWIN32_DIOC_DOS_INT25 || code == VWIN32_DIOC_DOS_DRIVEINFO) {
      line += " eax=" + Hex(regs.reg_EAX) + " ecx=" + Hex(regs.reg_ECX) + " edx=" + Hex(regs.reg_EDX) +
              " esi=" + Hex(regs.reg_ESI) + " sector=" + std::to_string(firstSector) +
              " count=" + std::to_string(sectorCount);
    }
  } else if (name == "SetFilePointer") {
    line += " " + std::to_string(offset);
  } else if (name == "ReadFile") {
    line += " " + std::to_string(size);
  } else if (name == "MessageBoxA") {
    line += " " + text + " flags=" + Hex(flags);
  } else if (name == "SetErrorMode") {
    line += " " + Hex(flags);
  }
  return line;
}

// A new machine belongs to the NT family until Set9x replaces the version.
SimulatedKernel::SimulatedKernel() { SetNT(); }

void SimulatedKernel::SetNT(DWORD major, DWORD minor) {
  // Clearing the whole structure also drops a service pack text left by an earlier Set9x.
  version_ = {};
  version_.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  version_.dwMajorVersion = major;
  version_.dwMinorVersion = minor;
  version_.dwBuildNumber = 2600;
  version_.dwPlatformId = VER_PLATFORM_WIN32_NT;
}

void SimulatedKernel::Set9x(DWORD major, DWORD minor, const std::string& servicePack) {
  version_ = {};
  version_.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  version_.dwMajorVersion = major;
  version_.dwMinorVersion = minor;
  version_.dwBuildNumber = 950;
  version_.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  // Copies at most one byte less than the array holds; the last byte is still zero from the reset
  // above, so a long text is cut but stays terminated.
  std::strncpy(version_.szCSDVersion, servicePack.c_str(), sizeof version_.szCSDVersion - 1);
}

SimulatedDrive& SimulatedKernel::AddDrive(char letter, std::vector<std::uint8_t> bytes, DWORD sectorSize) {
  SimulatedDrive& drive = drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))];
  // A letter already in use is reset to defaults in place. Open handles store only the letter, so
  // they see the new drive from then on.
  drive = SimulatedDrive{};
  drive.bytes = std::move(bytes);
  drive.sectorSize = sectorSize;
  return drive;
}

SimulatedDrive& SimulatedKernel::AddFileDrive(char letter, const std::string& path, DWORD sectorSize) {
  SimulatedDrive& drive = AddDrive(letter, {}, sectorSize);
  // A non-empty filePath is what makes SizeOf and ReadContents use the host file instead of the
  // bytes.
  drive.filePath = path;
  return drive;
}

SimulatedDrive& SimulatedKernel::Drive(char letter) {
  SimulatedDrive* drive = Find(letter);
  // Throws instead of creating a drive, so a mistyped letter in a setup shows at once.
  if (!drive) throw std::out_of_range(std::string("no simulated drive ") + letter);
  return *drive;
}

// Handles on the drive stay open, but reads and control codes through them then fail with
// ERROR_NOT_READY. Failures planted for the letter stay in the list.
void SimulatedKernel::RemoveDrive(char letter) {
  drives_.erase(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

// Plants a failure that makes the next `attempts` reads touching this sector fail, or all of them
// with kAlways. The letter is stored in upper case because ReadFailsNow compares it exactly.
void SimulatedKernel::FailRead(char letter, std::uint64_t sector, int attempts) {
  readFailures_.push_back({static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), sector, attempts});
}

std::vector<std::string> SimulatedKernel::Trace() const {
  std::vector<std::string> lines;
  for (const SimulatedCall& call : calls_) lines.push_back(call.Brief());
  return lines;
}

std::vector<SimulatedCall> SimulatedKernel::CallsNamed(const std::string& name) const {
  std::vector<SimulatedCall> found;
  for (const SimulatedCall& call : calls_) {
    if (call.name == name) found.push_back(call);
  }
  return found;
}

SimulatedDrive* SimulatedKernel::Find(char letter) {
  auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  return it == drives_.end() ? nullptr : &it->second;
}

// Accepts "C:\", "C:" and "C:/" (any case).
SimulatedDrive* SimulatedKernel::FindRoot(const char* rootPathName) {
  if (!rootPathName) return nullptr;
  const std::string root = rootPathName;
  if (root.size() < 2 || root.size() > 3 || root[1] != ':') return nullptr;
  if (root.size() == 3 && root[2] != '\\' && root[2] != '/') return nullptr;
  return Find(root[0]);
}

// A host file is measured on each call, so a change of its size is seen at once; a file that
// cannot be examined counts as empty.
std::uint64_t SimulatedKernel::SizeOf(const SimulatedDrive& drive) const {
  if (drive.filePath.empty()) return drive.bytes.size();
  struct stat info {};
  if (::stat(drive.filePath.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

bool SimulatedKernel::ReadContents(const SimulatedDrive& drive, std::uint64_t offset, std::uint8_t* out,
                                   std::size_t size) const {
  // Subtracting after the first test cannot wrap, while offset + size could. On a 1000-byte drive,
  // 512 bytes from offset 512 are refused because only 488 remain.
  if (offset > SizeOf(drive) || size > SizeOf(drive) - offset) return false;
  if (drive.filePath.empty()) {
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (size) std::memcpy(out, drive.bytes.data() + offset, size);
    return true;
  }
  const int fd = ::open(drive.filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    // pread may deliver less than asked, so the loop continues where it stopped. End of file or an
    // error leaves `done` short, which the final comparison reports as failure.
    const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return done == size;
}

// Tells whether a planted failure lies in the sectors read, and uses up one attempt of the first
// match. Sector 5 planted with 2 attempts fails two reads that cover it; the third goes through.
bool SimulatedKernel::ReadFailsNow(char letter, std::uint64_t firstSector, std::uint64_t count) {
  for (auto it = readFailures_.begin(); it != readFailures_.end(); ++it) {
    if (it->letter != letter || it->sector < firstSector || it->sector >= firstSector + count) continue;
    if (it->attempts == kAlways) return true;
    // The erase invalidates the iterator, so the function has to return before the loop advances
    // it.
    if (--it->attempts <= 0) readFailures_.erase(it);
    return true;
  }
  return false;
}

// Finds the buffer behind a token. The match is exact, so a token plus an offset is unknown, and a
// buffer registered with fewer bytes than needed is refused.
std::optional<SimulatedKernel::Buffer> SimulatedKernel::Resolve(DWORD token, std::size_t size) const {
  auto it = tokens_.find(token);
  if (it == tokens_.end() || it->second.size < size) return std::nullopt;
  return it->second;
}

// Returns FALSE so that callers can set the error and leave in one statement. Most successful
// calls leave the last error as it was; CreateFileA and SetFilePointer reset it.
BOOL SimulatedKernel::Fail(DWORD error) {
  lastError_ = error;
  return FALSE;
}

std::string SimulatedKernel::HandleName(HANDLE handle) const {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return "invalid";
  if (it->second.vwin32) return kVWin32Path;
  return std::string("\\\\.\\") + it->second.letter + ":";
}

BOOL SimulatedKernel::GetVersionExA(OSVERSIONINFOA* info) {
  SimulatedCall call{.name = "GetVersionExA"};
  // The caller must fill in dwOSVersionInfoSize beforehand, and just the size of OSVERSIONINFOA is
  // accepted.
  if (versionFails_ || !info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    calls_.push_back(call);
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *info = version_;
  call.answer = TRUE;
  calls_.push_back(call);
  return TRUE;
}

HANDLE SimulatedKernel::CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void*,
                                    DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  const std::string path = fileName ? fileName : "";
  // Recorded before any check, so refused opens appear in the trace too; only a success sets the
  // answer.
  calls_.push_back({.name = "CreateFileA",
                    .target = path,
                    .access = desiredAccess,
                    .share = shareMode,
                    .disposition = creationDisposition,
                    .flags = flagsAndAttributes});
  SimulatedCall& call = calls_.back();
  OpenHandle opened;
  if (SameTextIgnoringCase(path, kVWin32Path)) {
    if (!vwin32Available_) {
      lastError_ = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    opened.vwin32 = true;
  } else {
    const std::optional<char> letter = DeviceLetter(path);
    if (!letter || !Find(*letter)) {
      lastError_ = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    // Like the Linux kernel, this machine never lets a drive be opened for writing.
    if (desiredAccess & GENERIC_WRITE) {
      lastError_ = ERROR_ACCESS_DENIED;
      return INVALID_HANDLE_VALUE;
    }
    opened.letter = *letter;
  }
  const HANDLE handle = nextHandle_;
  // Numbers only move on and closed ones are not handed out again, so a stale handle is not
  // mistaken for a newer one.
  nextHandle_ += 4;
  handles_[handle] = opened;
  call.answer = TRUE;
  lastError_ = ERROR_SUCCESS;
  return handle;
}

BOOL SimulatedKernel::CloseHandle(HANDLE handle) {
  // The record has to come before the erase, while the handle's name can still be looked up.
  calls_.push_back({.name = "CloseHandle", .target = HandleName(handle)});
  if (handles_.erase(handle) == 0) return Fail(ERROR_INVALID_HANDLE);
  calls_.back().answer = TRUE;
  return TRUE;
}

BOOL SimulatedKernel::DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                                      void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned, void*) {
  calls_.push_back({.name = "DeviceIoControl", .target = HandleName(device), .code = ioControlCode});
  // The driver functions fill in details through this reference, so nothing on that path may
  // append another record, which could move this one.
  SimulatedCall& call = calls_.back();
  auto it = handles_.find(device);
  if (it == handles_.end()) return Fail(ERROR_INVALID_HANDLE);
  BOOL answer;
  if (it->second.vwin32) {
    if (!inBuffer || !outBuffer || inBufferSize < sizeof(DIOC_REGISTERS) ||
        outBufferSize < sizeof(DIOC_REGISTERS)) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    DIOC_REGISTERS regs;
    // Working on a copy lets the caller pass one buffer for input and output, and leaves the
    // output untouched when the call returns FALSE.
    std::memcpy(&regs, inBuffer, sizeof regs);
    // Keeps the registers as they came in; DriverCall changes the flags in `regs` afterwards.
    call.regs = regs;
    answer = DriverCall(call, ioControlCode, regs);
    if (answer) {
      std::memcpy(outBuffer, &regs, sizeof regs);
      if (bytesReturned) *bytesReturned = sizeof regs;
    }
  } else {
    answer = DriveIoControl(call, it->second, ioControlCode, outBuffer, outBufferSize, bytesReturned);
  }
  call.answer = answer;
  return answer;
}

BOOL SimulatedKernel::DriveIoControl(SimulatedCall&, const OpenHandle& handle, DWORD code, void* outBuffer,
                                     DWORD outBufferSize, DWORD* bytesReturned) {
  SimulatedDrive* drive = Find(handle.letter);
  if (!drive) return Fail(ERROR_NOT_READY);  // removed while open
  if (code == IOCTL_DISK_GET_DRIVE_GEOMETRY) {
    if (!outBuffer || outBufferSize < sizeof(DISK_GEOMETRY)) return Fail(ERROR_INVALID_PARAMETER);
    if (!drive->mediaPresent || drive->geometryFails) return Fail(ERROR_NOT_READY);
    DISK_GEOMETRY geometry{};
    if (drive->geometry) {
      geometry = *drive->geometry;
    } else {
      // With one track per cylinder and one sector per track, the cylinder count is the sector
      // count: 1474560 bytes in 512-byte sectors give 2880. The max avoids a division by zero.
      geometry.Cylinders = static_cast<std::int64_t>(SizeOf(*drive) / std::max<DWORD>(drive->sectorSize, 1));
      geometry.MediaType = drive->mediaType;
      geometry.TracksPerCylinder = 1;
      geometry.SectorsPerTrack = 1;
      geometry.BytesPerSector = drive->sectorSize;
    }
    std::memcpy(outBuffer, &geometry, sizeof geometry);
    if (bytesReturned) *bytesReturned = sizeof geometry;
    return TRUE;
  }
  if (code == IOCTL_DISK_IS_WRITABLE) {
    if (!drive->mediaPresent) return Fail(ERROR_NOT_READY);
    // Write protection is reported through the error code, not through output data; a writable
    // drive gives TRUE and zero bytes.
    if (drive->writeProtected) return Fail(ERROR_WRITE_PROTECT);
    if (bytesReturned) *bytesReturned = 0;
    return TRUE;
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

// Failure has two levels. FALSE means the driver refused the control code itself; a DOS service
// that fails still returns TRUE, with the carry flag set in the registers. A caller has to look at
// both.
BOOL SimulatedKernel::DriverCall(SimulatedCall& call, DWORD code, DIOC_REGISTERS& regs) {
  if (std::find(failingDriverCodes_.begin(), failingDriverCodes_.end(), code) != failingDriverCodes_.end()) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  bool ok = false;
  switch (code) {
    case VWIN32_DIOC_DOS_IOCTL:
      ok = DosDeviceParameters(call, regs);
      break;
    case VWIN32_DIOC_DOS_INT25:
      // Packet form of INT 25h: AL = drive (0 = A:), CX = FFFFh.
      ok = regs.reg_ECX == 0xFFFF && (regs.reg_EAX & 0xFFFFFF00u) == 0 &&
           DosAbsoluteRead(call, static_cast<char>('A' + (regs.reg_EAX & 0xFF)), regs.reg_EBX);
      break;
    // Drives count from 1 here but from 0 for INT 25h: C: is 3 in EDX here, as 'A' + 3 - 1 is 'C',
    // and 2 in EAX there.
    case VWIN32_DIOC_DOS_DRIVEINFO:
      // INT 21h 7305h: DL = drive (1 = A:), CX = FFFFh, SI = 0 for a read.
      ok = regs.reg_EAX == 0x7305 && regs.reg_ECX == 0xFFFFFFFFu && regs.reg_ESI == 0 && regs.reg_EDX >= 1 &&
           regs.reg_EDX <= 26 && DosAbsoluteRead(call, static_cast<char>('A' + regs.reg_EDX - 1), regs.reg_EBX);
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  if (ok) {
    // Only the carry bit is touched; the caller's other flags come back unchanged.
    regs.reg_Flags &= ~CARRY_FLAG;
  } else {
    regs.reg_Flags |= CARRY_FLAG;
  }
  return TRUE;
}

bool SimulatedKernel::DosDeviceParameters(SimulatedCall& call, DIOC_REGISTERS& regs) {
  const std::optional<Buffer> block = Resolve(regs.reg_EDX, kDeviceParamsSize);
  if (!block) return false;
  std::uint8_t* p = block->data;
  // Noted before the register checks, so the trace shows the request even when it is refused
  // below.
  call.specialFunctions = p[0];
  if (regs.reg_EAX != 0x440D || regs.reg_ECX != 0x0860 || regs.reg_EBX < 1 || regs.reg_EBX > 26) return false;
  SimulatedDrive* drive = Find(static_cast<char>('A' + regs.reg_EBX - 1));
  // A first byte of 1 selects the second parameter set and needs a medium in the drive; any other
  // value selects the first set, which is answered without one.
  const int pass = p[0] == 1 ? 1 : 0;
  if (!drive || drive->dosParamsFail[pass] || (pass == 1 && !drive->mediaPresent)) return false;
  const SimulatedDosParams& params = drive->dosParams[pass];
  // The fields go to fixed byte offsets because the block is packed, with words at 7 and 15. Bytes
  // not written here keep what the caller had in them.
  p[1] = params.deviceType;
  Put16(p + 2, params.attributes);
  Put16(p + 4, params.cylinders);
  Put16(p + 7, params.bytesPerSector);
  Put16(p + 15, params.totalSectors16);
  Put16(p + 20, params.sectorsPerTrack);
  Put16(p + 22, params.heads);
  Put32(p + 28, params.totalSectors32);
  return true;
}

// The older family's disk services work in the drive's sectors straight into
// the caller's buffer; the buffer must be registered for all of them.
bool SimulatedKernel::DosAbsoluteRead(SimulatedCall& call, char letter, DWORD packetToken) {
  const std::optional<Buffer> packet = Resolve(packetToken, kDiskIoSize);
  if (!packet) return false;
  // Sector and count are recorded as soon as the packet is readable, so the trace has them for
  // failed reads as well.
  call.firstSector = Get32(packet->data);
  call.sectorCount = Get16(packet->data + 4);
  SimulatedDrive* drive = Find(letter);
  if (!drive || !drive->mediaPresent) return false;
  const std::size_t size = std::size_t{call.sectorCount} * drive->sectorSize;
  // The buffer must have been registered for the full transfer: 2 sectors of 512 bytes need 1024,
  // and one byte less makes the read fail.
  const std::optional<Buffer> target = Resolve(Get32(packet->data + 6), size);
  if (!target) return false;
  // Comes after the buffer check, so a read refused for its buffer does not use up a planted
  // failure.
  if (ReadFailsNow(letter, call.firstSector, call.sectorCount)) return false;
  // All or nothing: a range that runs past the end fails, where ReadFile would shorten it.
  return ReadContents(*drive, std::uint64_t{call.firstSector} * drive->sectorSize, target->data, size);
}

DWORD SimulatedKernel::SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh,
                                      DWORD moveMethod) {
  // The halves are joined as unsigned values so that a negative low half does not spread into the
  // high one: high 1 with low 0x80000000 is 6442450944. Without a high half the low one is signed,
  // so an offset of 2 GiB or more turns negative and is refused below.
  std::int64_t distance = distanceToMoveHigh
                              ? static_cast<std::int64_t>((std::uint64_t(std::uint32_t(*distanceToMoveHigh)) << 32) |
                                                          std::uint32_t(distanceToMove))
                              : distanceToMove;
  calls_.push_back({.name = "SetFilePointer", .target = HandleName(file), .offset = std::uint64_t(distance)});
  auto it = handles_.find(file);
  if (it == handles_.end() || it->second.vwin32) {
    lastError_ = ERROR_INVALID_HANDLE;
    return INVALID_SET_FILE_POINTER;
  }
  const SimulatedDrive* drive = Find(it->second.letter);
  // Only absolute positions are supported. The position is not compared with the drive's size
  // here.
  if (moveMethod != FILE_BEGIN || distance < 0 || !drive || drive->seekFails) {
    lastError_ = ERROR_INVALID_PARAMETER;
    return INVALID_SET_FILE_POINTER;
  }
  it->second.position = static_cast<std::uint64_t>(distance);
  if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(distance >> 32);
  calls_.back().answer = TRUE;
  // A low half of 0xFFFFFFFF looks the same as INVALID_SET_FILE_POINTER, so the last error has to
  // be cleared for callers to tell success from failure.
  lastError_ = ERROR_SUCCESS;
  return static_cast<DWORD>(distance);
}

BOOL SimulatedKernel::ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
  calls_.push_back({.name = "ReadFile", .target = HandleName(file), .size = bytesToRead});
  // Set first, so that failures below report zero bytes.
  if (bytesRead) *bytesRead = 0;
  auto it = handles_.find(file);
  if (it == handles_.end() || it->second.vwin32) return Fail(ERROR_INVALID_HANDLE);
  OpenHandle& handle = it->second;
  SimulatedDrive* drive = Find(handle.letter);
  if (!drive || !drive->mediaPresent) return Fail(ERROR_NOT_READY);
  const DWORD sectorSize = std::max<DWORD>(drive->sectorSize, 1);
  const std::uint64_t size = SizeOf(*drive);
  const std::uint64_t available = handle.position < size ? size - handle.position : 0;
  // A read is shortened at the end of the drive: at position 1024 of 1536 bytes, a request for
  // 1024 yields 512. Exactly at the end it succeeds with zero bytes.
  const DWORD count = static_cast<DWORD>(std::min<std::uint64_t>(bytesToRead, available));
  const std::uint64_t firstSector = handle.position / sectorSize;
  // The last sector touched, counted from the last byte: 512 bytes from position 256 end at byte
  // 767, so with 512-byte sectors both 0 and 1 are covered.
  const std::uint64_t lastSector = count ? (handle.position + count - 1) / sectorSize : firstSector;
  // Runs after the size was taken but before failures are looked up, so a failure planted by the
  // hook hits this very read. The hook must not remove this drive, as its pointer is used again
  // below.
  if (drive->beforeRead) drive->beforeRead(firstSector, lastSector - firstSector + 1);
  if (count && ReadFailsNow(handle.letter, firstSector, lastSector - firstSector + 1)) {
    return Fail(ERROR_READ_FAULT);
  }
  if (!ReadContents(*drive, handle.position, static_cast<std::uint8_t*>(buffer), count)) {
    return Fail(ERROR_READ_FAULT);
  }
  // Moves on only after success, so a retry after a failed read gets the same sectors.
  handle.position += count;
  if (bytesRead) *bytesRead = count;
  calls_.back().answer = TRUE;
  return TRUE;
}

UINT SimulatedKernel::GetDriveTypeA(const char* rootPathName) {
  calls_.push_back({.name = "GetDriveTypeA", .target = rootPathName ? rootPathName : ""});
  const SimulatedDrive* drive = FindRoot(rootPathName);
  // A malformed root and an unknown letter give the same answer.
  const UINT type = drive ? drive->driveType : DRIVE_NO_ROOT_DIR;
  calls_.back().answer = static_cast<BOOL>(type);
  return type;
}

DWORD SimulatedKernel::GetLogicalDrives() {
  calls_.push_back({.name = "GetLogicalDrives"});
  DWORD mask = 0;
  // Bit 0 stands for A:, so drives A: and C: give 1 + 4 = 5.
  for (const auto& [letter, drive] : drives_) mask |= DWORD{1} << (letter - 'A');
  return mask;
}

BOOL SimulatedKernel::GetVolumeInformationA(const char* rootPathName, char* volumeNameBuffer,
                                            DWORD volumeNameSize, DWORD* volumeSerialNumber,
                                            DWORD* maximumComponentLength, DWORD* fileSystemFlags,
                                            char* fileSystemNameBuffer, DWORD fileSystemNameSize) {
  calls_.push_back({.name = "GetVolumeInformationA", .target = rootPathName ? rootPathName : ""});
  const SimulatedDrive* drive = FindRoot(rootPathName);
  if (!drive) return Fail(ERROR_PATH_NOT_FOUND);
  if (!drive->mediaPresent) return Fail(ERROR_NOT_READY);
  if (volumeNameBuffer && volumeNameSize) {
    // One byte is kept for the terminator, so a long label is cut. The test for a zero size above
    // keeps the subtraction from wrapping.
    const std::size_t n = std::min<std::size_t>(drive->label.size(), volumeNameSize - 1);
    std::memcpy(volumeNameBuffer, drive->label.data(), n);
    volumeNameBuffer[n] = '\0';
  }
  if (volumeSerialNumber) *volumeSerialNumber = drive->serial;
  if (maximumComponentLength) *maximumComponentLength = 255;
  if (fileSystemFlags) *fileSystemFlags = drive->readOnlyMount ? FILE_READ_ONLY_VOLUME : 0;
  if (fileSystemNameBuffer && fileSystemNameSize) {
    std::strncpy(fileSystemNameBuffer, "FAT32", fileSystemNameSize - 1);
    // strncpy leaves no terminator when the name fills the space, so it is written explicitly.
    fileSystemNameBuffer[fileSystemNameSize - 1] = '\0';
  }
  calls_.back().answer = TRUE;
  return TRUE;
}

BOOL SimulatedKernel::GetDiskFreeSpaceExA(const char* directoryName, ULONGLONG* freeBytesAvailableToCaller,
                                          ULONGLONG* totalNumberOfBytes, ULONGLONG* totalNumberOfFreeBytes) {
  calls_.push_back({.name = "GetDiskFreeSpaceExA", .target = directoryName ? directoryName : ""});
  const SimulatedDrive* drive = FindRoot(directoryName);
  if (!drive) return Fail(ERROR_PATH_NOT_FOUND);
  if (!drive->mediaPresent) return Fail(ERROR_NOT_READY);
  if (drive->spaceQueryFails) return Fail(ERROR_INVALID_PARAMETER);
  if (freeBytesAvailableToCaller) *freeBytesAvailableToCaller = drive->freeBytes;
  // A total that was set explicitly wins; otherwise it is the size of the drive's contents.
  if (totalNumberOfBytes) *totalNumberOfBytes = drive->totalBytes.value_or(SizeOf(*drive));
  if (totalNumberOfFreeBytes) *totalNumberOfFreeBytes = drive->freeBytes;
  calls_.back().answer = TRUE;
  return TRUE;
}

UINT SimulatedKernel::SetErrorMode(UINT mode) {
  calls_.push_back({.name = "SetErrorMode", .flags = mode});
  const UINT previous = errorMode_;
  errorMode_ = mode;
  // Handing back the old mode lets the caller restore it later.
  return previous;
}

int SimulatedKernel::MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  // With no answer queued, a yes/no box gets No and others get OK. Queued answers are used up
  // oldest first, whatever the type of box.
  int answer = (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  if (!messageBoxAnswers_.empty()) {
    answer = messageBoxAnswers_.front();
    messageBoxAnswers_.erase(messageBoxAnswers_.begin());
  }
  calls_.push_back({.name = "MessageBoxA",
                    .flags = type,
                    .text = std::string(caption ? caption : "") + ": " + (text ? text : ""),
                    .answer = answer});
  return answer;
}

// Gives a buffer a 32-bit number that fits into driver registers and packets, where a host pointer
// may not. Nothing is copied: the driver calls read and write the buffer directly, so it must stay
// alive until ReleaseAddressToken.
DWORD SimulatedKernel::AddressToken(void* buffer, std::size_t size) {
  const DWORD token = nextToken_;
  nextToken_ += 0x10;
  tokens_[token] = {static_cast<std::uint8_t*>(buffer), size};
  return token;
}

void SimulatedKernel::ReleaseAddressToken(DWORD token) { tokens_.erase(token); }

int SimulatedKernel::DuplicateDescriptor(HANDLE handle) {
  calls_.push_back({.name = "DuplicateDescriptor", .target = HandleName(handle)});
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.vwin32) return -1;
  const SimulatedDrive* drive = Find(it->second.letter);
  if (!drive || drive->descriptorFile.empty()) return -1;
  // Opens a new descriptor on each call, which the caller has to close. The -1 paths above leave
  // the last error alone.
  return ::open(drive->descriptorFile.c_str(), O_RDONLY | O_CLOEXEC);
}

BOOL SimulatedKernel::IsPathOnDrive(const char* path, char letter) {
  calls_.push_back({.name = "IsPathOnDrive", .target = std::string(path ? path : "") + " " + letter});
  const SimulatedDrive* drive = Find(letter);
  if (!drive || !path) return FALSE;
  const std::string text = path;
  for (const std::string& prefix : drive->paths) {
    // Compares plain text, including case, with the start of the path; the first listed prefix
    // that fits decides.
    if (text.compare(0, prefix.size(), prefix) == 0) {
      calls_.back().answer = TRUE;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace platform
