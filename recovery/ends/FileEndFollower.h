#pragma once
// The scan's side of file ends: follows the open recovered file with its
// format's end finder and turns the finder's answers into what the scan does
// with each sector. Inert when the option is off or the format has no rule.
//
// A start detected inside the followed file stays inside it only when the
// file's structure was checked through that start (a record found valid at
// or after it); a length alone never vouches. A start that only a length
// covers is provisional: the scan writes it as a file of its own as well,
// followed by its own finder, and a later sector settles it: inside (its
// file goes) or apart (the open file is cut back to the start, exactly as
// without the option, and the provisional file goes on as the open one).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "recovery/ends/FileEndFinder.h"

namespace recovery {

class FileEndFollower {
 public:
  // How the provisional start was settled in a sector.
  enum class Settled {
    No,      // nothing settled in it
    Inside,  // the start lies inside the open file: its own file goes
    Apart,   // the open file ends at the start, whose file is the open one now
  };

  // What one sector is to the open file (and to a provisional one).
  struct Share {
    std::size_t Kept = 0;      // its first bytes that belong to the file
    bool Ends = false;         // the file ends within them: close it after them
    bool StartInside = false;  // a start detected in it lies inside the file
    // A start detected in it lies in the file as far as a length says: it
    // begins a provisional file while the open file takes the sector too.
    bool StartProvisional = false;
    // Settled before anything else in the sector; after Apart the rest of
    // the share is the new open file's.
    Settled Provisional = Settled::No;
    // While unsettled: the provisional file's part of the sector.
    std::size_t ProvisionalKept = 0;
    bool ProvisionalEnds = false;
  };

  // At the start of every scan. `driveBytes`: the size of what is scanned, so
  // that no length may run past it. `read`, where given, reads what is
  // scanned on any thread (see FileEndFinder::ReadsFromDrive).
  void Reset(bool enabled, std::uint64_t driveBytes = UINT64_MAX, FileEndFinder::DriveRead read = {});
  [[nodiscard]] bool Following() const { return open_.Finder != nullptr; }
  [[nodiscard]] bool ProvisionalPending() const { return provisionalAt_.has_value(); }

  // A file of a format with end rule `rule` was opened at byte `at` of the
  // drive, its first sector `firstSector`: follows it when the option is on
  // and the rule names a finder. Answers the first sector's share (all of it
  // when the file is not followed).
  Share Begin(const std::string& rule, std::span<const std::uint8_t> firstSector, std::uint64_t at);
  // The provisional file of a StartProvisional share was opened with that
  // sector: follows it too. Answers its share of the sector (Kept, Ends).
  Share BeginProvisional(const std::string& rule, std::span<const std::uint8_t> firstSector, std::uint64_t at);
  // The open file's next sector, in which the matcher did or did not detect
  // a start. Runs for every sector of a followed file: where the finder said
  // it needs none of the sector's bytes and nothing is to be settled, the
  // file takes the sector whole, as the finder would answer, without asking
  // it; the bytes are counted as fed before it is asked again. Where it only
  // gathers the bytes (a decoder's batch), they are handed over unasked.
  Share Feed(std::span<const std::uint8_t> sector, bool startDetected) {
    if (!startDetected) {
      if (open_.Unneeded >= sector.size()) {
        open_.Unneeded -= sector.size();
        open_.Unfed += sector.size();
        open_.Taken += sector.size();
        return {sector.size()};
      }
      if (open_.Gathers >= sector.size()) {
        open_.Gathers -= sector.size();
        open_.Finder->Gather(sector);
        open_.Taken += sector.size();
        return {sector.size()};
      }
    }
    return FeedFinders(sector, startDetected);
  }
  // The provisional start is a file of its own after all (the scan ends, or
  // its file could not be made): settles it apart.
  void SettleApart();
  // After an Apart settlement: the size to cut the old open file back to.
  [[nodiscard]] std::uint64_t ApartCut() const { return apartCut_; }
  // The open file is being closed: the size to cut it back to, if any. Stops
  // following.
  [[nodiscard]] std::optional<std::uint64_t> CutAtClose();
  // A closed file whose finder was still working out its end on another
  // thread when it closed (a decoder): the scan goes on meanwhile.
  class LaterEnd;
  // The open file is being closed: when its finder's end would have to be
  // waited for, hands the finder over so that the scan need not wait, and
  // stops following. Empty otherwise: CutAtClose answers at once.
  // `cut`, where given, cuts the file back to its end on the thread that
  // works the end out (see FileEndFinder::EndReady).
  [[nodiscard]] std::optional<LaterEnd> CloseLater(const FileEndFinder::Cut& cut = {});
  // The provisional file ended (ProvisionalEnds): the size to cut it back to.
  [[nodiscard]] std::optional<std::uint64_t> ProvisionalCut();
  // How the finder of the open (provisional) file ended it: Ended, Broken,
  // or Unknown while it has not.
  [[nodiscard]] EndKind OpenEnd() const { return open_.EndedAs; }
  [[nodiscard]] EndKind ProvisionalEnd() const { return provisional_.EndedAs; }

 private:
  // One file and its finder.
  struct Track {
    std::unique_ptr<FileEndFinder> Finder;  // null: not followed
    std::uint64_t Taken = 0;                // bytes of the file so far
    std::optional<std::uint64_t> CutTo;
    EndKind EndedAs = EndKind::Unknown;
    // Bytes ahead that the finder need not see (never while a provisional
    // start is pending), and bytes taken without it since it was last fed.
    std::uint64_t Unneeded = 0;
    std::uint64_t Unfed = 0;
    // Bytes ahead that the finder only gathers (when it needs every byte).
    std::uint64_t Gathers = 0;
    // Tells the finder of the bytes taken without it, before it is asked again.
    void CatchUp();
    // After an answer: the bytes ahead the finder need not see, or only gathers.
    void LookAhead();
    // At the file's close: the size to cut it back to, if any.
    std::optional<std::uint64_t> CutAtClose();
  };
  Track Start(const std::string& rule, std::uint64_t at) const;
  Share FeedFinders(std::span<const std::uint8_t> sector, bool startDetected);
  // The share of a sector that `track`'s finder answered `answer` for.
  Share TakeOpen(const EndAnswer& answer, std::size_t size, bool startDetected);
  static Share Take(Track& track, const EndAnswer& answer, std::size_t size, bool startDetected);
  static Share Cut(Track& track, std::uint64_t end, std::size_t size, bool takesSector, bool startInside);

  bool enabled_ = false;
  std::uint64_t driveBytes_ = UINT64_MAX;
  FileEndFinder::DriveRead read_;
  Track open_;
  Track provisional_;
  std::optional<std::uint64_t> provisionalAt_;  // where the provisional start lies in the open file
  std::uint64_t apartCut_ = 0;
};

class FileEndFollower::LaterEnd {
 public:
  // Whether Cut would answer without waiting.
  [[nodiscard]] bool Ready() { return track_.Finder->EndReady(track_.Taken); }
  // The size to cut the file back to, if any, as CutAtClose gives it;
  // waits for the finder when not Ready.
  [[nodiscard]] std::optional<std::uint64_t> Cut() { return track_.CutAtClose(); }
  // Whether the cut was made where the end was worked out.
  [[nodiscard]] bool CutThere() const { return cutThere_; }
  // How the finder ended the file before it closed (see OpenEnd).
  [[nodiscard]] EndKind EndedAs() const { return track_.EndedAs; }

 private:
  friend class FileEndFollower;
  LaterEnd(Track track, bool cutThere) : track_(std::move(track)), cutThere_(cutThere) {}
  Track track_;
  bool cutThere_;
};

}  // namespace recovery
