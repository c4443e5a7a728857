#pragma once
// Memory card images for whole-program tests: real FAT32 file systems made
// with mkfs.vfat and mtools (no mounting, no root), real files of several
// formats made by scripts/make-sample-files.py, and a small catalogue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/DriveImages.h"

namespace e2e {

namespace fs = std::filesystem;

// mtools sees FAT32 only from 65525 clusters on: 36 MB of one-sector clusters.
inline constexpr int kCardKiB = 36000;

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The system's own interpreter starts much faster than a version manager's shim.
inline std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Writes the sample files into `folder`; answers their paths.
inline std::vector<fs::path> MakeSampleFiles(const fs::path& folder) {
  const std::string script = std::string(SALVIX_SOURCE_DIR) + "/scripts/make-sample-files.py";
  EXPECT_EQ(Shell(Python() + " " + Quoted(script) + " " + Quoted(folder.string()) + " >/dev/null"), 0);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

inline void FormatCard(const fs::path& image) {
  ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -F 32 -n CARD -C " + Quoted(image.string()) + " " + std::to_string(kCardKiB) +
                  " >/dev/null 2>&1"),
            0);
}

inline void FormatAgain(const fs::path& image) {
  // Without -C mkfs.vfat rebuilds the file system inside the existing image.
  ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -F 32 -n AGAIN " + Quoted(image.string()) + " >/dev/null 2>&1"), 0);
}

inline void CopyOntoCard(const fs::path& image, const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    ASSERT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quoted(image.string()) + " " + Quoted(file.string()) + " ::/"),
              0);
  }
}

inline void DeleteFromCard(const fs::path& image, const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    ASSERT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mdel -i " + Quoted(image.string()) + " " +
                    Quoted("::/" + file.filename().string())),
              0);
  }
}

// The formats the sample files need, in the formats file's own layout.
inline void WriteTestCatalogue(const fs::path& path) {
  std::ofstream(path) << "[options]\n"
                         "formats_list=PNG,PDF,ZIP,GZIP,WAV\n"
                         "\n[PNG]\nCategory=Pictures\nOrder=1\nFileExtension=png\nTypeDescription=PNG picture\n"
                         "FilePrefix=picture\nSearch=1\nScanBytes=0=#$89,1=#$50,2=#$4E,3=#$47\n"
                         "\n[PDF]\nCategory=Documents\nOrder=2\nFileExtension=pdf\nTypeDescription=PDF document\n"
                         "FilePrefix=document\nSearch=1\nScanBytes=0=#$25,1=#$50,2=#$44,3=#$46\n"
                         "\n[ZIP]\nCategory=Archives\nOrder=3\nFileExtension=zip\nTypeDescription=ZIP archive\n"
                         "FilePrefix=archive\nSearch=1\nScanBytes=0=#$50,1=#$4B,2=#3,3=#4\n"
                         "\n[GZIP]\nCategory=Archives\nOrder=4\nFileExtension=gz\nTypeDescription=gzip data\n"
                         "FilePrefix=archive\nSearch=1\nScanBytes=0=#$1F,1=#$8B,2=#8\n"
                         "\n[WAV]\nCategory=Audio\nOrder=5\nFileExtension=wav\nTypeDescription=Wave sound\n"
                         "FilePrefix=sound\nSearch=0\n"
                         "ScanBytes=0=#$52,1=#$49,2=#$46,3=#$46,8=#$57,9=#$41,10=#$56,11=#$45\n";
}

// The extension a sample file comes back with.
inline std::string RecoveredExtension(const fs::path& original) { return original.extension().string(); }

// The recovered file that begins with the original's bytes, if any.
inline std::optional<fs::path> RecoveredCopyOf(const fs::path& original, const fs::path& outFolder) {
  const std::string bytes = ReadWholeFile(original);
  if (!fs::exists(outFolder)) return std::nullopt;
  for (const auto& entry : fs::directory_iterator(outFolder)) {
    if (entry.path().extension() != RecoveredExtension(original)) continue;
    if (ReadFileStart(entry.path(), bytes.size()) == bytes) return entry.path();
  }
  return std::nullopt;
}

}  // namespace e2e
