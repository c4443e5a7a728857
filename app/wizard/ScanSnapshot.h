#pragma once
// What the scan thread has for the window since the window last looked: the
// log lines in their order, the steps of the page (running, busy, idle, the
// wizard's buttons), the latest counters and the scan's state fields.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recovery/RecoveryScan.h"

namespace app {

enum class TPageStep { Running, Busy, Idle, CheckState };

struct TScanSnapshot {
  std::vector<std::string> Lines;
  std::vector<TPageStep> Steps;
  // Unset until the scan reports them: a control keeps its text till then.
  std::optional<std::uint64_t> TotalSectors;
  std::optional<std::uint64_t> CurrentSector;
  std::optional<std::int32_t> ReadErrors;
  std::optional<std::int32_t> FilesFound;
  std::optional<int> Percent;
  recovery::TScanState State;  // the scan's, as the snapshot was taken

  // Takes a later snapshot in: its lines and steps after these, its values
  // over these. Nothing is lost when the window looks less often than the
  // scan hands snapshots over.
  void Merge(TScanSnapshot later) {
    Lines.insert(Lines.end(), std::make_move_iterator(later.Lines.begin()),
                 std::make_move_iterator(later.Lines.end()));
    Steps.insert(Steps.end(), later.Steps.begin(), later.Steps.end());
    if (later.TotalSectors) TotalSectors = later.TotalSectors;
    if (later.CurrentSector) CurrentSector = later.CurrentSector;
    if (later.ReadErrors) ReadErrors = later.ReadErrors;
    if (later.FilesFound) FilesFound = later.FilesFound;
    if (later.Percent) Percent = later.Percent;
    State = later.State;
  }
};

// A question the scan asks mid-scan; the window answers it on its thread.
struct TScanQuestion {
  enum class Kind { Overwrite, SameDrive };
  Kind What = Kind::Overwrite;
  std::string Text;
};

// Where the scan thread's observer hands its snapshots and questions.
class TScanChannel {
 public:
  virtual ~TScanChannel() = default;
  virtual void Post(TScanSnapshot snapshot) = 0;
  // Waits for the answer: true is Yes (or OK).
  [[nodiscard]] virtual bool Ask(const TScanQuestion& question) = 0;
};

}  // namespace app
