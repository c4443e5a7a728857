// The simulated machine itself: the injected failures and answers that the
// drive code's tests rely on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/simulated/SimulatedKernel.h"

using namespace platform;

namespace {

// Holds one simulated kernel per test. Tests add drives, script failures, and then go through the
// same Win32-style calls as the drive code.
class SimulatedMachine : public ::testing::Test {
 protected:
  HANDLE Open(const char* device, DWORD access = GENERIC_READ) {
    return kernel.CreateFileA(device, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  }
  // Reads `size` bytes at `offset`; answers what ReadFile answered.
  BOOL ReadAt(HANDLE handle, std::uint64_t offset, std::vector<std::uint8_t>& out) {
    // SetFilePointer takes the offset in two halves of 32 bits. The failure answer is also a
    // possible low half, 0xFFFFFFFF, but the offsets used here are multiples of 512 and cannot
    // give it.
    LONG high = static_cast<LONG>(offset >> 32);
    if (kernel.SetFilePointer(handle, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      return FALSE;
    }
    DWORD got = 0;
    const BOOL answer = kernel.ReadFile(handle, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    // A short read counts as a failure too, so TRUE means the buffer was filled to its end.
    return answer && got == out.size() ? TRUE : FALSE;
  }
  static std::vector<std::uint8_t> Bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // i alone repeats in each sector once cut to a byte; adding the sector's number shifts the
    // pattern, so the first byte of sector 5 is 5 and data from the wrong sector does not match.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i / 512 + i);
    return bytes;
  }

  SimulatedKernel kernel;
};

TEST_F(SimulatedMachine, ReadFailsForTheChosenAttemptsOnly) {
  kernel.AddDrive('C', Bytes(16 * 512));
  // Sector 5 is to fail for two attempts. An attempt counts when the range read includes that
  // sector, whether or not it starts there.
  kernel.FailRead('C', 5, 2);
  const HANDLE handle = Open("\\\\.\\C:");
  std::vector<std::uint8_t> sector(512);

  EXPECT_TRUE(ReadAt(handle, 4 * 512, sector));  // does not touch sector 5
  EXPECT_FALSE(ReadAt(handle, 5 * 512, sector));
  EXPECT_EQ(kernel.GetLastError(), ERROR_READ_FAULT);
  std::vector<std::uint8_t> run(4 * 512);
  // Sectors 3 to 6 include sector 5, so this uses up the second failure and the next read
  // succeeds.
  EXPECT_FALSE(ReadAt(handle, 3 * 512, run));  // touches it
  EXPECT_TRUE(ReadAt(handle, 5 * 512, sector));
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), Bytes(16 * 512).begin() + 5 * 512));
}

TEST_F(SimulatedMachine, ReadFailsAlwaysWhenAsked) {
  kernel.AddDrive('C', Bytes(16 * 512));
  // The lower-case letter must reach the drive that was added as C.
  kernel.FailRead('c', 0, SimulatedKernel::kAlways);
  const HANDLE handle = Open("\\\\.\\C:");
  std::vector<std::uint8_t> sector(512);
  for (int attempt = 0; attempt < 5; ++attempt) EXPECT_FALSE(ReadAt(handle, 0, sector));
  EXPECT_TRUE(ReadAt(handle, 512, sector));
}

TEST_F(SimulatedMachine, MediaComeAndGo) {
  // The reference stays tied to the drive inside the kernel, so setting a field later changes what
  // an open handle answers.
  SimulatedDrive& drive = kernel.AddDrive('A', Bytes(8 * 512));
  drive.mediaPresent = false;
  const HANDLE handle = Open("\\\\.\\A:");
  // The device opens without a medium; it is the reads and queries on it that fail with
  // ERROR_NOT_READY.
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> sector(512);
  DISK_GEOMETRY geometry{};
  DWORD returned = 0;

  EXPECT_FALSE(ReadAt(handle, 0, sector));
  EXPECT_EQ(kernel.GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(kernel.DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                   &returned, nullptr),
            FALSE);
  EXPECT_EQ(kernel.GetVolumeInformationA("A:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
  EXPECT_EQ(kernel.GetDiskFreeSpaceExA("A:\\", nullptr, nullptr, nullptr), FALSE);
  EXPECT_EQ(kernel.GetLastError(), ERROR_NOT_READY);

  drive.mediaPresent = true;
  // The same handle works again once the medium is back. A caller does not have to reopen the
  // device.
  EXPECT_TRUE(ReadAt(handle, 0, sector));
  EXPECT_EQ(kernel.DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                   &returned, nullptr),
            TRUE);
  EXPECT_EQ(geometry.Cylinders, 8);
  EXPECT_EQ(geometry.MediaType, 12);
}

TEST_F(SimulatedMachine, FileBackedDriveReadsTheFile) {
  // An array and not a literal, because mkstemp writes the chosen name over the X's.
  char path[] = "/tmp/salvix-simdrive-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint8_t> bytes = Bytes(4 * 512);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  kernel.AddFileDrive('F', path);
  const HANDLE handle = Open("\\\\.\\F:");
  // Three sectors starting at sector 1 reach exactly to the end of the four-sector file.
  std::vector<std::uint8_t> run(3 * 512);

  EXPECT_TRUE(ReadAt(handle, 512, run));
  EXPECT_TRUE(std::equal(run.begin(), run.end(), bytes.begin() + 512));
  ULONGLONG total = 0;
  EXPECT_EQ(kernel.GetDiskFreeSpaceExA("F:\\", nullptr, &total, nullptr), TRUE);
  // With no total set, the size is taken from the file: 2048 bytes.
  EXPECT_EQ(total, bytes.size());
  std::remove(path);
}

TEST_F(SimulatedMachine, DrivesAreNeverOpenedForWriting) {
  kernel.AddDrive('C', Bytes(512));
  // Write access to an existing drive is denied, while a letter without a drive is not found.
  // Callers can tell the two by the error code.
  EXPECT_EQ(Open("\\\\.\\C:", GENERIC_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(kernel.GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open("\\\\.\\D:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(kernel.GetLastError(), ERROR_FILE_NOT_FOUND);
  // A refused open must not leave a handle counted as open, or tests that look for leaked handles
  // would report one.
  EXPECT_EQ(kernel.OpenHandleCount(), 0);
}

TEST_F(SimulatedMachine, VolumeFacts) {
  SimulatedDrive& drive = kernel.AddDrive('E', Bytes(64 * 512));
  drive.label = "HOLIDAY";
  drive.serial = 0xABCD1234u;
  drive.readOnlyMount = true;
  drive.freeBytes = 1000;
  char label[261] = "";
  DWORD serial = 0, flags = 0;

  ASSERT_EQ(kernel.GetVolumeInformationA("E:\\", label, sizeof label, &serial, nullptr, &flags, nullptr, 0), TRUE);
  EXPECT_STREQ(label, "HOLIDAY");
  EXPECT_EQ(serial, 0xABCD1234u);
  EXPECT_EQ(flags, FILE_READ_ONLY_VOLUME);

  ULONGLONG toCaller = 0, total = 0, free = 0;
  ASSERT_EQ(kernel.GetDiskFreeSpaceExA("E:\\", &toCaller, &total, &free), TRUE);
  // Until totalBytes is set, the total is the size of the drive's data, 64 sectors; after that the
  // set value wins, even if it is smaller than the data.
  EXPECT_EQ(total, 64u * 512);
  EXPECT_EQ(toCaller, 1000u);
  drive.totalBytes = 5;
  drive.spaceQueryFails = false;
  ASSERT_EQ(kernel.GetDiskFreeSpaceExA("E:\\", nullptr, &total, nullptr), TRUE);
  EXPECT_EQ(total, 5u);
  // Overrides the numbers set before, so a test can fail this query without taking the medium out.
  drive.spaceQueryFails = true;
  EXPECT_EQ(kernel.GetDiskFreeSpaceExA("E:\\", nullptr, &total, nullptr), FALSE);
}

TEST_F(SimulatedMachine, WriteProtectedMedium) {
  kernel.AddDrive('E', Bytes(512)).writeProtected = true;
  kernel.AddDrive('F', Bytes(512));
  DWORD returned = 0;
  // Access 0 asks for neither reading nor writing. It is enough for a device query, and it avoids
  // the refusal that write access meets.
  const HANDLE protectedDrive = Open("\\\\.\\E:", 0);
  const HANDLE writable = Open("\\\\.\\F:", 0);
  EXPECT_EQ(kernel.DeviceIoControl(protectedDrive, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr),
            FALSE);
  EXPECT_EQ(kernel.GetLastError(), ERROR_WRITE_PROTECT);
  EXPECT_EQ(kernel.DeviceIoControl(writable, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr),
            TRUE);
}

TEST_F(SimulatedMachine, DriveTypesAndLetters) {
  // The type is answered as the plain number stored, so a test can use values outside the named
  // constants.
  kernel.AddDrive('A', {}).driveType = 130;
  kernel.AddDrive('C', {});
  kernel.AddDrive('Z', {}).driveType = DRIVE_CDROM;
  EXPECT_EQ(kernel.GetDriveTypeA("A:\\"), 130u);
  EXPECT_EQ(kernel.GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(kernel.GetDriveTypeA("Z:\\"), DRIVE_CDROM);
  EXPECT_EQ(kernel.GetDriveTypeA("B:\\"), DRIVE_NO_ROOT_DIR);
  // One bit per letter, counted from A as bit 0: A gives 1, C gives 4 and Z gives 0x2000000.
  // Removing Z leaves 5.
  EXPECT_EQ(kernel.GetLogicalDrives(), 0x2000005u);
  kernel.RemoveDrive('Z');
  EXPECT_EQ(kernel.GetLogicalDrives(), 0x5u);
}

TEST_F(SimulatedMachine, PathsOnADrive) {
  kernel.AddDrive('E', {}).paths = {"/media/card"};
  EXPECT_EQ(kernel.IsPathOnDrive("/media/card/Recovered", 'E'), TRUE);
  EXPECT_EQ(kernel.IsPathOnDrive("/home/me/Recovered", 'E'), FALSE);
  // The path lies under E's folder, but F was never added, so the answer is FALSE rather than an
  // error.
  EXPECT_EQ(kernel.IsPathOnDrive("/media/card/Recovered", 'F'), FALSE);
}

TEST_F(SimulatedMachine, MessageBoxesAreRecordedAndAnsweredAsScripted) {
  // A queued answer serves one box. With the queue empty, a yes/no box answers IDNO and an OK box
  // IDOK, so an unscripted question is never taken as agreement.
  kernel.QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(kernel.MessageBoxA(0, "Overwrite?", "Question", MB_YESNO), IDYES);
  EXPECT_EQ(kernel.MessageBoxA(0, "Again?", "Question", MB_YESNO), IDNO);
  EXPECT_EQ(kernel.MessageBoxA(0, "Done", "Info", MB_OK), IDOK);
  const std::vector<SimulatedCall> boxes = kernel.CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 3u);
  // The record joins caption and text as "caption: text", in the order the boxes were shown.
  EXPECT_EQ(boxes[0].text, "Question: Overwrite?");
  EXPECT_EQ(boxes[0].answer, IDYES);
  EXPECT_EQ(boxes[2].Brief(), "MessageBoxA Info: Done flags=0");
}

TEST_F(SimulatedMachine, VersionOfEitherFamily) {
  OSVERSIONINFOA info{};
  // Win32 callers state the size of the structure before the call.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(kernel.GetVersionExA(&info), TRUE);
  // A fresh kernel reports the NT family; a test for the other family has to switch first.
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

  kernel.Set9x(4, 0, " B ");
  ASSERT_EQ(kernel.GetVersionExA(&info), TRUE);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(info.dwMajorVersion, 4u);
  // The spaces around the letter are kept, so code that reads this field has to cope with them.
  EXPECT_STREQ(info.szCSDVersion, " B ");

  kernel.SetVersionFails(true);
  EXPECT_EQ(kernel.GetVersionExA(&info), FALSE);
}

TEST_F(SimulatedMachine, ErrorModeAnswersThePreviousOne) {
  EXPECT_EQ(kernel.SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_EQ(kernel.ErrorMode(), SEM_FAILCRITICALERRORS);
  // This answers the mode set by the first call, which is what lets a caller restore the old mode
  // when it is done.
  EXPECT_EQ(kernel.SetErrorMode(0), SEM_FAILCRITICALERRORS);
}

// Adds an open handle to the vwin32 driver and a drive A: of 16 sectors. These calls pass their
// arguments in a block of registers, and addresses in it are 32-bit tokens, because a 64-bit
// pointer would not fit.
class SimulatedDriver : public SimulatedMachine {
 protected:
  void SetUp() override {
    kernel.Set9x(4, 10);
    kernel.AddDrive('A', Bytes(16 * 512));
    vwin32 = kernel.CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, 0);
    ASSERT_NE(vwin32, INVALID_HANDLE_VALUE);
  }
  // Calls the driver; answers whether DeviceIoControl succeeded and the carry is clear.
  bool Call(DWORD code, DIOC_REGISTERS& regs) {
    // The block is both input and output. A call can succeed as such and still report failure
    // through the carry flag, so both have to be checked; false does not tell which of them it
    // was.
    DWORD returned = 0;
    return kernel.DeviceIoControl(vwin32, code, &regs, sizeof regs, &regs, sizeof regs, &returned, nullptr) &&
           !(regs.reg_Flags & CARRY_FLAG);
  }
  HANDLE vwin32 = INVALID_HANDLE_VALUE;
};

TEST_F(SimulatedDriver, ReadsThroughRegisteredBuffersOnly) {
  std::vector<std::uint8_t> buffer(2 * 512);
  std::uint8_t packet[10] = {};
  const DWORD first = 3;
  const WORD count = 2;
  // Registers the buffer with its size and gives the number that stands for its address. Each
  // token must be released again, which the count at the end of the test checks.
  const DWORD bufferToken = kernel.AddressToken(buffer.data(), buffer.size());
  // The packet is packed without gaps: first sector at 0, count at 4, buffer address at 6. A plain
  // struct would put padding before the address, so the fields are copied one by one.
  std::memcpy(packet, &first, 4);
  std::memcpy(packet + 4, &count, 2);
  std::memcpy(packet + 6, &bufferToken, 4);
  const DWORD packetToken = kernel.AddressToken(packet, sizeof packet);

  DIOC_REGISTERS regs{};
  // This call counts drives from 0, so 0 is A:. The 0xFFFF in ECX says that EBX points to a packet
  // instead of a buffer.
  regs.reg_EAX = 0;
  regs.reg_ECX = 0xFFFF;
  regs.reg_EBX = packetToken;
  EXPECT_TRUE(Call(VWIN32_DIOC_DOS_INT25, regs));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), Bytes(16 * 512).begin() + 3 * 512));

  // The driver writes its answers into the same block, so it is cleared before the next call.
  regs = {};
  regs.reg_EAX = 0;
  regs.reg_ECX = 0xFFFF;
  regs.reg_EBX = packetToken + 1;  // not a registered address
  EXPECT_FALSE(Call(VWIN32_DIOC_DOS_INT25, regs));

  kernel.ReleaseAddressToken(bufferToken);
  regs = {};
  regs.reg_EAX = 0x7305;
  regs.reg_ECX = 0xFFFFFFFFu;
  // This call counts drives from 1, so 1 is A: here.
  regs.reg_EDX = 1;
  // The packet's own token is still live, which leaves the buffer address inside it as the reason
  // for the failure.
  regs.reg_EBX = packetToken;
  EXPECT_FALSE(Call(VWIN32_DIOC_DOS_DRIVEINFO, regs));  // the buffer's token was released
  kernel.ReleaseAddressToken(packetToken);
  EXPECT_EQ(kernel.LiveAddressTokenCount(), 0);
}

TEST_F(SimulatedDriver, WrongRegistersSetTheCarry) {
  std::uint8_t block[38] = {};
  const DWORD token = kernel.AddressToken(block, sizeof block);
  DIOC_REGISTERS regs{};
  // The three calls change one register at a time: first a wrong function with a right drive, then
  // the right function with a missing drive, then both right. The last shows that nothing else in
  // the block caused the failures, and that a carry left by a failed call does not linger.
  regs.reg_EAX = 0x440D;
  regs.reg_EBX = 1;
  regs.reg_ECX = 0x0861;  // not Get Device Parameters
  regs.reg_EDX = token;
  EXPECT_FALSE(Call(VWIN32_DIOC_DOS_IOCTL, regs));
  regs.reg_ECX = 0x0860;
  regs.reg_EBX = 2;  // no drive B:
  EXPECT_FALSE(Call(VWIN32_DIOC_DOS_IOCTL, regs));
  regs.reg_EBX = 1;
  EXPECT_TRUE(Call(VWIN32_DIOC_DOS_IOCTL, regs));
  kernel.ReleaseAddressToken(token);
}

TEST_F(SimulatedDriver, FailingDriverCallAnswersZero) {
  kernel.FailDriverCall(VWIN32_DIOC_DOS_INT25);
  DIOC_REGISTERS regs{};
  DWORD returned = 0;
  // Goes round Call, which would also answer false for a set carry. Here it is DeviceIoControl
  // itself that must fail.
  EXPECT_EQ(kernel.DeviceIoControl(vwin32, VWIN32_DIOC_DOS_INT25, &regs, sizeof regs, &regs, sizeof regs, &returned,
                                   nullptr),
            FALSE);
  // A code the driver does not know fails in the same way, without having been scripted.
  EXPECT_EQ(kernel.DeviceIoControl(vwin32, 99, &regs, sizeof regs, &regs, sizeof regs, &returned, nullptr), FALSE);
}

TEST_F(SimulatedDriver, MissingDriverDoesNotOpen) {
  // Set after the fixture opened its handle, so it is the new open that is refused.
  kernel.SetVWin32Available(false);
  EXPECT_EQ(kernel.CreateFileA("\\\\.\\VWIN32", 0, 0, nullptr, 0, 0, 0), INVALID_HANDLE_VALUE);
}

}  // namespace
