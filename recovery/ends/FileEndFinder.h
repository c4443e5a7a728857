#pragma once
// A file end finder follows one recovered file as its bytes are written and
// tells where the file really ends: a small streaming parser of one family of
// formats, with a bounded state (never the whole file in memory).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace recovery {

enum class EndKind {
  Inside,   // every byte so far lies inside the file, which goes on: sure
  Ended,    // the file ended at byte End
  Broken,   // the data from byte End on no longer fits the format
  Unknown,  // cannot tell (yet); the bytes are kept
};

struct EndAnswer {
  EndKind Kind = EndKind::Unknown;
  std::uint64_t End = 0;      // for Ended and Broken: the file's size
  // How far the structure was checked: the start of the last record (marker,
  // chunk, header) the finder found valid. Bytes past it were vouched for only
  // by a length the file gave, not yet by a record that follows them.
  std::uint64_t Checked = 0;

  friend bool operator==(const EndAnswer&, const EndAnswer&) = default;
};

inline constexpr EndAnswer InsideAt(std::uint64_t checked) { return {EndKind::Inside, 0, checked}; }
inline constexpr EndAnswer UnknownAt(std::uint64_t checked) { return {EndKind::Unknown, 0, checked}; }
inline constexpr EndAnswer EndedAt(std::uint64_t end) { return {EndKind::Ended, end, end}; }
inline constexpr EndAnswer BrokenAt(std::uint64_t end, std::uint64_t checked) {
  return {EndKind::Broken, end, checked};
}

class FileEndFinder {
 public:
  virtual ~FileEndFinder() = default;
  // The file's next bytes, from byte 0 on, in pieces of any size. After an
  // Ended or Broken answer nothing more is fed.
  virtual EndAnswer Feed(std::span<const std::uint8_t> bytes) = 0;
  // The scan closes the file for another reason once `size` of the bytes fed
  // belong to it: a size to cut it back to, for formats whose end is known
  // only then (the last end marker). Never more than `size`.
  virtual std::optional<std::uint64_t> EndAtClose(std::uint64_t size) {
    (void)size;
    return std::nullopt;
  }
  // The file closes with `size` of the bytes fed: whether EndAtClose(size)
  // would answer at once. False while the finder's decoder still works on
  // bytes it was given, on a thread of its own; that thread is handed what
  // the finder still holds, and works out the end as soon as it can. Where
  // it does and `cut` is given, it calls `cut` there with the end when the
  // end lies within `size`, before EndAtClose answers it.
  using Cut = std::function<void(std::uint64_t end)>;
  [[nodiscard]] virtual bool EndReady(std::uint64_t size, const Cut& cut = {}) {
    (void)size;
    (void)cut;
    return true;
  }
  // Before the first bytes: the drive ends `bytes` after the file's start, so
  // no length may reach further. Finders whose lengths are small ignore it.
  virtual void SetRoom(std::uint64_t bytes) { (void)bytes; }
  // How many of the bytes after those fed so far the finder need not see:
  // fed in any pieces, each would be answered as the last Feed was (Inside
  // or Unknown) and change nothing but the count of bytes fed, as the body of
  // a record whose length is known. The caller may Skip them instead of
  // feeding them. 0 for finders that look at every byte.
  [[nodiscard]] virtual std::uint64_t Unneeded() const { return 0; }
  // Counts the next `bytes` as fed without seeing them; at most Unneeded().
  virtual void Skip(std::uint64_t bytes) { (void)bytes; }
  // How many of the bytes after those fed so far the finder only gathers:
  // fed in any pieces, each would be answered Unknown as the last Feed was,
  // whatever the bytes (a decoder filling its next batch). The caller may
  // Gather them instead of feeding them.
  [[nodiscard]] virtual std::uint64_t Gathers() const { return 0; }
  // Takes the next bytes as Feed does, with no answer; at most Gathers().
  virtual void Gather(std::span<const std::uint8_t> bytes) { (void)Feed(bytes); }
  // Reads `size` bytes of the drive from byte `offset` into `into`, on any
  // thread; false when the drive did not give them.
  using DriveRead = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* into)>;
  // Before the first bytes: the file lies on the drive from byte `at`, every
  // byte fed being the drive's next one, and `read` reads it there. A finder
  // that decodes on a thread of its own may read its bytes there instead of
  // taking copies of those fed; where the drive does not give them again, it
  // answers as for bytes it cannot follow (no end).
  virtual void ReadsFromDrive(DriveRead read, std::uint64_t at) {
    (void)read;
    (void)at;
  }
};

// A new finder for the catalogue's end rule `rule` (FileEnd=<rule>, compared
// without regard to case); null when no finder has that name.
[[nodiscard]] std::unique_ptr<FileEndFinder> CreateFileEndFinder(const std::string& rule);
// Whether `rule` names a finder.
[[nodiscard]] bool IsKnownEndRule(const std::string& rule);
// Every rule name, in alphabetical order.
[[nodiscard]] std::vector<std::string> EndRuleNames();

}  // namespace recovery
