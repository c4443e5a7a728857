// TIFF and the raw photo formats built on it (CR2, ORF, RW2, DNG, NEF): the
// furthest extent of the image file directories, the values they hold
// outside themselves, and the strips, tiles and thumbnails they point to.
// Directories may point backwards: the first MiB of the file is kept, and a
// directory or array behind it that was not kept makes the finder give up.

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::size_t kKept = 1 << 20;          // bytes kept from the file's start
constexpr std::uint64_t kMaxArray = 1 << 20;    // bytes of one offset or count array
constexpr std::size_t kMaxDirectories = 4096;   // also ends offset loops

class TiffEnd final : public FileEndFinder {
 public:
  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (done_) return last_;
    const std::uint64_t base = fed_;
    fed_ += bytes.size();
    if (kept_.size() < kKept) {
      const std::size_t take = std::min(kKept - kept_.size(), bytes.size());
      kept_.insert(kept_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    }
    base_ = base;
    if (!started_) {
      if (kept_.size() < 16) return UnknownAt(0);
      started_ = true;
      if (!Header()) return Finish(UnknownAt(0));
    }
    // Fill every item the new bytes reach, in offset order; parsing one may
    // add items further on (or behind, read from the kept bytes).
    for (bool parsed = true; parsed && !done_;) {
      parsed = false;
      for (auto it = items_.begin(); it != items_.end() && it->first < fed_;) {
        Item& item = it->second;
        const std::uint64_t from = it->first + item.bytes.size();
        if (from >= fed_) {
          ++it;
          continue;
        }
        if (from < base) return Finish(UnknownAt(checked_));  // passed and not kept
        const std::size_t at = static_cast<std::size_t>(from - base);
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(item.size - item.bytes.size(), bytes.size() - at));
        item.bytes.insert(item.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
        if (item.bytes.size() < item.size) {
          ++it;
          continue;
        }
        const std::uint64_t offset = it->first;
        const Item complete = std::move(item);
        items_.erase(it);
        if (!Parse(offset, complete)) return Finish(UnknownAt(checked_));
        parsed = true;  // parsing may have added items anywhere: look again from the first
        break;
      }
    }
    if (done_) return last_;
    if (items_.empty()) {
      if (fed_ >= extent_) return Finish(EndedAt(extent_));
    }
    // Directories point anywhere: the bytes between them are not checked, so
    // a start there is not vouched for.
    return UnknownAt(checked_);
  }

 private:
  enum class Kind { Directory, Offsets, Counts, Directories };
  struct Item {
    Kind kind = Kind::Directory;
    std::uint64_t size = 0;
    std::size_t pair = 0;  // Offsets, Counts: the pair they belong to
    std::vector<std::uint8_t> bytes;
  };
  // Strip or tile offsets with their byte counts, as each array arrives.
  struct Pair {
    std::vector<std::uint64_t> offsets, counts;
    bool haveOffsets = false, haveCounts = false;
  };

  EndAnswer Finish(EndAnswer answer) {
    done_ = true;
    last_ = answer;
    items_.clear();
    kept_ = {};
    pairs_ = {};
    return answer;
  }

  std::uint16_t U16(const std::uint8_t* p) const { return little_ ? Le16(p) : Be16(p); }
  std::uint32_t U32(const std::uint8_t* p) const { return little_ ? Le32(p) : Be32(p); }
  std::uint64_t U64(const std::uint8_t* p) const { return little_ ? Le64(p) : Be64(p); }

  bool Header() {
    const std::uint8_t* h = kept_.data();
    little_ = h[0] == 'I';
    if (!little_ && h[0] != 'M') return false;
    // Version 42 (or the raw formats' own: ORF "RO"/"RS", RW2 "U\0"); 43 is BigTIFF.
    big_ = U16(h + 2) == 43;
    if (big_) return Want(Kind::Directory, U64(h + 8), 8);
    return Want(Kind::Directory, U32(h + 4), 2);
  }

  // Asks for `size` bytes at `offset`; the directory's count first.
  bool Want(Kind kind, std::uint64_t offset, std::uint64_t size, std::size_t pair = 0) {
    if (offset == 0) return true;
    if (size > kMaxArray) return false;
    if (kind == Kind::Directory && size <= 8) {
      if (!directories_.insert(offset).second) return true;  // seen: a loop
      if (directories_.size() > kMaxDirectories) return false;
    }
    extent_ = std::max(extent_, SaturatedAdd(offset, size));
    Item item{kind, size, pair, {}};
    if (offset < base_) {
      // Behind the piece being fed: only the kept bytes can still answer,
      // in full, or in part while every byte fed so far is kept.
      const std::uint64_t end = SaturatedAdd(offset, size);
      if (end > kept_.size() && (kept_.size() < fed_ || offset >= kept_.size())) return false;
      item.bytes.assign(kept_.begin() + static_cast<std::ptrdiff_t>(offset),
                        kept_.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(end, kept_.size())));
      if (item.bytes.size() == size) return Parse(offset, item);
    }
    items_.emplace(offset, std::move(item));
    return true;
  }

  bool Parse(std::uint64_t offset, const Item& item) {
    const std::uint8_t* p = item.bytes.data();
    switch (item.kind) {
      case Kind::Directory:
        return item.size <= 8 ? DirectoryCount(offset, p) : Directory(offset, item);
      case Kind::Directories:
        for (std::uint64_t k = 0; k * ValueSize() < item.size; ++k) {
          if (!Want(Kind::Directory, Value(p + k * ValueSize()), big_ ? 8 : 2)) return false;
        }
        return true;
      case Kind::Offsets:
      case Kind::Counts: {
        Pair& pair = pairs_[item.pair];
        auto& values = item.kind == Kind::Offsets ? pair.offsets : pair.counts;
        const std::size_t width = static_cast<std::size_t>(item.size / values.size());
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = width == 2 ? U16(p + k * 2) : width == 8 ? U64(p + k * 8) : U32(p + k * 4);
        (item.kind == Kind::Offsets ? pair.haveOffsets : pair.haveCounts) = true;
        Settle(pair);
        return true;
      }
    }
    return false;
  }

  std::uint64_t ValueSize() const { return big_ ? 8 : 4; }
  std::uint64_t Value(const std::uint8_t* p) const { return big_ ? U64(p) : U32(p); }

  bool DirectoryCount(std::uint64_t offset, const std::uint8_t* p) {
    checked_ = std::max(checked_, offset);
    const std::uint64_t count = big_ ? U64(p) : U16(p);
    const std::uint64_t entry = big_ ? 20 : 12;
    const std::uint64_t head = big_ ? 8 : 2;
    if (count == 0 || count > 4096) return false;
    return Want(Kind::Directory, offset, head + count * entry + ValueSize());
  }

  static std::uint64_t TypeSize(std::uint16_t type) {
    switch (type) {
      case 1: case 2: case 6: case 7: return 1;
      case 3: case 8: return 2;
      case 4: case 9: case 11: case 13: return 4;
      case 5: case 10: case 12: case 16: case 17: case 18: return 8;
      default: return 0;
    }
  }

  bool Directory(std::uint64_t offset, const Item& item) {
    checked_ = std::max(checked_, offset);
    const std::uint8_t* p = item.bytes.data();
    const std::uint64_t head = big_ ? 8 : 2;
    const std::uint64_t entrySize = big_ ? 20 : 12;
    const std::uint64_t count = (item.size - head - ValueSize()) / entrySize;
    std::size_t strips = pairs_.size(), tiles = pairs_.size() + 1;
    pairs_.resize(pairs_.size() + 2);
    std::uint64_t thumbnail = 0, thumbnailSize = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::uint8_t* e = p + head + k * entrySize;
      const std::uint16_t tag = U16(e);
      const std::uint64_t width = TypeSize(U16(e + 2));
      const std::uint64_t n = big_ ? U64(e + 4) : U32(e + 4);
      const std::uint8_t* field = e + (big_ ? 12 : 8);
      if (width == 0 || n > kMaxArray) continue;  // unknown type: no size to go by
      const std::uint64_t bytes = width * n;
      const bool inline_ = bytes <= ValueSize();
      const std::uint64_t at = inline_ ? 0 : Value(field);
      if (!inline_) extent_ = std::max(extent_, SaturatedAdd(at, bytes));
      auto firstValue = [&] { return width == 2 ? U16(field) : width == 8 ? U64(field) : U32(field); };
      switch (tag) {
        case 273: case 279: case 324: case 325: {
          Pair& pair = pairs_[tag == 273 || tag == 279 ? strips : tiles];
          const bool offsets = tag == 273 || tag == 324;
          (offsets ? pair.offsets : pair.counts).assign(n, 0);
          if (n == 0) return false;
          if (inline_) {
            auto& values = offsets ? pair.offsets : pair.counts;
            for (std::uint64_t v = 0; v < n; ++v) values[v] = width == 2 ? U16(field + v * 2) : width == 8 ? U64(field) : U32(field);
            (offsets ? pair.haveOffsets : pair.haveCounts) = true;
          } else if (!Want(offsets ? Kind::Offsets : Kind::Counts, at, bytes, tag == 273 || tag == 279 ? strips : tiles)) {
            return false;
          }
          break;
        }
        case 330:
          if (inline_) {
            if (!Want(Kind::Directory, firstValue(), big_ ? 8 : 2)) return false;
          } else if (!Want(Kind::Directories, at, bytes)) {
            return false;
          }
          break;
        case 34665: case 34853: case 40965:
          if (!Want(Kind::Directory, firstValue(), big_ ? 8 : 2)) return false;
          break;
        case 513: thumbnail = firstValue(); break;
        case 514: thumbnailSize = firstValue(); break;
        default: break;
      }
    }
    if (thumbnail != 0) extent_ = std::max(extent_, SaturatedAdd(thumbnail, thumbnailSize));
    Settle(pairs_[strips]);
    Settle(pairs_[tiles]);
    const std::uint64_t next = Value(p + head + count * entrySize);
    return Want(Kind::Directory, next, big_ ? 8 : 2);
  }

  void Settle(Pair& pair) {
    if (!pair.haveOffsets || !pair.haveCounts) return;
    const std::size_t n = std::min(pair.offsets.size(), pair.counts.size());
    for (std::size_t k = 0; k < n; ++k) extent_ = std::max(extent_, SaturatedAdd(pair.offsets[k], pair.counts[k]));
    pair = Pair{};
  }

  std::vector<std::uint8_t> kept_;
  std::multimap<std::uint64_t, Item> items_;
  std::deque<Pair> pairs_;  // a deque: parsing one directory may add others
  std::set<std::uint64_t> directories_;
  std::uint64_t fed_ = 0;
  std::uint64_t base_ = 0;  // where the piece being fed starts
  std::uint64_t extent_ = 8;
  std::uint64_t checked_ = 0;
  bool little_ = true;
  bool big_ = false;
  bool started_ = false;
  bool done_ = false;
  EndAnswer last_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeTiff() { return std::make_unique<TiffEnd>(); }

}  // namespace recovery::ends
