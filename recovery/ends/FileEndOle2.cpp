// OLE2 compound files: the file ends after the last sector its allocation
// table (FAT) marks as used. The header lists the FAT's sectors (the first
// 109, then chains of DIFAT sectors); the walker visits just those sectors
// as the file passes, so only the header and one sector are ever held.

#include <algorithm>
#include <map>
#include <set>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kLastRegular = 0xFFFFFFFA;  // higher values are markers
constexpr std::size_t kMaxTableSectors = 1 << 16;

class Ole2End final : public RecordWalker {
 public:
  // The walk jumps from table sector to table sector: what lies between is
  // not checked, so a start there is not vouched for.
  Ole2End() : RecordWalker(512) { SetSure(false); }

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    if (at == 0) return Header(head);
    const std::uint32_t sector = static_cast<std::uint32_t>((at >> shift_) - 1);
    const std::uint8_t* p = head.data();
    const std::size_t entries = std::size_t{1} << (shift_ - 2);
    if (const auto fat = fatSectors_.find(sector); fat != fatSectors_.end()) {
      const std::uint64_t first = std::uint64_t{fatOrdinal_.at(sector)} * entries;
      for (std::size_t k = entries; k-- > 0;) {
        if (Le32(p + 4 * k) != kFree) {
          lastUsed_ = std::max(lastUsed_, first + k);
          break;
        }
      }
      fatSectors_.erase(fat);
    }
    if (difat_.erase(sector) > 0) {
      for (std::size_t k = 0; k + 1 < entries; ++k) {
        if (!AddFatSector(Le32(p + 4 * k))) return GiveUp();
      }
      if (!AddDifat(Le32(p + 4 * (entries - 1)))) return GiveUp();
    }
    return Onward(at);
  }

 private:
  Step Header(std::span<const std::uint8_t> head) {
    const std::uint8_t* h = head.data();
    shift_ = Le16(h + 0x1E);
    if (shift_ != 9 && shift_ != 12) return GiveUp();
    if (head.size() < 512) return Need(512);
    for (std::size_t k = 0; k < 109; ++k) {
      if (!AddFatSector(Le32(h + 0x4C + 4 * k))) return GiveUp();
    }
    if (!AddDifat(Le32(h + 0x44))) return GiveUp();
    // Sectors the header names lie inside the file for sure.
    for (std::uint32_t named : {Le32(h + 0x30), Le32(h + 0x3C)}) {
      if (named <= kLastRegular) lastUsed_ = std::max<std::uint64_t>(lastUsed_, named);
    }
    if (fatSectors_.empty()) return GiveUp();
    return Onward(0);
  }

  bool AddFatSector(std::uint32_t sector) {
    if (sector > kLastRegular) return true;  // an unused slot
    if (fatOrdinal_.size() >= kMaxTableSectors) return false;
    fatOrdinal_.emplace(sector, static_cast<std::uint32_t>(fatOrdinal_.size()));
    fatSectors_.insert(sector);
    lastUsed_ = std::max<std::uint64_t>(lastUsed_, sector);
    return true;
  }

  bool AddDifat(std::uint32_t sector) {
    if (sector == kEndOfChain || sector == kFree) return true;
    if (sector > kLastRegular || difatSeen_.size() >= kMaxTableSectors) return false;
    if (!difatSeen_.insert(sector).second) return false;  // a loop
    difat_.insert(sector);
    lastUsed_ = std::max<std::uint64_t>(lastUsed_, sector);
    return true;
  }

  // To the next table sector still to read, or to the end once all are read.
  Step Onward(std::uint64_t at) {
    const std::uint64_t sectorSize = std::uint64_t{1} << shift_;
    std::uint64_t next = UINT64_MAX;
    if (!fatSectors_.empty()) next = *fatSectors_.begin();
    if (!difat_.empty()) next = std::min<std::uint64_t>(next, *difat_.begin());
    if (next == UINT64_MAX) return EndAt((lastUsed_ + 2) * sectorSize);
    const std::uint64_t offset = (next + 1) * sectorSize;
    if (offset <= at) return GiveUp();  // a table sector behind us
    return Next(offset - at, static_cast<std::size_t>(sectorSize));
  }

  unsigned shift_ = 9;
  std::set<std::uint32_t> fatSectors_;   // FAT sectors not yet read
  std::map<std::uint32_t, std::uint32_t> fatOrdinal_;  // sector -> its place in the FAT
  std::set<std::uint32_t> difat_;        // DIFAT sectors not yet read
  std::set<std::uint32_t> difatSeen_;
  std::uint64_t lastUsed_ = 0;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeOle2() { return std::make_unique<Ole2End>(); }

}  // namespace recovery::ends
