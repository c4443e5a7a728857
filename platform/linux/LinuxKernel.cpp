/*
 * Answers Windows-style drive calls with Linux descriptors. Letters are looked up in a table made
 * by BuildDriveTable; CreateFileA opens the drive's source and files it under a numeric handle,
 * which the size, seek, read and control calls then look up. Failures are kept in lastError_
 * through Fail and FailErrno. Rebuild replaces the table, so a pointer from FindLetter or FindRoot
 * must not be used after the next Rebuild. Sources the user may not open can still be read through
 * descriptors lent for their letter.
 */
#include "platform/linux/LinuxKernel.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "platform/ConfigFolder.h"
#include "platform/linux/SourceAccess.h"
#include "platform/linux/VolumeProbe.h"

namespace platform {
namespace {

std::optional<char> DeviceLetter(const char* fileName) {
  if (!fileName) return std::nullopt;
  const std::string path = fileName;
  // The literal is four characters, \\.\, so "\\.\e:" has exactly six and gives 'E'. Anything
  // after the colon makes the name too long and is refused.
  if (path.size() == 6 && path.compare(0, 4, "\\\\.\\") == 0 && path[5] == ':' &&
      std::isalpha(static_cast<unsigned char>(path[4]))) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[4])));
  }
  return std::nullopt;
}

// Errors not listed, such as EIO, are reported as a read fault.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENOMEDIUM:
      return ERROR_NOT_READY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_READ_FAULT;
  }
}

}  // namespace

LinuxKernel::LinuxKernel() : LinuxKernel(Options{}) {}

LinuxKernel::LinuxKernel(Options options) : options_(std::move(options)) {}

// Closes the handles still open and the lent descriptors, which belong to this object.
LinuxKernel::~LinuxKernel() {
  for (const auto& [handle, device] : handles_) ::close(device.fd);
  for (const auto& [letter, descriptor] : lent_) ::close(descriptor);
}

DriveTableRoots LinuxKernel::Roots() const {
  const std::string folder = options_.configFolder.empty() ? ConfigFolder() : options_.configFolder;
  // Avoids a double slash when the folder already ends in one.
  const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
  return DriveTableRoots{options_.sysfsRoot, options_.devRoot, folder + separator + "drives.conf"};
}

void LinuxKernel::Rebuild() {
  // The reasons go to stderr as ever, and are kept for a window to show.
  std::ostringstream skipped;
  table_ = BuildDriveTable(Roots(), mapped_, skipped);
  tableBuilt_ = true;
  std::cerr << skipped.str();
  ignoredMapLines_.clear();
  // Splits the same text that went to stderr into lines, replacing those of the previous build.
  std::istringstream lines(skipped.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) ignoredMapLines_.push_back(line);
  }
}

std::vector<LinuxDrive> LinuxKernel::Drives() {
  // Built anew on each call, so devices plugged in or removed since are noticed.
  Rebuild();
  return table_;
}

const LinuxDrive* LinuxKernel::FindLetter(char letter) {
  // The first lookup builds the table. Later ones use it as it stands, so a new device is found
  // only after another Rebuild.
  if (!tableBuilt_) Rebuild();
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const LinuxDrive& drive : table_) {
    if (drive.letter == upper) return &drive;
  }
  return nullptr;
}

// Accepts "C:\", "C:" and "C:/".
const LinuxDrive* LinuxKernel::FindRoot(const char* rootPathName) {
  if (!rootPathName) return nullptr;
  const std::string root = rootPathName;
  if (root.size() < 2 || root.size() > 3 || root[1] != ':') return nullptr;
  // Only a slash of either kind may follow the colon, so a path such as "C:x" is refused.
  if (root.size() == 3 && root[2] != '\\' && root[2] != '/') return nullptr;
  return FindLetter(root[0]);
}

std::optional<char> LinuxKernel::MapSource(const std::string& path, std::uint32_t sectorSize, std::string* error) {
  std::string reason;
  // A missing path or a folder is explained by DriveForSource below.
  // A device this user may not open is mapped all the same: the disk
  // service opens it when the scan starts.
  if (const std::optional<SourceProblem> problem = SourceReadProblem(path);
      problem && problem->kind == SourceProblem::Kind::Unreadable && !DiskServiceMayOpen(*problem)) {
    if (error) *error = problem->text;
    return std::nullopt;
  }
  // The letter must be picked from a fresh table, or it could collide with a device that appeared
  // since the last build.
  Rebuild();
  const auto taken = [this](char letter) {
    for (const LinuxDrive& drive : table_) {
      if (drive.letter == letter) return true;
    }
    return false;
  };
  char letter = 0;
  // A and B come last, so they are used only when C to Z are full.
  for (const char candidate : std::string("CDEFGHIJKLMNOPQRSTUVWXYZAB")) {
    if (!taken(candidate)) {
      letter = candidate;
      break;
    }
  }
  if (!letter) {
    reason = "every drive letter from A: to Z: is in use";
  } else {
    const DriveMapping mapping{letter, path, sectorSize, std::string("mapped source ") + path};
    // Tried before it is stored, so a source that can't be used never stays in mapped_ to be
    // reported again at each Rebuild.
    if (DriveForSource(mapping, Roots(), &reason)) {
      mapped_.push_back(mapping);
      // This can move other letters: a block device mapped here no longer takes an automatic one,
      // so the devices after it may shift.
      Rebuild();
      return letter;
    }
  }
  if (error) *error = reason;
  return std::nullopt;
}

std::string LinuxKernel::DescribeSource(char letter) {
  const LinuxDrive* drive = FindLetter(letter);
  if (!drive) return "";
  return (drive->isImage ? "Disk image " : "Device ") + drive->source;
}

// An empty result covers three cases: the source can be read, there is no such drive, or it has no
// medium.
std::optional<std::string> LinuxKernel::ReadProblem(char letter) {
  const LinuxDrive* drive = FindLetter(letter);
  if (!drive || !drive->mediaPresent) return std::nullopt;
  const std::optional<SourceProblem> problem = SourceReadProblem(drive->source);
  if (!problem) return std::nullopt;
  return problem->text;
}

// Narrower than ReadProblem: names the source only when the disk service may open it, and is empty
// for problems that permission would not solve.
std::optional<std::string> LinuxKernel::SourceNeedingPermission(char letter) {
  const LinuxDrive* drive = FindLetter(letter);
  if (!drive || !drive->mediaPresent) return std::nullopt;
  const std::optional<SourceProblem> problem = SourceReadProblem(drive->source);
  if (!problem || !DiskServiceMayOpen(*problem)) return std::nullopt;
  return drive->source;
}

// Takes over the descriptor and closes the one lent before for this letter. A negative number just
// ends the loan.
void LinuxKernel::LendDescriptor(char letter, int descriptor) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (const auto it = lent_.find(upper); it != lent_.end()) {
    ::close(it->second);
    lent_.erase(it);
  }
  if (descriptor >= 0) lent_[upper] = descriptor;
}

int LinuxKernel::OpenSource(const LinuxDrive& drive, int flags) {
  const int fd = OpenSourceForReading(drive.source, flags);
  // Only a refusal for lack of permission leads to the lent descriptor; other errors go back to
  // the caller with errno set.
  if (fd >= 0 || (errno != EACCES && errno != EPERM)) return fd;
  const auto lent = lent_.find(drive.letter);
  // errno still holds the refusal here, and the callers turn it into their message.
  if (lent == lent_.end()) return fd;
  // A duplicate is returned so the caller can close it without ending the loan. `flags` has no
  // effect on it, because the file is already open.
  return ::fcntl(lent->second, F_DUPFD_CLOEXEC, 0);
}

std::shared_ptr<SectorSource> LinuxKernel::OpenDriveSource(char letter, std::string* error) {
  const LinuxDrive* drive = FindLetter(letter);
  if (!drive) {
    if (error) *error = std::string("there is no drive ") + letter + ":";
    return nullptr;
  }
  const int fd = OpenSource(*drive, O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = drive->source + ": " + std::strerror(errno);
    return nullptr;
  }
  // A device's own sector size unless the map names one; 512 for an image.
  return OpenSectorSourceFromDescriptor(fd, drive->source, drive->sectorSize, error);
}

// Returns FALSE so a caller can record the error and leave in one statement.
BOOL LinuxKernel::Fail(DWORD error) {
  lastError_ = error;
  return FALSE;
}

BOOL LinuxKernel::FailErrno(int error) { return Fail(ErrorFromErrno(error)); }

BOOL LinuxKernel::GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must fill in the size field first, as the Windows call requires.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return Fail(ERROR_INVALID_PARAMETER);
  *info = {};
  // Clearing the structure erased the size the caller had set, so it is put back.
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  info->dwMajorVersion = 10;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return TRUE;
}

HANDLE LinuxKernel::CreateFileA(const char* fileName, DWORD desiredAccess, DWORD, void*, DWORD, DWORD, HANDLE) {
  const std::optional<char> letter = DeviceLetter(fileName);
  const LinuxDrive* drive = letter ? FindLetter(*letter) : nullptr;
  // An unknown drive is reported before the access is looked at, so a write request for a missing
  // letter gives "file not found".
  if (!drive) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A recovery tool never writes to the drive it recovers from.
  if (desiredAccess & GENERIC_WRITE) {
    Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool queryOnly = false;
  int fd;
  if (desiredAccess == 0) {
    // A query handle must open even without a medium (an empty card reader
    // or CD drive), so its geometry query can answer "not ready".
    fd = OpenSource(*drive, O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      // O_PATH needs neither read permission nor a medium, but such a descriptor can't be read or
      // take an ioctl. queryOnly marks it so the other calls refuse it early.
      fd = ::open(drive->source.c_str(), O_PATH | O_CLOEXEC);
      queryOnly = true;
    }
  } else {
    fd = OpenSource(*drive, O_CLOEXEC);
  }
  if (fd < 0) {
    FailErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  // Numbers are handed out in sequence and not reused on closing, so an old handle is not mistaken
  // for a newer one.
  const HANDLE handle = nextHandle_++;
  handles_[handle] = OpenDevice{fd, queryOnly, *drive};
  lastError_ = ERROR_SUCCESS;
  return handle;
}

BOOL LinuxKernel::CloseHandle(HANDLE handle) {
  auto it = handles_.find(handle);
  // Closing a handle twice ends here, before a descriptor number that may since belong to another
  // file could be closed.
  if (it == handles_.end()) return Fail(ERROR_INVALID_HANDLE);
  ::close(it->second.fd);
  handles_.erase(it);
  return TRUE;
}

// Records the error itself when it returns nothing, so callers can return FALSE without calling
// Fail.
std::optional<std::uint64_t> LinuxKernel::SizeOf(const OpenDevice& device) {
  if (device.queryOnly) {
    Fail(ERROR_NOT_READY);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(device.fd, &info) != 0) {
    FailErrno(errno);
    return std::nullopt;
  }
  if (!S_ISBLK(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
  std::uint64_t size = 0;
  if (::ioctl(device.fd, BLKGETSIZE64, &size) != 0) {
    FailErrno(errno);
    return std::nullopt;
  }
  return size;
}

// Needs only a handle, not read access to sectors. With one head and one track sector, a
// 1048576-byte image at 512 bytes gives 2048 cylinders.
BOOL LinuxKernel::QueryGeometry(const OpenDevice& device, void* outBuffer, DWORD outBufferSize,
                                DWORD* bytesReturned) {
  if (!outBuffer || outBufferSize < sizeof(DISK_GEOMETRY)) return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<std::uint64_t> size = SizeOf(device);
  if (!size) return FALSE;
  // A size from the drive map wins over what the device reports; 512 remains when neither gives
  // one.
  std::uint32_t sectorSize = device.drive.sectorSize;
  if (sectorSize == 0) {
    sectorSize = 512;
    struct stat info {};
    int deviceSectorSize = 0;
    if (::fstat(device.fd, &info) == 0 && S_ISBLK(info.st_mode) &&
        ::ioctl(device.fd, BLKSSZGET, &deviceSectorSize) == 0 && deviceSectorSize > 0) {
      sectorSize = static_cast<std::uint32_t>(deviceSectorSize);
    }
  }
  // A removable device without a medium has size 0.
  if (*size == 0 && !device.drive.isImage) return Fail(ERROR_NOT_READY);
  DISK_GEOMETRY geometry{};
  // One head and one sector per track: cylinders are the exact sector count.
  geometry.Cylinders = static_cast<std::int64_t>(*size / sectorSize);
  geometry.MediaType = device.drive.driveType == DRIVE_REMOVABLE ? 11 : 12;
  geometry.TracksPerCylinder = 1;
  geometry.SectorsPerTrack = 1;
  geometry.BytesPerSector = sectorSize;
  // Copied as bytes, so the caller's buffer need not be aligned for the structure.
  std::memcpy(outBuffer, &geometry, sizeof geometry);
  if (bytesReturned) *bytesReturned = sizeof geometry;
  lastError_ = ERROR_SUCCESS;
  return TRUE;
}

// Decided from read-only facts only: nothing is ever written to find out.
BOOL LinuxKernel::QueryWritable(const OpenDevice& device) {
  if (device.queryOnly) return Fail(ERROR_NOT_READY);
  if (device.drive.isImage) {
    // The image is open for reading only, so its descriptor can't tell; the path is checked for
    // write permission instead.
    if (::access(device.drive.source.c_str(), W_OK) != 0) return Fail(ERROR_WRITE_PROTECT);
    return TRUE;
  }
  // The sysfs flag is asked first and the device itself below. If the device can't answer, it
  // counts as writable.
  if (!device.drive.sysName.empty() && probe::DeviceIsReadOnly(device.drive.sysName, options_.sysfsRoot)) {
    return Fail(ERROR_WRITE_PROTECT);
  }
  struct stat info {};
  int readOnly = 0;
  if (::fstat(device.fd, &info) == 0 && S_ISBLK(info.st_mode) && ::ioctl(device.fd, BLKROGET, &readOnly) == 0 &&
      readOnly) {
    return Fail(ERROR_WRITE_PROTECT);
  }
  return TRUE;
}

BOOL LinuxKernel::DeviceIoControl(HANDLE device, DWORD ioControlCode, void*, DWORD, void* outBuffer,
                                  DWORD outBufferSize, DWORD* bytesReturned, void*) {
  auto it = handles_.find(device);
  if (it == handles_.end()) return Fail(ERROR_INVALID_HANDLE);
  // Cleared before the request is chosen, so a failed request reports 0 bytes.
  if (bytesReturned) *bytesReturned = 0;
  switch (ioControlCode) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
      return QueryGeometry(it->second, outBuffer, outBufferSize, bytesReturned);
    case IOCTL_DISK_IS_WRITABLE:
      return QueryWritable(it->second);
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

DWORD LinuxKernel::SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod) {
  auto it = handles_.find(file);
  if (it == handles_.end() || it->second.queryOnly) {
    Fail(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // The low half is made unsigned first, or its top bit would spread over the high half. High 1
  // and low 0 give 4294967296. Without a high half the distance is a signed 32-bit value, so it
  // reaches at most 2147483647.
  const std::int64_t distance =
      distanceToMoveHigh
          ? static_cast<std::int64_t>((std::uint64_t(std::uint32_t(*distanceToMoveHigh)) << 32) |
                                      std::uint32_t(distanceToMove))
          : distanceToMove;
  // Only absolute positions are supported; moves relative to the current position or the end fail.
  if (moveMethod != FILE_BEGIN || distance < 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // lseek lets the kernel check the position. ReadFile does not read from the descriptor's own
  // position but from the one stored below.
  const off_t position = ::lseek(it->second.fd, static_cast<off_t>(distance), SEEK_SET);
  if (position < 0) {
    FailErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  it->second.position = position;
  if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
  // Position 4294967295 returns the same low half as the failure value, so a caller can tell them
  // apart only by this cleared error.
  lastError_ = ERROR_SUCCESS;
  return static_cast<DWORD>(position);
}

// Starts at the handle's stored position and moves it on by the bytes read. At the end of the data
// it returns TRUE with a smaller count, or 0.
BOOL LinuxKernel::ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
  if (bytesRead) *bytesRead = 0;
  auto it = handles_.find(file);
  if (it == handles_.end()) return Fail(ERROR_INVALID_HANDLE);
  if (it->second.queryOnly) return Fail(ERROR_NOT_READY);
  auto* out = static_cast<std::uint8_t*>(buffer);
  DWORD done = 0;
  // A read may come back short; go on until all is read or the end is reached.
  while (done < bytesToRead) {
    // Reading at an explicit position keeps duplicates from disturbing this handle, since they
    // share the descriptor's own position.
    const ssize_t got = ::pread(it->second.fd, out + done, bytesToRead - done, it->second.position);
    if (got < 0) {
      if (errno == EINTR) continue;
      // The bytes read before the failure are still reported, and the stored position stays behind
      // them.
      if (bytesRead) *bytesRead = done;
      return FailErrno(errno);
    }
    if (got == 0) break;
    done += static_cast<DWORD>(got);
    it->second.position += got;
  }
  if (bytesRead) *bytesRead = done;
  lastError_ = ERROR_SUCCESS;
  return TRUE;
}

// The caller owns the copy and must close it; it outlives CloseHandle. Returns -1 with the last
// error set on failure.
int LinuxKernel::DuplicateDescriptor(HANDLE handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.queryOnly) {
    Fail(ERROR_INVALID_HANDLE);
    return -1;
  }
  const int copy = ::fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) FailErrno(errno);
  return copy;
}

UINT LinuxKernel::GetDriveTypeA(const char* rootPathName) {
  const LinuxDrive* drive = FindRoot(rootPathName);
  return drive ? drive->driveType : DRIVE_NO_ROOT_DIR;
}

DWORD LinuxKernel::GetLogicalDrives() {
  Rebuild();
  DWORD mask = 0;
  // Bit 0 is A, so drives A and C give 1 + 4 = 5.
  for (const LinuxDrive& drive : table_) mask |= DWORD{1} << (drive.letter - 'A');
  return mask;
}

UINT LinuxKernel::SetErrorMode(UINT mode) {
  const UINT previous = errorMode_;
  errorMode_ = mode;
  return previous;
}

int LinuxKernel::MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  std::cerr << (caption ? caption : "") << ": " << (text ? text : "") << std::endl;
  // Nobody is asked, so a yes/no question is answered with No. The mask leaves only the button
  // kind and drops icon and other flags.
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

// Stands in for an address that may not fit in a DWORD. The buffer stays the caller's.
DWORD LinuxKernel::AddressToken(void* buffer, std::size_t) {
  DWORD token = nextToken_++;
  if (token == 0) token = nextToken_++;  // 0 stays the null address
  tokens_[token] = buffer;
  return token;
}

// Forgets the entry without freeing the buffer; an unknown token does nothing.
void LinuxKernel::ReleaseAddressToken(DWORD token) { tokens_.erase(token); }

std::unique_ptr<Kernel> CreateNativeKernel() { return std::make_unique<LinuxKernel>(); }

}  // namespace platform
