#pragma once
// Disk images with real file systems, made by the mkfs tools in the test.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

// The tool's full path; mkfs lives in sbin, which a user's PATH may lack.
inline std::string FindTool(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find(':', start);
    const std::string folder = path.substr(start, end - start);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) {
      return folder + "/" + name;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A FAT image of `kib` KiB with volume id `volumeId` (8 hex digits) and an
// optional label. False when the tool is missing or fails.
[[nodiscard]] inline bool MakeVfatImage(const std::string& image, const std::string& volumeId,
                                        const std::string& label, unsigned kib = 1440) {
  const std::string tool = FindTool("mkfs.vfat");
  if (tool.empty()) return false;
  std::string command = Quoted(tool) + " -i " + volumeId + " -C " + Quoted(image) + " " +
                        std::to_string(kib);
  if (!label.empty()) command += " -n " + Quoted(label);
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An ext4 image of `mib` MiB with the given UUID and optional label.
[[nodiscard]] inline bool MakeExt4Image(const std::string& image, const std::string& uuid,
                                        const std::string& label, unsigned mib = 8) {
  const std::string tool = FindTool("mkfs.ext4");
  if (tool.empty()) return false;
  std::error_code error;
  std::filesystem::remove(image, error);
  {
    std::FILE* file = std::fopen(image.c_str(), "wb");
    if (!file) return false;
    std::fclose(file);
  }
  std::filesystem::resize_file(image, std::uintmax_t{mib} << 20, error);
  if (error) return false;
  std::string command = Quoted(tool) + " -F -q -U " + uuid;
  if (!label.empty()) command += " -L " + Quoted(label);
  command += " " + Quoted(image);
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What must not change when a medium is only looked at.
struct FileFingerprint {
  std::string bytes;
  struct timespec modified {};
  bool operator==(const FileFingerprint& other) const {
    return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

inline FileFingerprint FingerprintOf(const std::string& file) {
  FileFingerprint print;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) print.bytes.append(buffer, got);
    std::fclose(in);
  }
  struct stat facts {};
  if (::stat(file.c_str(), &facts) == 0) print.modified = facts.st_mtim;
  return print;
}

}  // namespace testing_support
