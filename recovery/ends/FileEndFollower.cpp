/*
 * Follows the file being written with an end finder and turns each answer into how much of a
 * sector that file keeps and whether it ends there. When a new file start turns up inside the open
 * file and the finder cannot vouch for it yet, a second provisional track is fed the same sectors
 * beside the open one. A later answer settles the two: either the start lay inside the open file
 * and the provisional track is dropped, or it takes the open track's place. Closing then yields
 * the size to cut back to, at once or through a LaterEnd when the finder is still working.
 */
#include "recovery/ends/FileEndFollower.h"

#include <algorithm>

namespace recovery {

void FileEndFollower::Reset(bool enabled, std::uint64_t driveBytes, FileEndFinder::DriveRead read) {
  enabled_ = enabled;
  driveBytes_ = driveBytes;
  read_ = std::move(read);
  open_ = {};
  provisional_ = {};
  provisionalAt_.reset();
}

// A track without a finder means the file is not followed: following is off, the rule is empty, or
// no finder has that name. Room and drive reader are handed over here because finders take them
// only before their first bytes.
FileEndFollower::Track FileEndFollower::Start(const std::string& rule, std::uint64_t at) const {
  Track track;
  if (enabled_ && !rule.empty()) track.Finder = CreateFileEndFinder(rule);
  if (track.Finder) track.Finder->SetRoom(at < driveBytes_ ? driveBytes_ - at : 0);
  if (track.Finder && read_) track.Finder->ReadsFromDrive(read_, at);
  return track;
}

// Bytes passed over must be counted in the finder before it is fed or asked for an end, or its
// offsets would fall behind the file's. Both allowances were measured from the old position, so
// they are void afterwards.
void FileEndFollower::Track::CatchUp() {
  if (Unfed > 0) Finder->Skip(Unfed);
  Unfed = 0;
  Unneeded = 0;
  Gathers = 0;
}

void FileEndFollower::Track::LookAhead() {
  Unneeded = Finder ? Finder->Unneeded() : 0;
  Gathers = Finder && Unneeded == 0 ? Finder->Gathers() : 0;
}

FileEndFollower::Share FileEndFollower::Begin(const std::string& rule, std::span<const std::uint8_t> firstSector,
                                              std::uint64_t at) {
  open_ = Start(rule, at);
  provisional_ = {};
  provisionalAt_.reset();
  if (!open_.Finder) return {firstSector.size()};
  const Share share = Take(open_, open_.Finder->Feed(firstSector), firstSector.size(), false);
  open_.LookAhead();
  return share;
}

FileEndFollower::Share FileEndFollower::TakeOpen(const EndAnswer& answer, std::size_t size, bool startDetected) {
  // Read before Take, which moves Taken past this sector; the provisional start lies at the
  // sector's first byte.
  const std::uint64_t before = open_.Taken;
  const Share share = Take(open_, answer, size, startDetected);
  if (share.StartProvisional) provisionalAt_ = before;
  return share;
}

FileEndFollower::Share FileEndFollower::BeginProvisional(const std::string& rule,
                                                         std::span<const std::uint8_t> firstSector,
                                                         std::uint64_t at) {
  provisional_ = Start(rule, at);
  if (!provisional_.Finder) return {firstSector.size()};
  return Take(provisional_, provisional_.Finder->Feed(firstSector), firstSector.size(), false);
}

void FileEndFollower::SettleApart() {
  // The open file is cut where the provisional start was found, not at its present Taken: with a
  // start at 4096 and 6144 bytes taken since, the cut is 4096. It has to be worked out before the
  // move replaces open_.
  apartCut_ = provisionalAt_.value_or(open_.Taken);
  open_ = std::move(provisional_);
  provisional_ = {};
  provisionalAt_.reset();
}

FileEndFollower::Share FileEndFollower::FeedFinders(std::span<const std::uint8_t> sector, bool startDetected) {
  open_.CatchUp();
  EndAnswer answer = open_.Finder->Feed(sector);
  if (!provisionalAt_) {
    const Share share = TakeOpen(answer, sector.size(), startDetected);
    // A provisional start just begun wants every answer until it is settled.
    if (!provisionalAt_) open_.LookAhead();
    return share;
  }

  // Both files take the sector; the provisional one is followed only while
  // its finder has not ended it.
  const bool provisionalFollowed = provisional_.Finder != nullptr;
  // Fed before anything is settled, since this answer is the one needed if the provisional file
  // becomes the open one below.
  const EndAnswer provisionalAnswer = provisionalFollowed ? provisional_.Finder->Feed(sector) : EndAnswer{};
  Share share{sector.size()};
  if (answer.Checked >= *provisionalAt_) {
    // A record found valid at or after the start: the structure held there.
    provisionalAt_.reset();
    provisional_ = {};
    share = TakeOpen(answer, sector.size(), startDetected);
    share.Provisional = Settled::Inside;
    return share;
  }
  if (answer.Kind != EndKind::Inside || startDetected) {
    // Broken, ended by its length alone, no longer followed, or another start
    // not vouched for: the provisional start was a file of its own.
    SettleApart();
    // open_ is now the former provisional track, so it gets that track's answer. Without a finder
    // it keeps the whole sector.
    if (open_.Finder) share = TakeOpen(provisionalAnswer, sector.size(), startDetected);
    share.Provisional = Settled::Apart;
    return share;
  }
  share = Take(open_, answer, sector.size(), false);
  if (provisionalFollowed) {
    const Share own = Take(provisional_, provisionalAnswer, sector.size(), false);
    share.ProvisionalKept = own.Kept;
    share.ProvisionalEnds = own.Ends;
  } else {
    share.ProvisionalKept = sector.size();
  }
  return share;
}

FileEndFollower::Share FileEndFollower::Take(Track& track, const EndAnswer& answer, std::size_t size,
                                             bool startDetected) {
  const std::uint64_t before = track.Taken;
  Share share{size};
  switch (answer.Kind) {
    case EndKind::Inside:
      if (startDetected) {
        share.StartInside = answer.Checked >= before;
        share.StartProvisional = !share.StartInside;
      }
      break;
    case EndKind::Unknown:
      break;
    case EndKind::Ended:
    case EndKind::Broken: {
      if (answer.End == 0) {
        // Not even the first record fits: the file is kept as if not followed.
        track.Finder.reset();
        break;
      }
      track.EndedAs = answer.Kind;
      // A detected start outweighs a broken structure: the sector is then not taken by this file.
      if (answer.Kind == EndKind::Broken) return Cut(track, answer.End, size, !startDetected, false);
      // A finished structure checked past the sector's first byte holds the
      // start that was detected there.
      const bool inside = startDetected && answer.End > before && answer.Checked >= before;
      return Cut(track, answer.End, size, !startDetected || inside, inside);
    }
  }
  // With a detected start that is neither inside nor provisional, the sector is not counted as
  // this file's.
  if (!startDetected || share.StartInside || share.StartProvisional) track.Taken = before + share.Kept;
  return share;
}

// Taken 1024 and a 512-byte sector: end 1300 keeps 276 bytes, end 2000 keeps all 512, and end 1000
// keeps none and sets CutTo to 1000. The finder is dropped in every case, so CutTo alone carries
// the end on to the close.
FileEndFollower::Share FileEndFollower::Cut(Track& track, std::uint64_t end, std::size_t size, bool takesSector,
                                            bool startInside) {
  const std::uint64_t before = track.Taken;
  Share share{0, false, startInside};
  if (takesSector) {
    share.Ends = true;
    if (end >= before) {
      share.Kept = static_cast<std::size_t>(std::min<std::uint64_t>(end - before, size));
    } else {
      track.CutTo = end;  // the end lies in bytes written already
    }
    track.Taken = before + share.Kept;
  } else if (end < before) {
    track.CutTo = end;  // closed at the next start, then cut back to the end
  }
  track.Finder.reset();
  return share;
}

std::optional<std::uint64_t> FileEndFollower::Track::CutAtClose() {
  std::optional<std::uint64_t> cut = CutTo;
  if (!cut && Finder) {
    CatchUp();
    cut = Finder->EndAtClose(Taken);
    // An end at or past Taken leaves nothing to cut off.
    if (cut && *cut >= Taken) cut.reset();
  }
  return cut;
}

std::optional<std::uint64_t> FileEndFollower::CutAtClose() {
  const std::optional<std::uint64_t> cut = open_.CutAtClose();
  open_ = {};
  return cut;
}

// Nothing returned means the end can be had at once from CutAtClose, and open_ is still in place
// for it. Otherwise the whole track moves into the LaterEnd and open_ is left empty for the next
// file.
std::optional<FileEndFollower::LaterEnd> FileEndFollower::CloseLater(const FileEndFinder::Cut& cut) {
  if (open_.CutTo || !open_.Finder) return std::nullopt;
  open_.CatchUp();
  if (open_.Finder->EndReady(open_.Taken, cut)) return std::nullopt;
  LaterEnd later(std::move(open_), static_cast<bool>(cut));
  open_ = {};
  return later;
}

std::optional<std::uint64_t> FileEndFollower::ProvisionalCut() { return provisional_.CutTo; }

}  // namespace recovery
