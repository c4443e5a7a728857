#pragma once
// exFAT and NTFS cards written as a person writes them: the file system made
// by its mkfs tool (mkfs.exfat, mkntfs), attached to a loop device, mounted
// through FUSE (exfat-fuse, ntfs-3g), files copied in and removed, unmounted.
// Neither kernel driver is here, and no Debian tool deletes a file on either
// file system without mounting it. Needs root (the loop device and the
// mount) and /dev/fuse.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "CardImage.h"
#include "ProgramRun.h"
#include "support/FileSystemImages.h"

namespace e2e {

using testing_support::FileSystemKind;

// The FUSE driver that mounts the kind.
inline const char* FuseDriver(FileSystemKind kind) {
  return kind == FileSystemKind::Ntfs ? "ntfs-3g" : "mount.exfat-fuse";
}

// Why a card of the kind cannot be written here; empty when it can.
inline std::string WhyNoMountedCard(FileSystemKind kind) {
  if (::geteuid() != 0) return "attaching a loop device and mounting it need root";
  if (!fs::exists("/dev/fuse")) return "/dev/fuse is missing: this kernel has no FUSE";
  if (!fs::exists("/dev/loop-control")) return "/dev/loop-control is missing: no loop devices";
  const std::string mkfs = kind == FileSystemKind::Ntfs ? "mkfs.ntfs" : "mkfs.exfat";
  for (const std::string& tool : {mkfs, std::string(FuseDriver(kind)), std::string("losetup")}) {
    if (testing_support::FindTool(tool).empty()) return tool + " is missing (scripts/install-deps.sh installs it)";
  }
  return {};
}

// A card image with its file system mounted at `Root()` until Unmount (or
// the end of the object). The driver writes times in the zone `zone` (a
// POSIX TZ value, which needs no time zone files).
class MountedCard {
 public:
  MountedCard(FileSystemKind kind, fs::path image, fs::path mountPoint, std::string zone)
      : kind_(kind), image_(std::move(image)), root_(std::move(mountPoint)), zone_(std::move(zone)) {}
  ~MountedCard() { Unmount(); }
  MountedCard(const MountedCard&) = delete;
  MountedCard& operator=(const MountedCard&) = delete;

  // Makes the file system in a new image of `mib` MiB and mounts it; with a
  // `partition` sector, in the image's one partition from there on (as an SD
  // card comes, its file system at 4 MiB).
  void Mount(int mib, std::uint32_t partition = 0) {
    fs::create_directories(root_);
    std::string attach = "losetup -f --show ";
    if (partition == 0) {
      ASSERT_TRUE(testing_support::MakeFileSystemImage(kind_, image_.string(), mib)) << image_;
    } else {
      fs::remove(image_);
      std::ofstream(image_, std::ios::binary).close();
      fs::resize_file(image_, std::uintmax_t{static_cast<unsigned>(mib)} << 20);
      const std::uint32_t sectors = (static_cast<std::uint32_t>(mib) << 11) - partition;
      testing_support::WritePartition(image_.string(), 0, 0x07, partition, sectors);  // exFAT and NTFS alike
      attach += "-o " + std::to_string(std::uint64_t{partition} * 512) + " --sizelimit " +
                std::to_string(std::uint64_t{sectors} * 512) + " ";
    }
    const fs::path device = image_.string() + ".loop";
    ASSERT_EQ(Shell(attach + Quoted(image_.string()) + " >" + Quoted(device.string())), 0);
    loop_ = ReadWholeFile(device);
    while (!loop_.empty() && loop_.back() == '\n') loop_.pop_back();
    ASSERT_FALSE(loop_.empty());
    if (partition != 0) {
      const std::string mkfs = kind_ == FileSystemKind::Ntfs ? testing_support::FindTool("mkfs.ntfs") + " -F -Q -q"
                                                              : testing_support::FindTool("mkfs.exfat");
      ASSERT_EQ(Shell(mkfs + " " + loop_ + " >/dev/null 2>&1"), 0) << mkfs << " " << loop_;
    }
    ASSERT_EQ(Shell("TZ=" + Quoted(zone_) + " " + testing_support::FindTool(FuseDriver(kind_)) + " " + loop_ + " " +
                    Quoted(root_.string()) + " >/dev/null 2>&1"),
              0)
        << FuseDriver(kind_) << " could not mount " << loop_;
    mounted_ = true;
  }

  // A block device's FUSE mount ends only once the driver has written
  // everything: the image is whole afterwards.
  void Unmount() {
    if (mounted_ && Shell("umount " + Quoted(root_.string())) == 0) mounted_ = false;
    if (!mounted_ && !loop_.empty() && Shell("losetup -d " + loop_) == 0) loop_.clear();
  }

  const fs::path& Root() const { return root_; }

 private:
  FileSystemKind kind_;
  fs::path image_;
  fs::path root_;
  std::string zone_;
  std::string loop_;
  bool mounted_ = false;
};

}  // namespace e2e
