#pragma once
// The compiled form of the searched formats' recovery scripts, and the matcher
// that runs over it. Compiling keeps exactly the answers of walking the script
// item by item at every sector: where an unreadable number is first reached,
// which items are skipped, and which lines can never match. An unreadable
// number that the walk reaches ends the test of its own format for that
// sector (its later lines are not tried); the formats after it are still
// tested, so one malformed script cannot hide every format behind it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The number syntax of a signature item: trimmed of codes 0 to 32, then an
// optional sign and decimal digits (32-bit signed), or hexadecimal after "$",
// "x", "X", "0x" or "0X" with at most eight significant digits (32-bit pattern).
[[nodiscard]] std::optional<std::int32_t> ReadSignatureNumber(std::string_view text);

struct SignatureTest {
  std::int32_t Offset;  // from the sector's first byte; may reach into neighbouring sectors
  std::uint8_t Value;   // low 8 bits of the item's value
};

enum class LineEnd {
  NeverMatches,    // the last item is skipped (or the line is empty)
  Matches,         // every test passing means the format starts here
  StopsDetection,  // every test passing reaches an unreadable number: the format ends there
};

struct CompiledLine {
  std::vector<SignatureTest> Tests;
  LineEnd End = LineEnd::NeverMatches;
};

// Compiles one signature line's items (as GetSignatureItems cuts them).
[[nodiscard]] CompiledLine CompileSignatureLine(const std::vector<std::string>& items);

// Stopped: no format starts here, and in some format tests that passed led to
// an unreadable number. (A line whose first item is unreadable is compiled as
// the end of its format, so it gives NoStart.)
enum class MatchKind { NoStart, Start, Stopped };

struct MatchAnswer {
  MatchKind Kind = MatchKind::NoStart;
  int Format = -1;  // index given to AddFormat when Kind is Start
};

class SignatureMatcher {
 public:
  void Clear();
  // Appends a searched format's lines, in catalogue order. Call Finish after
  // the last one.
  void AddFormat(int format, const std::vector<CompiledLine>& lines);
  void Finish();

  // Walks the formats and lines in order as the script walk would: the first
  // line that matches wins; a line that reaches an unreadable number ends its
  // format and the walk goes on with the next format. `data` is
  // the sector's first byte; only bytes inside `buffer` are ever read: a test
  // whose byte lies outside it is a mismatch of its line.
  [[nodiscard]] MatchAnswer Find(const std::uint8_t* data,
                                 std::span<const std::uint8_t> buffer) const;
  // Asks the memory system early for the bytes that Find will first read for
  // the sector `bytesAhead` after `data`; a hint only: nothing is read, and
  // nothing outside `buffer` is named.
  void Prefetch(const std::uint8_t* data, std::size_t bytesAhead,
                std::span<const std::uint8_t> buffer) const;

 private:
  struct Line {
    int Format;
    LineEnd End;  // Matches or StopsDetection
    std::uint32_t FirstTest;
    std::uint32_t EndTest;
    std::uint32_t NextFormat = 0;  // index of the next format's first line (set by Finish)
  };
  // Lines whose first test reads one offset, bucketed by the byte it wants.
  struct OffsetGroup {
    std::int32_t Offset;
    std::vector<std::uint32_t> BucketStart;  // 257 entries into Candidates
    std::vector<std::uint32_t> Candidates;   // line indices, ascending per bucket
  };
  // Lines that test two neighbouring bytes (PairOffset and the next): one bit
  // per pair of values says whether any of them can pass there, so a sector
  // is mostly turned away with one look however many lines there are. Lines
  // without such a pair go in one cluster without the bits.
  struct Cluster {
    bool Paired = false;
    std::int32_t PairOffset = 0;
    std::vector<std::uint64_t> PairBits;  // 65536 bits when Paired
    std::vector<OffsetGroup> Groups;
    std::vector<std::int32_t> FirstReads;  // the offsets Find reads first, for Prefetch
  };

  [[nodiscard]] bool RestPasses(const Line& line, std::int64_t base,
                                std::span<const std::uint8_t> buffer) const;
  // The first line from index `from` on whose tests all pass; Lines_.size() when none.
  [[nodiscard]] std::uint32_t FirstPassingLine(std::uint32_t from, std::int64_t base,
                                               std::span<const std::uint8_t> buffer) const;
  // The first line in `group` from `from` on, below `best`, whose tests all pass; `best` when none.
  [[nodiscard]] std::uint32_t FirstPassingIn(const OffsetGroup& group, std::uint32_t from, std::uint32_t best,
                                             std::int64_t base, std::span<const std::uint8_t> buffer) const;
  [[nodiscard]] static bool MayPass(const Cluster& cluster, std::int64_t base, std::span<const std::uint8_t> buffer);
  // The pair offset each line is filed under, or none.
  [[nodiscard]] std::vector<std::optional<std::int32_t>> ChoosePairs() const;
  [[nodiscard]] OffsetGroup GroupOf(std::int32_t offset, const std::vector<std::uint32_t>& lines) const;

  std::vector<SignatureTest> Tests_;
  std::vector<Line> Lines_;
  std::vector<Cluster> Clusters_;
};
