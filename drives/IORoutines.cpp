/*
 * Sends each drive request to the NT or the VWin32 implementation, according to the family that
 * InitIORoutines detected. The choice and the open handles live in one shared UnitState, so the
 * public calls that touch a drive take CallGate first. InitIORoutines must run before them; it
 * also hooks the exit chain so that handles are closed when the program ends. FinalizeIORoutines
 * undoes both and copes with the exit hook having run already.
 */
#include "drives/IORoutines.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "drives/IORoutinesInternal.h"
#include "drives/IORoutinesState.h"
#include "platform/ExitProc.h"

namespace ioroutines {

// Built on first use, so other units can reach it whatever the order of static initialisation.
UnitState& State() {
  static UnitState state;
  return state;
}

std::uint32_t ClampedSectorCount(std::uint64_t cylinders, std::uint64_t heads, std::uint64_t sectorsPerTrack) {
  constexpr std::uint64_t kMax = 0xFFFFFFFFu;
  // Cylinders may be 64 bits wide: test each factor before multiplying.
  if (heads == 0 || sectorsPerTrack == 0 || cylinders == 0) return 0;
  // With each factor within 32 bits, heads x sectors per track cannot overflow 64 bits.
  if (cylinders > kMax || heads > kMax || sectorsPerTrack > kMax) return kMax;
  const std::uint64_t perCylinder = heads * sectorsPerTrack;
  // Dividing avoids forming a product that is too large. 255 heads x 63 sectors make 16065 per
  // cylinder, so 267349 cylinders still fit and 267350 give the maximum. 1024 cylinders give
  // 16450560.
  if (perCylinder > kMax || cylinders > kMax / perCylinder) return kMax;
  return static_cast<std::uint32_t>(cylinders * perCylinder);
}

std::uint64_t SectorCount(std::uint64_t cylinders, std::uint32_t heads, std::uint32_t sectorsPerTrack) {
  // Exact in 128 bits: heads x sectors per track is below 2^64.
  const unsigned __int128 product =
      static_cast<unsigned __int128>(std::uint64_t{heads} * sectorsPerTrack) * cylinders;
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  // A product beyond 64 bits saturates instead of wrapping round to a small, believable count.
  return product > kMax ? kMax : static_cast<std::uint64_t>(product);
}

}  // namespace ioroutines

namespace {

using namespace platform;
using ioroutines::State;

constexpr const char* kVWin32Device = "\\\\.\\vwin32";
constexpr const char* kVWin32MessageCaption = "Error";
constexpr const char* kVWin32MessageText = "Error loading \"VWIN32.VXD (INT25/26)\"";

ExitProcedure savedExitProc = nullptr;
bool exitHookInstalled = false;

// Blanks and control characters (everything up to the space) are trimmed.
std::string Trimmed(const char* text, std::size_t maxLength) {
  // The length is bounded because a fixed-size field may be full and have no terminator.
  std::string value(text, strnlen(text, maxLength));
  const auto keep = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  std::size_t first = 0;
  while (first < value.size() && !keep(value[first])) ++first;
  std::size_t last = value.size();
  while (last > first && !keep(value[last - 1])) --last;
  return value.substr(first, last - first);
}

bool QueryVersion(OSVERSIONINFOA& info) {
  info = {};
  // GetVersionExA expects the structure's size to be filled in before the call.
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  return CurrentKernel().GetVersionExA(&info) != FALSE;
}

bool DetectOSR2() {
  OSVERSIONINFOA info;
  if (!QueryVersion(info) || info.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return false;
  // Version 4.10 passes here on its minor number. Version 4.0 has to carry the service text "B",
  // which is trimmed first because it can arrive as " B".
  if (info.dwMajorVersion >= 4 && info.dwMinorVersion > 0) return true;
  return info.dwMajorVersion == 4 && info.dwMinorVersion == 0 &&
         Trimmed(info.szCSDVersion, sizeof info.szCSDVersion) == "B";
}

bool DetectNT() {
  OSVERSIONINFOA info;
  return QueryVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void CloseHandlesAtExit() {
  // The saved procedure goes back first, so the exit chain continues with it after this one.
  SetExitProc(savedExitProc);
  exitHookInstalled = false;
  auto& state = State();
  if (state.isNT) {
    ioroutines::CloseDriveHandle();
  } else if (state.vwin32Handle != INVALID_HANDLE_VALUE) {
    CurrentKernel().CloseHandle(state.vwin32Handle);
    // Marked as closed, so a later FinalizeIORoutines does not close the same handle again.
    state.vwin32Handle = INVALID_HANDLE_VALUE;
  }
}

}  // namespace

void InitIORoutines() {
  auto& state = State();
  state = {};
  // The closing code takes INVALID_HANDLE_VALUE to mean "not open", so both handles start out with
  // it.
  state.vwin32Handle = INVALID_HANDLE_VALUE;
  state.driveHandle = INVALID_HANDLE_VALUE;
  state.isOSR2 = DetectOSR2();
  state.isNT = DetectNT();
  // Hooked before VWIN32 is opened, so an exit from then on finds and closes the handle.
  savedExitProc = SetExitProc(CloseHandlesAtExit);
  exitHookInstalled = true;
  if (!state.isNT) {
    Kernel& kernel = CurrentKernel();
    // On the 9x family this flag has the driver unloaded once its last handle is closed.
    state.vwin32Handle = kernel.CreateFileA(kVWin32Device, 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, 0);
    // The user is told, but set-up goes on: the handle stays invalid and the program still starts.
    if (state.vwin32Handle == INVALID_HANDLE_VALUE) {
      kernel.MessageBoxA(0, kVWin32MessageText, kVWin32MessageCaption, MB_ICONWARNING | MB_OK);
    }
  }
}

void FinalizeIORoutines() {
  auto& state = State();
  if (exitHookInstalled) {
    // The chain did not run (a test): take the hook out as it would have.
    if (CurrentExitProc() == CloseHandlesAtExit) SetExitProc(savedExitProc);
    exitHookInstalled = false;
  }
  // Both handles are closed before the state is cleared, since clearing it would lose them.
  ioroutines::CloseDriveHandle();
  if (state.vwin32Handle != INVALID_HANDLE_VALUE) CurrentKernel().CloseHandle(state.vwin32Handle);
  state = {};
  savedExitProc = nullptr;
}

namespace {

// The unit's state and the kernel's handles are not reentrant: a scan's
// read-ahead worker and the window's thread take turns through here.
std::recursive_mutex& CallGate() {
  static std::recursive_mutex gate;
  return gate;
}

}  // namespace

std::uint8_t DriveNumber(char letter) {
  // 'c' and 'C' both give 67 - 65 + 1 = 3. Other characters are not rejected: '1' wraps to 241,
  // which callers must rule out or range-check.
  return static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1);
}

bool GetDiskGeometry(std::uint8_t Drive, TDiskGeometry& Geometry) {
  const std::lock_guard turn(CallGate());
  return State().isNT ? ioroutines::GetDiskGeometryNT(Drive, Geometry)
                      : ioroutines::GetDiskGeometryVWin32(Drive, Geometry);
}

bool ReadSectors(std::uint8_t Drive, std::uint64_t FirstSector, std::uint16_t Count, void* Buffer) {
  const std::lock_guard turn(CallGate());
  return State().isNT ? ioroutines::ReadSectorsNT(Drive, FirstSector, Count, Buffer)
                      : ioroutines::ReadSectorsVWin32(Drive, FirstSector, Count, Buffer);
}

std::optional<std::uint64_t> CurrentSectorCount(std::uint8_t Drive) {
  const std::lock_guard turn(CallGate());
  if (State().isNT) return ioroutines::CurrentSectorCountNT(Drive);
  // The VWin32 branch has no separate size query, so the geometry is asked afresh and its total
  // returned.
  TDiskGeometry geometry;
  if (!ioroutines::GetDiskGeometryVWin32(Drive, geometry)) return std::nullopt;
  return geometry.TotalSectors;
}

int DuplicateDriveDescriptor(std::uint8_t Drive) {
  const std::lock_guard turn(CallGate());
  return State().isNT ? ioroutines::DuplicateDriveDescriptorNT(Drive) : -1;
}

void ReleaseDriveHandle() {
  const std::lock_guard turn(CallGate());
  // Taking the gate keeps the handle from being closed in the middle of another thread's read.
  ioroutines::CloseDriveHandle();
}

// Both flags are filled by InitIORoutines and cleared by FinalizeIORoutines, so the answers hold
// only between the two.
bool IORoutinesIsNT() { return State().isNT; }
bool IORoutinesIsOSR2() { return State().isOSR2; }
