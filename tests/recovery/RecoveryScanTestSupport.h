#pragma once
// The world of a scan test: a simulated machine with drive E:, a small
// catalogue, the settings, a temporary target folder, a recording observer
// and output files that fail on request.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "drives/IORoutines.h"
#include "formats/FileTypes.h"
#include "platform/Kernel.h"
#include "platform/simulated/SimulatedKernel.h"
#include "recovery/OutputFiles.h"
#include "recovery/RecoveryScan.h"
#include "recovery/ScanObserver.h"
#include "settings/settings.h"

namespace scantest {

// The request the program's settings make for the state's drive, with the
// catalogue's searched formats, as a front end makes it.
inline recovery::ScanRequest ProgramRequest(const recovery::TScanState& state, bool readAhead = false) {
  recovery::ScanRequest request = recovery::ProgramScanRequest(CurrentSettings(), state.SelectedDriveLetter);
  request.ReadAhead = readAhead;
  return request;
}

// Keeps everything the scan tells its front end; can press Stop inside a pump.
class RecordingObserver final : public recovery::ScanObserver {
 public:
  explicit RecordingObserver(recovery::TScanState& state) : state_(state) {}

  std::vector<std::string> log;
  std::vector<std::string> events;  // "running", "busy", "idle", "check", "warn"
  std::vector<std::uint64_t> sectorsShown;
  std::vector<int> percents;
  std::vector<std::int32_t> readErrorsShown;
  std::vector<std::int32_t> filesFoundShown;
  std::uint64_t totalShown = 0;
  int pumps = 0;
  std::vector<std::string> questions;
  std::vector<bool> overwriteAnswers;  // used in order; No when none is left
  std::vector<std::string> warnings;
  // Pressing Stop when the pump runs for this sector.
  std::optional<std::uint64_t> stopAtSector;
  // Pressing Stop at this pump (1: the first), wherever the scan is.
  std::optional<int> stopAtPump;
  // Thrown from ShowFilesFound at this sector.
  std::optional<std::uint64_t> throwAtSector;
  // Runs in every pump that follows a sector being shown, with that sector:
  // the world changing under a running scan.
  std::function<void(std::uint64_t)> whilePumping;

  void LogLine(const std::string& line) override { log.push_back(line); }
  void ShowRunning() override { events.push_back("running"); }
  void ShowBusy() override { events.push_back("busy"); }
  void ShowIdle() override { events.push_back("idle"); }
  void CheckState() override { events.push_back(state_.Busy ? "check busy" : "check idle"); }
  void ShowTotalSectors(std::uint64_t total) override { totalShown = total; }
  void ShowReadErrors(std::int32_t count) override { readErrorsShown.push_back(count); }
  void ShowCurrentSector(std::uint64_t sector) override { sectorsShown.push_back(sector); }
  void ShowPercent(int percent) override { percents.push_back(percent); }
  void ShowFilesFound(std::int32_t count) override {
    filesFoundShown.push_back(count);
    if (throwAtSector && !sectorsShown.empty() && sectorsShown.back() == *throwAtSector) {
      throw std::runtime_error("front end failed");
    }
  }
  void PumpEvents() override {
    ++pumps;
    if (stopAtPump && pumps == *stopAtPump) state_.CancelRequested = true;
    if (stopAtSector && !sectorsShown.empty() && sectorsShown.back() == *stopAtSector) {
      state_.CancelRequested = true;
    }
    if (whilePumping && !sectorsShown.empty()) whilePumping(sectorsShown.back());
  }
  bool ConfirmOverwrite(const std::string& question) override {
    questions.push_back(question);
    const std::size_t index = questions.size() - 1;
    return index < overwriteAnswers.size() && overwriteAnswers[index];
  }
  void WarnSameDrive(const std::string& warning) override {
    events.push_back("warn");
    warnings.push_back(warning);
  }

 private:
  recovery::TScanState& state_;
};

// Real files in the target folder, with writes and creations that fail on
// request and a record of every call.
class FaultyOutputFiles final : public recovery::OutputFiles {
 public:
  FaultyOutputFiles() : native_(recovery::CreateNativeOutputFiles()) {}

  std::set<int> failingWrites;  // 1-based numbers of Write calls that fail
  std::errc writeFailure = std::errc::no_space_on_device;  // the reason they give
  std::map<std::string, std::errc> failingCreations;  // file names (without folder) and why
  // Names another scan creates, holding "theirs", right after this one found
  // them free: the moment between testing a name and creating it.
  std::set<std::string> takenByAnotherScan;
  std::optional<std::errc> folderProblem;  // what OpenFolder answers instead of the truth
  bool everythingExists = false;
  std::vector<std::size_t> writeSizes;
  std::vector<std::string> created;  // names of successful creations
  std::vector<std::string> foldersOpened;
  int opened = 0;
  int closed = 0;

  std::error_code OpenFolder(const std::string& path) override {
    foldersOpened.push_back(path);
    folder_ = path;
    const std::error_code native = native_->OpenFolder(path);
    return folderProblem ? std::make_error_code(*folderProblem) : native;
  }
  bool Exists(const std::string& name) override {
    if (everythingExists || native_->Exists(name)) return true;
    if (takenByAnotherScan.erase(name) > 0) {
      std::FILE* theirs = std::fopen((folder_ + name).c_str(), "wbx");
      if (theirs) {
        std::fputs("theirs", theirs);
        std::fclose(theirs);
      }
    }
    return false;
  }
  // Run with the name just before each creation (what happens meanwhile).
  std::function<void(const std::string&)> beforeCreation;
  Handle Create(const std::string& name, Creation how, std::error_code& error) override {
    if (beforeCreation) beforeCreation(name);
    if (const auto failing = failingCreations.find(name); failing != failingCreations.end()) {
      error = std::make_error_code(failing->second);
      return NoFile;
    }
    const Handle file = native_->Create(name, how, error);
    if (file != NoFile) {
      ++opened;
      created.push_back(name);
    }
    return file;
  }
  bool Write(Handle file, const std::uint8_t* data, std::size_t size, std::error_code& error) override {
    writeSizes.push_back(size);
    if (failingWrites.count(static_cast<int>(writeSizes.size()))) {
      error = std::make_error_code(writeFailure);
      return false;
    }
    return native_->Write(file, data, size, error);
  }
  void Close(Handle file) override {
    ++closed;
    native_->Close(file);
  }
  std::vector<std::uint64_t> truncations;  // sizes asked for, one per call
  std::vector<std::thread::id> truncatedOn;  // the thread of each
  bool truncatesOnAnyThread = false;         // as the system's own set may
  bool TruncatesOnAnyThread() const override { return truncatesOnAnyThread; }
  bool Truncate(Handle file, std::uint64_t size) override {
    {
      const std::lock_guard lock(truncating_);
      truncations.push_back(size);
      truncatedOn.push_back(std::this_thread::get_id());
    }
    return native_->Truncate(file, size);
  }
  std::vector<std::string> removed;  // names of files removed
  bool Remove(const std::string& path) override {
    removed.push_back(std::filesystem::path(path).filename().string());
    return native_->Remove(path);
  }

  std::size_t copyLimit = SIZE_MAX;  // the most bytes one copy appends
  std::vector<std::size_t> copySizes;  // asked for, one per call
  bool holesRefused = false;
  std::vector<std::size_t> zeroSizes;  // asked for, one per call
  bool AppendZeros(Handle file, std::size_t size) override {
    zeroSizes.push_back(size);
    return !holesRefused && native_->AppendZeros(file, size);
  }
  std::size_t CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size,
                       const std::uint8_t* same) override {
    copySizes.push_back(size);
    return native_->CopyFrom(file, source, offset, std::min(size, copyLimit), same);
  }
  std::size_t ReadBack(Handle file, std::uint64_t offset, std::uint8_t* into, std::size_t size) override {
    return native_->ReadBack(file, offset, into, size);
  }
  bool Rename(const std::string& from, const std::string& to) override { return native_->Rename(from, to); }
  std::vector<std::string> foldersMade;  // one per call
  std::error_code CreateFolders(const std::string& relative) override {
    foldersMade.push_back(relative);
    return native_->CreateFolders(relative);
  }
  bool timesByNameOnly = false;  // as a set that cannot set an open file's times
  bool SetOpenTimes(Handle file, std::int64_t modified, std::int64_t accessed) override {
    return !timesByNameOnly && native_->SetOpenTimes(file, modified, accessed);
  }
  bool SetTimes(const std::string& name, std::int64_t modified, std::int64_t accessed) override {
    return native_->SetTimes(name, modified, accessed);
  }

 private:
  std::unique_ptr<recovery::OutputFiles> native_;
  std::mutex truncating_;
  std::string folder_;  // as opened, with its trailing separator
};

struct FormatRow {
  std::string title;
  std::string prefix;
  std::string extension;
  std::string script;
};

// Sector size of the simulated drive in most tests.
inline constexpr std::uint32_t kSector = 512;
inline const std::vector<std::uint8_t> kZipSignature = {0x50, 0x4B, 0x03, 0x04};
inline const std::vector<std::uint8_t> kPngSignature = {0x89, 0x50, 0x4E, 0x47};

// The running test's name as one folder name ("Case/3" of a table gives "Case_3").
inline std::string TestFolderName() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

class RecoveryScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("salvix-scan-" + std::to_string(::getpid()) + "-" +
             TestFolderName());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    kernel_.SetNT();
    previousKernel_ = platform::SetCurrentKernel(&kernel_);
    InitIORoutines();
    // An empty formats file: the tests put their formats in themselves.
    const std::string catalogue = (root_ / "formats.ini").string();
    std::FILE* file = std::fopen(catalogue.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    InitFileTypes(catalogue);
    AddFormat({"Zip", "file", "zip", "0=#$50,1=#$4B,2=#3,3=#4"});
    AddFormat({"Png", "image", "png", "0=#$89,1=#$50,2=#$4E,3=#$47"});
    RecoveryTargetFolder = OutFolder();
    RecoverySectorsToRead = 8;
    RecoveryRetryCount = 1;
    state_.SelectedDriveLetter = 'E';
    state_.SelectedDrive = 5;
  }

  void TearDown() override {
    if (DataStorage) DataStorage->Modified = false;
    FinalizeFileTypes();
    FinalizeIORoutines();
    platform::SetCurrentKernel(previousKernel_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A drive of `sectors` sectors of `sectorSize` bytes, each filled with a
  // pattern of its own number; the listed sectors begin with the ZIP signature.
  void MakeDrive(std::uint32_t sectors, const std::vector<std::uint32_t>& zipStarts,
                 std::uint32_t sectorSize = kSector) {
    sectorSize_ = sectorSize;
    drive_.assign(std::size_t{sectors} * sectorSize, 0);
    for (std::uint32_t s = 0; s < sectors; ++s) {
      for (std::uint32_t i = 0; i < sectorSize; ++i) {
        drive_[std::size_t{s} * sectorSize + i] = static_cast<std::uint8_t>(s * 7 + i % 251 + 1);
      }
    }
    for (std::uint32_t s : zipStarts) MarkStart(s, kZipSignature);
    kernel_.AddDrive('E', drive_, sectorSize);
  }

  void MarkStart(std::uint32_t sector, const std::vector<std::uint8_t>& signature) {
    std::copy(signature.begin(), signature.end(), drive_.begin() + std::size_t{sector} * sectorSize_);
    if (kernel_.GetLogicalDrives() & (1u << ('E' - 'A'))) kernel_.Drive('E').bytes = drive_;
  }

  void AddFormat(const FormatRow& row) {
    auto format = std::make_unique<TFormat>();
    format->Title = row.title;
    format->Category = "Tests";
    format->Order = DataStorage->Formats.Count();
    format->FilePrefix = row.prefix;
    format->FileExtension = row.extension;
    format->Search = true;
    format->ScanBytes = row.script;
    DataStorage->Formats.Add(std::move(format));
  }

  recovery::ScanOutcome RunScan() {
    kernel_.ClearCalls();
    recovery::RecoveryScan scan(ProgramRequest(state_, readAhead_), state_, observer_, files_);
    result_ = scan.Run();
    readErrors_ = result_.ReadErrors;
    return result_.Outcome;
  }

  std::string OutFolder() const { return (root_ / "out").string(); }

  std::vector<std::uint8_t> ReadFile(const std::string& name) const {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen((root_ / "out" / name).c_str(), "rb");
    if (!file) return bytes;
    std::uint8_t block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
      bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(file);
    return bytes;
  }

  std::vector<std::string> RecoveredNames() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(root_ / "out")) return names;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "out")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::uint8_t> DriveSectors(std::uint32_t first, std::uint32_t count) const {
    const auto begin = drive_.begin() + std::size_t{first} * sectorSize_;
    return std::vector<std::uint8_t>(begin, begin + std::size_t{count} * sectorSize_);
  }

  // Offsets that SetFilePointer was asked for: one per read of the scan.
  std::vector<std::uint64_t> ReadOffsets() const {
    std::vector<std::uint64_t> offsets;
    for (const auto& call : kernel_.CallsNamed("SetFilePointer")) offsets.push_back(call.offset);
    return offsets;
  }

  std::filesystem::path root_;
  platform::SimulatedKernel kernel_;
  platform::Kernel* previousKernel_ = nullptr;
  std::vector<std::uint8_t> drive_;
  std::uint32_t sectorSize_ = kSector;
  recovery::TScanState state_;
  RecordingObserver observer_{state_};
  FaultyOutputFiles files_;
  std::int32_t readErrors_ = 0;
  recovery::ScanResult result_;  // of the last RunScan
  bool readAhead_ = false;  // what RunScan asks for
};

// A scan with original names over deleted entries the test lists.
class OriginalNamesScanTest : public RecoveryScanTest {
 protected:
  void SetUp() override {
    RecoveryScanTest::SetUp();
    RecoveryOriginalNames = true;
  }
  void TearDown() override {
    RecoveryOriginalNames = false;
    RecoveryScanTest::TearDown();
  }

  // Lists `name` in `folders` with its data beginning at `sector`.
  platform::DeletedEntry& List(std::vector<std::string> folders, std::string name, std::uint64_t sector) {
    platform::DeletedEntry entry;
    entry.folders = std::move(folders);
    entry.name = std::move(name);
    entry.firstByte = sector * kSector;
    return listing_.entries.emplace_back(std::move(entry));
  }

  recovery::ScanOutcome Scan() {
    recovery::RecoveryScan scan(ProgramRequest(state_), state_, observer_, files_);
    scan.SetDeletedEntriesForTesting(listing_);
    result_ = scan.Run();
    return result_.Outcome;
  }

  platform::DeletedEntryListing listing_{{"FAT32"}, {}, false};
};

// Sector numbers 0, 1, ... n-1.
inline std::vector<std::uint32_t> Iota(std::uint32_t n) {
  std::vector<std::uint32_t> v(n);
  for (std::uint32_t i = 0; i < n; ++i) v[i] = i;
  return v;
}


}  // namespace scantest
