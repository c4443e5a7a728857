#pragma once
// The scan's side of file ends: follows the open recovered file with its
// format's end finder and turns the finder's answers into what the scan does
// with each sector. Inert when the option is off or the format has no rule.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "recovery/FileEndFinder.h"

namespace recovery {

class FileEndFollower {
 public:
  // What one sector is to the open file.
  struct Share {
    std::size_t Kept = 0;     // its first bytes that belong to the file
    bool Ends = false;        // the file ends within them: close it after them
    bool StartInside = false; // a start detected in it lies inside the file
  };

  // At the start of every scan.
  void Reset(bool enabled);
  [[nodiscard]] bool Following() const { return finder_ != nullptr; }

  // A file of a format with end rule `rule` was opened at `firstSector`:
  // follows it when the option is on and the rule names a finder. Answers the
  // first sector's share (all of it when the file is not followed).
  Share Begin(const std::string& rule, std::span<const std::uint8_t> firstSector);
  // The followed file's next sector, in which the matcher did or did not
  // detect a start. Only a sure answer keeps a start inside the file.
  Share Feed(std::span<const std::uint8_t> sector, bool startDetected);
  // The file is being closed: the size to cut it back to, if any. Stops
  // following.
  [[nodiscard]] std::optional<std::uint64_t> CutAtClose();

 private:
  Share Cut(std::uint64_t end, std::size_t size, bool takesSector, bool startInside);

  bool enabled_ = false;
  std::unique_ptr<FileEndFinder> finder_;  // null: the open file is not followed
  std::uint64_t taken_ = 0;                // bytes of the followed file so far
  std::optional<std::uint64_t> startKeptAt_;  // the last start kept inside the file
  std::optional<std::uint64_t> cutTo_;
};

}  // namespace recovery
