/*
 * Each Add call writes a device folder under devices/ with its dev and ro files, then links to it
 * by name and by number, so a lookup through either index ends at the same folder. The calls share
 * only the tree on disk. A name or a number fits in once per tree, because making a link that
 * already exists throws.
 */
#pragma once
// A small /sys tree of block devices in a folder: class/block/NAME and
// dev/block/MAJ:MIN links to device folders, partitions inside their disk.

#include <filesystem>
#include <string>

#include "support/ScratchFolder.h"

namespace testing_support {

class FakeSysfs {
 public:
  // The root should be absolute: links store their targets as built from it, and a relative target
  // would be resolved from the link's own folder.
  explicit FakeSysfs(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  void AddDisk(const std::string& name, unsigned major, unsigned minor, bool readOnly = false) {
    AddDevice(root_ / "devices" / "pci0" / "block" / name, name, major, minor, readOnly);
  }
  void AddPartition(const std::string& disk, const std::string& name, unsigned major,
                    unsigned minor, bool readOnly = false) {
    const auto folder = root_ / "devices" / "pci0" / "block" / disk / name;
    AddDevice(folder, name, major, minor, readOnly);
    // The number is the run of digits ending the name: sda12 gives 12 and nvme0n1p2 gives 2, since
    // the search stops at the last character that is no digit.
    WriteTextFile(folder / "partition", name.substr(name.find_last_not_of("0123456789") + 1) + "\n");
  }
  // A device stacked on others (device mapper, md).
  void AddStacked(const std::string& name, unsigned major, unsigned minor,
                  const std::initializer_list<std::string>& slaves) {
    const auto folder = root_ / "devices" / "virtual" / "block" / name;
    AddDevice(folder, name, major, minor, false);
    std::filesystem::create_directories(folder / "slaves");
    for (const std::string& slave : slaves) {
      // Points at the class/block link rather than the device folder, so a slave may be a disk, a
      // partition or another stacked device, and may be added later.
      std::filesystem::create_directory_symlink(root_ / "class" / "block" / slave,
                                                folder / "slaves" / slave);
    }
  }
  // A loop device backed by `backingFile`.
  void AddLoop(const std::string& name, unsigned major, unsigned minor,
               const std::string& backingFile) {
    const auto folder = root_ / "devices" / "virtual" / "block" / name;
    AddDevice(folder, name, major, minor, false);
    WriteTextFile(folder / "loop" / "backing_file", backingFile + "\n");
  }

 private:
  void AddDevice(const std::filesystem::path& folder, const std::string& name, unsigned major,
                 unsigned minor, bool readOnly) {
    const std::string number = std::to_string(major) + ":" + std::to_string(minor);
    WriteTextFile(folder / "dev", number + "\n");
    WriteTextFile(folder / "ro", readOnly ? "1\n" : "0\n");
    std::filesystem::create_directories(root_ / "class" / "block");
    std::filesystem::create_directories(root_ / "dev" / "block");
    std::filesystem::create_directory_symlink(folder, root_ / "class" / "block" / name);
    std::filesystem::create_directory_symlink(folder, root_ / "dev" / "block" / number);
  }

  std::filesystem::path root_;
};

}  // namespace testing_support
