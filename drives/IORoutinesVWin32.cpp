// Windows 95, 98 and ME: MS-DOS disk services through the VWIN32 driver.

#include <algorithm>
#include <cstring>

#include "drives/IORoutinesInternal.h"

namespace ioroutines {
namespace {

using namespace platform;

// The DOS device parameter block; 38 bytes, no track layout after it.
constexpr std::size_t kDeviceParamsSize = 38;
constexpr std::size_t kSpecialFunctions = 0;
constexpr std::size_t kDeviceType = 1;
constexpr std::size_t kDeviceAttributes = 2;
constexpr std::size_t kCylinders = 4;
constexpr std::size_t kBytesPerSector = 7;
constexpr std::size_t kTotalSectors16 = 15;
constexpr std::size_t kSectorsPerTrack = 20;
constexpr std::size_t kHeads = 22;
constexpr std::size_t kTotalSectors32 = 28;

// The DISKIO transfer packet of both absolute reads.
constexpr std::size_t kDiskIoSize = 10;

// The DOS services count in 512-byte sectors on the drives they serve.
constexpr std::size_t kDosSectorSize = 512;

std::uint16_t Get16(const std::uint8_t* block, std::size_t at) {
  std::uint16_t value;
  std::memcpy(&value, block + at, 2);
  return value;
}

std::uint32_t Get32(const std::uint8_t* block, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, block + at, 4);
  return value;
}

bool CallDriver(DWORD code, DIOC_REGISTERS& regs) {
  DWORD returned = 0;
  const BOOL ok = CurrentKernel().DeviceIoControl(State().vwin32Handle, code, &regs, sizeof regs, &regs,
                                                  sizeof regs, &returned, nullptr);
  return ok && (regs.reg_Flags & CARRY_FLAG) == 0;
}

// A token for a buffer handed to the driver, released when it goes out of scope.
class AddressTokenScope {
 public:
  AddressTokenScope(void* buffer, std::size_t size) : token_(CurrentKernel().AddressToken(buffer, size)) {}
  ~AddressTokenScope() { CurrentKernel().ReleaseAddressToken(token_); }
  AddressTokenScope(const AddressTokenScope&) = delete;
  AddressTokenScope& operator=(const AddressTokenScope&) = delete;
  DWORD token() const { return token_; }

 private:
  DWORD token_;
};

bool DeviceParametersPass(std::uint8_t drive, std::uint8_t specialFunctions, std::uint8_t* block, DWORD blockToken) {
  block[kSpecialFunctions] = specialFunctions;
  DIOC_REGISTERS regs{};
  regs.reg_EAX = 0x440D;
  regs.reg_EBX = drive;
  regs.reg_ECX = 0x0860;
  regs.reg_EDX = blockToken;
  regs.reg_Flags = CARRY_FLAG;
  return CallDriver(VWIN32_DIOC_DOS_IOCTL, regs);
}

void TakeLargerCounts(const std::uint8_t* block, TDiskGeometry& geometry) {
  // Held to the 32 bits this family's reads can address (MaxSectors9x).
  const std::uint32_t product =
      ClampedSectorCount(Get16(block, kCylinders), Get16(block, kHeads), Get16(block, kSectorsPerTrack));
  geometry.TotalSectors = std::max<std::uint64_t>({geometry.TotalSectors, product, Get16(block, kTotalSectors16),
                                                   Get32(block, kTotalSectors32)});
  geometry.BytesPerSector = std::max(geometry.BytesPerSector, std::uint32_t{Get16(block, kBytesPerSector)});
}

// The packet's first sector and the driver's calls are 32-bit; sector numbers
// above stay out of reach (the geometry never reports more, MaxSectors9x).
bool AbsoluteRead(DWORD code, DIOC_REGISTERS regs, std::uint32_t firstSector, std::uint16_t count, void* buffer) {
  std::uint8_t packet[kDiskIoSize] = {};
  AddressTokenScope bufferToken(buffer, std::size_t{count} * kDosSectorSize);
  std::memcpy(packet, &firstSector, 4);
  std::memcpy(packet + 4, &count, 2);
  const DWORD address = bufferToken.token();
  std::memcpy(packet + 6, &address, 4);
  AddressTokenScope packetToken(packet, sizeof packet);
  regs.reg_EBX = packetToken.token();
  return CallDriver(code, regs);
}

}  // namespace

bool GetDiskGeometryVWin32(std::uint8_t drive, TDiskGeometry& geometry) {
  geometry.TotalSectors = 0;
  geometry.BytesPerSector = 0;
  if (State().vwin32Handle == INVALID_HANDLE_VALUE) return false;
  std::uint8_t block[kDeviceParamsSize] = {};
  AddressTokenScope blockToken(block, sizeof block);
  // First the BPB of the medium in the drive, then the device's default;
  // the block is not reset between the passes.
  if (DeviceParametersPass(drive, 1, block, blockToken.token())) TakeLargerCounts(block, geometry);
  if (!DeviceParametersPass(drive, 0, block, blockToken.token())) return false;
  TakeLargerCounts(block, geometry);

  const bool removable = (Get16(block, kDeviceAttributes) & 1) == 0;
  geometry.Removable = 0;
  geometry.Cylinders = Get16(block, kCylinders);
  geometry.TracksPerCylinder = Get16(block, kHeads);
  geometry.SectorsPerTrack = Get16(block, kSectorsPerTrack);
  switch (block[kDeviceType]) {
    case 0: case 1: case 2: case 3: case 4: case 7: case 8:
      geometry.MediaKind = 1;
      break;
    case 5:
      geometry.MediaKind = 3;
      break;
    case 6: case 9:
      geometry.MediaKind = removable ? 2 : 0;
      break;
    default:
      break;  // unknown device types keep the kind as it was
  }
  geometry.Removable = removable ? 1 : 0;
  return true;
}

bool ReadSectorsVWin32(std::uint8_t drive, std::uint64_t firstSector64, std::uint16_t count, void* buffer) {
  if (State().vwin32Handle == INVALID_HANDLE_VALUE || firstSector64 > MaxSectors9x) return false;
  const auto firstSector = static_cast<std::uint32_t>(firstSector64);
  DIOC_REGISTERS regs{};
  if (State().isOSR2) {
    // INT 21h function 7305h, the FAT32 extended absolute read.
    regs.reg_EAX = 0x7305;
    regs.reg_ECX = 0xFFFFFFFFu;
    regs.reg_EDX = drive;
    regs.reg_ESI = 0;
    return AbsoluteRead(VWIN32_DIOC_DOS_DRIVEINFO, regs, firstSector, count, buffer);
  }
  // INT 25h in its packet form.
  regs.reg_EAX = static_cast<DWORD>(drive - 1);
  regs.reg_ECX = 0xFFFF;
  return AbsoluteRead(VWIN32_DIOC_DOS_INT25, regs, firstSector, count, buffer);
}

}  // namespace ioroutines
