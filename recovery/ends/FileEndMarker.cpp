// Text formats that end with a marker line but may hold it more than once
// (PDF and PostScript "%%EOF" after each revision, "END:VCARD" after each
// card): the end is known only when the file closes: the last marker and
// its line end. While the file runs nothing is vouched for.

#include <algorithm>
#include <cstring>
#include <string>

#include "recovery/ends/FileEndFinders.h"

namespace recovery::ends {
namespace {

class MarkerEnd final : public FileEndFinder {
 public:
  // `further`: the first bytes of what may follow the marker within the same
  // file (a PDF's next revision, the next card).
  MarkerEnd(std::string marker, std::string further) : marker_(std::move(marker)), further_(std::move(further)) {}

  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    lastBeforeFeed_ = last_;
    const std::uint8_t* data = bytes.data();
    for (std::size_t i = 0; i < bytes.size();) {
      if (phase_ == Phase::Search && matched_ == 0) {
        // Most bytes are not the marker's first: jump to the next that is.
        const void* next = std::memchr(data + i, marker_[0], bytes.size() - i);
        const std::size_t to = next ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data)
                                    : bytes.size();
        position_ += to - i;
        i = to;
        if (i == bytes.size()) break;
      }
      Look(data[i++]);
    }
    return UnknownAt(0);
  }

  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    // The scan closes the file before the last piece when a new file starts
    // in it: only markers within the file's own bytes count.
    const Found& found = last_.end <= size ? last_ : lastBeforeFeed_;
    if (found.end == 0 || found.end > size || found.continues) return std::nullopt;
    return found.end;
  }

 private:
  struct Found {
    std::uint64_t end = 0;   // after the marker and its line end
    bool continues = false;  // what follows looks like a further revision
  };

  void Look(std::uint8_t byte) {
    const std::uint64_t at = position_++;
    switch (phase_) {
      case Phase::LineEnd:
        if (byte == '\r' && !sawCr_) {
          sawCr_ = true;
          last_.end = at + 1;
          return;
        }
        if (byte == '\n') {
          last_.end = at + 1;
          phase_ = Phase::After;
          return;
        }
        phase_ = Phase::After;
        [[fallthrough]];
      case Phase::After:
        // After blanks, the start of more of the same file, or whatever
        // followed the file.
        if (byte == ' ' || byte == '\r' || byte == '\n' || byte == '\t') break;
        last_.continues = further_.find(static_cast<char>(byte)) != std::string::npos;
        phase_ = Phase::Search;
        break;
      case Phase::Search:
        break;
    }
    // Matching the marker byte by byte across pieces; the markers have no
    // repeated prefix, so a mismatch restarts at this byte.
    if (byte == static_cast<std::uint8_t>(marker_[matched_])) {
      if (++matched_ == marker_.size()) {
        matched_ = 0;
        last_ = {at + 1, false};
        sawCr_ = false;
        phase_ = Phase::LineEnd;
      }
    } else {
      matched_ = byte == static_cast<std::uint8_t>(marker_[0]) ? 1 : 0;
    }
  }

  enum class Phase { Search, LineEnd, After };
  std::string marker_;
  std::string further_;
  std::size_t matched_ = 0;
  std::uint64_t position_ = 0;
  Phase phase_ = Phase::Search;
  bool sawCr_ = false;
  Found last_;
  Found lastBeforeFeed_;
};

}  // namespace

// An incremental update starts with an object ("12 0 obj"), "xref" or a comment.
std::unique_ptr<FileEndFinder> MakePdf() { return std::make_unique<MarkerEnd>("%%EOF", "0123456789x%"); }
std::unique_ptr<FileEndFinder> MakeVcard() { return std::make_unique<MarkerEnd>("END:VCARD", "B"); }
std::unique_ptr<FileEndFinder> MakeIcalendar() { return std::make_unique<MarkerEnd>("END:VCALENDAR", "B"); }

}  // namespace recovery::ends
