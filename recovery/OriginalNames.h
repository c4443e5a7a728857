#pragma once
// Names for recovered files from the deleted files a drive's file system
// still lists: a file whose first sector is where a deleted file's data
// began takes that file's name, inside its folder path, made safe as a name
// in the target folder.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DeletedEntries.h"

namespace recovery {

struct OriginalName {
  // Relative to the target folder, every part safe: "DCIM/100CANON/IMG_0001.JPG".
  std::string path;
  // The folders of `path` and its last part.
  std::vector<std::string> folders;
  std::string name;
  // The path as the file system spelled it, when making it safe changed it.
  std::optional<std::string> listedAs;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970, 0 when not kept
  std::int64_t accessed = 0;
  std::int64_t written = 0;  // see platform::DeletedEntry::written
  // Where its `size` bytes lie in the scanned source, in file order, when
  // the file system maps them all (see platform::DeletedEntry::runs).
  std::vector<platform::ByteRun> runs;
};

class OriginalNames {
 public:
  // The entries of `listing` by the sector of the scanned source where their
  // data began. `sourceByte` turns a drive byte into the source's (nullopt:
  // the source does not read that byte); an entry that does not begin on a
  // sector is left out, and of two that begin on the same one the one
  // written last keeps it (the first listed, when neither was later).
  template <typename SourceByte>
  static OriginalNames FromListing(const platform::DeletedEntryListing& listing, std::uint32_t bytesPerSector,
                                   SourceByte sourceByte) {
    OriginalNames names;
    names.fileSystems_ = listing.fileSystems;
    names.outside_ = listing.pastTheDrive;
    for (const platform::DeletedEntry& entry : listing.entries) {
      const std::optional<std::uint64_t> byte = sourceByte(entry.firstByte);
      if (!byte || *byte % bytesPerSector != 0) {
        ++names.outside_;
        continue;
      }
      names.Add(*byte / bytesPerSector, entry, SourceRuns(entry.runs, sourceByte));
    }
    return names;
  }

  // The name for a file that begins at `sector` of the source, if any.
  [[nodiscard]] const OriginalName* At(std::uint64_t sector) const;
  [[nodiscard]] std::size_t Count() const { return bySector_.size(); }
  // The entries whose data the file system maps whole, by first sector.
  [[nodiscard]] std::vector<std::pair<std::uint64_t, const OriginalName*>> Mapped() const;
  [[nodiscard]] const std::vector<std::string>& FileSystems() const { return fileSystems_; }
  // Entries left out: beginning where another listed one begins, or
  // outside what is scanned (past the drive's end, off a sector, not in the
  // free-space view).
  [[nodiscard]] std::size_t SharingAStart() const { return sharing_; }
  [[nodiscard]] std::size_t Outside() const { return outside_; }

 private:
  // The drive runs as runs of the source; none when a run is not read whole
  // and in one piece there.
  template <typename SourceByte>
  static std::vector<platform::ByteRun> SourceRuns(const std::vector<platform::ByteRun>& driveRuns,
                                                   const SourceByte& sourceByte) {
    std::vector<platform::ByteRun> runs;
    for (const platform::ByteRun& run : driveRuns) {
      const std::optional<std::uint64_t> first = sourceByte(run.offset);
      const std::optional<std::uint64_t> last = sourceByte(run.End() - 1);
      if (run.length == 0 || !first || !last || *last - *first != run.length - 1) return {};
      runs.push_back({*first, run.length});
    }
    return runs;
  }
  void Add(std::uint64_t sector, const platform::DeletedEntry& entry, std::vector<platform::ByteRun> runs);

  std::vector<std::string> fileSystems_;
  std::unordered_map<std::uint64_t, OriginalName> bySector_;
  std::size_t sharing_ = 0;
  std::size_t outside_ = 0;
};

// Where a drive byte lies in a view made of drive byte runs (in the view's
// order, not overlapping): found by halving, not by going through the runs.
class ViewPositions {
 public:
  explicit ViewPositions(const std::vector<platform::ByteRun>& runs);
  // Nullopt where no run holds the byte.
  [[nodiscard]] std::optional<std::uint64_t> operator()(std::uint64_t driveByte) const;

 private:
  struct Placed {
    platform::ByteRun run;
    std::uint64_t viewStart;
  };
  std::vector<Placed> byOffset_;
};

// The deleted files of the drive behind `letter`, by the sector of the
// scanned source: the drive itself, or the view made of `sourceRuns` (drive
// byte runs in order). Nullopt when no file system could be read. The
// listing asks `keepGoing` before each of its reads (on FAT and exFAT it
// reads the free space) and ends early when it says no.
[[nodiscard]] std::optional<OriginalNames> CollectOriginalNames(char letter, std::uint32_t bytesPerSector,
                                                                const std::vector<platform::ByteRun>& sourceRuns,
                                                                const platform::KeepGoing& keepGoing = {});

// The line the log shows before the scan when the option is on.
[[nodiscard]] std::string OriginalNamesLogLine(const std::optional<OriginalNames>& names);

// The line for the entries left out, empty when none was.
[[nodiscard]] std::string LeftOutLogLine(const OriginalNames& names);

// The line for a name that had to be changed to be written.
[[nodiscard]] std::string RenamedLogLine(const OriginalName& name);

// One part of a listed path made safe as one name in the target folder:
// separators, control characters and bytes that are not UTF-8 become "_",
// "." and ".." and an empty part become "_", and a part longer than a name
// may be is shortened, keeping its extension. `changed` is set when it did.
[[nodiscard]] std::string SafeListedName(const std::string& part, bool& changed);

// `name` with every part kept to what every target file system holds: bytes
// beyond ASCII and the characters some file systems refuse (: * ? " < > |)
// become "_", as does a part's trailing dot or space. For a target that
// refused the name as it was.
[[nodiscard]] OriginalName PortableName(const OriginalName& name);

// Longest path, in bytes, a recovered file takes under the target folder:
// deeper folders are left out, the name kept.
inline constexpr std::size_t kLongestOriginalPath = 1024;
// Longest name, in bytes, of one part (what common Linux file systems hold).
inline constexpr std::size_t kLongestNamePart = 255;

}  // namespace recovery
