#include "recovery/SignatureMatcher.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>

#include "formats/ControlText.h"
#include "platform/IntegerText.h"

std::optional<std::int32_t> ReadSignatureNumber(std::string_view text) {
  text = TrimControls(text);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex32(text.substr(2));
  }
  if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
    return ParseHex32(text.substr(1));
  }
  return ParseDecimal32(text);
}

CompiledLine CompileSignatureLine(const std::vector<std::string>& items) {
  CompiledLine line;
  for (std::size_t j = 0; j < items.size(); ++j) {
    const std::string_view item = items[j];
    const bool last = j + 1 == items.size();
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // The offset is read even when the item turns out to have no "#".
    const auto offset = ReadSignatureNumber(item.substr(0, eq));
    if (!offset) {
      line.End = LineEnd::StopsDetection;
      return line;
    }
    const std::string_view rest = item.substr(eq + 1);
    const std::size_t hash = rest.find('#');
    if (hash == std::string_view::npos) continue;
    const auto value = ReadSignatureNumber(rest.substr(hash + 1));
    if (!value) {
      line.End = LineEnd::StopsDetection;
      return line;
    }
    line.Tests.push_back({*offset, static_cast<std::uint8_t>(static_cast<std::uint32_t>(*value) & 0xFFu)});
    if (last) line.End = LineEnd::Matches;
  }
  return line;
}

void SignatureMatcher::Clear() {
  Tests_.clear();
  Lines_.clear();
  Clusters_.clear();
}

void SignatureMatcher::AddFormat(int format, const std::vector<CompiledLine>& lines) {
  for (const CompiledLine& line : lines) {
    // A line that can never match neither answers nor stops: the walk simply
    // goes on with the next line whatever its tests give.
    if (line.End == LineEnd::NeverMatches) continue;
    if (line.Tests.empty()) {
      // Reaching this line always ends the format with "no start", which is
      // also its answer when no line matches: its later lines never count.
      return;
    }
    const auto first = static_cast<std::uint32_t>(Tests_.size());
    Tests_.insert(Tests_.end(), line.Tests.begin(), line.Tests.end());
    Lines_.push_back({format, line.End, first, static_cast<std::uint32_t>(Tests_.size())});
  }
}

std::vector<std::optional<std::int32_t>> SignatureMatcher::ChoosePairs() const {
  // Each line's pairs: the offsets whose byte and the next one it tests.
  std::vector<std::vector<std::int32_t>> pairs(Lines_.size());
  std::map<std::int32_t, std::uint32_t> linesWithPair;
  for (std::size_t i = 0; i < Lines_.size(); ++i) {
    std::set<std::int32_t> offsets;
    for (std::uint32_t t = Lines_[i].FirstTest; t < Lines_[i].EndTest; ++t) offsets.insert(Tests_[t].Offset);
    for (const std::int32_t offset : offsets) {
      if (offset < std::numeric_limits<std::int32_t>::max() && offsets.contains(offset + 1)) {
        pairs[i].push_back(offset);
        ++linesWithPair[offset];
      }
    }
  }
  // The pair most lines share, so the lines fall into few clusters.
  std::vector<std::optional<std::int32_t>> chosen(Lines_.size());
  for (std::size_t i = 0; i < Lines_.size(); ++i) {
    for (const std::int32_t offset : pairs[i]) {
      if (!chosen[i] || linesWithPair[offset] > linesWithPair[*chosen[i]]) chosen[i] = offset;
    }
  }
  return chosen;
}

SignatureMatcher::OffsetGroup SignatureMatcher::GroupOf(std::int32_t offset,
                                                        const std::vector<std::uint32_t>& lines) const {
  OffsetGroup group;
  group.Offset = offset;
  std::vector<std::vector<std::uint32_t>> buckets(256);
  for (const std::uint32_t i : lines) {
    const SignatureTest& first = Tests_[Lines_[i].FirstTest];
    if (first.Offset == offset) buckets[first.Value].push_back(i);
  }
  group.BucketStart.reserve(257);
  for (const auto& bucket : buckets) {
    group.BucketStart.push_back(static_cast<std::uint32_t>(group.Candidates.size()));
    group.Candidates.insert(group.Candidates.end(), bucket.begin(), bucket.end());
  }
  group.BucketStart.push_back(static_cast<std::uint32_t>(group.Candidates.size()));
  return group;
}

void SignatureMatcher::Finish() {
  auto next = static_cast<std::uint32_t>(Lines_.size());
  for (std::uint32_t i = next; i-- > 0;) {
    if (i + 1 < Lines_.size() && Lines_[i + 1].Format != Lines_[i].Format) next = i + 1;
    Lines_[i].NextFormat = next;
  }
  Clusters_.clear();
  const std::vector<std::optional<std::int32_t>> pairs = ChoosePairs();
  std::map<std::optional<std::int32_t>, std::vector<std::uint32_t>> members;  // ascending line indices
  for (std::uint32_t i = 0; i < Lines_.size(); ++i) members[pairs[i]].push_back(i);

  for (const auto& [pair, lines] : members) {
    Cluster cluster;
    if (pair) {
      cluster.Paired = true;
      cluster.PairOffset = *pair;
      cluster.PairBits.assign(65536 / 64, 0);
      for (const std::uint32_t i : lines) {
        // The first test of each of the two offsets: a line that wants two
        // values of one byte never passes, so either bit would do.
        std::optional<std::uint8_t> low, high;
        for (std::uint32_t t = Lines_[i].FirstTest; t < Lines_[i].EndTest; ++t) {
          if (Tests_[t].Offset == *pair && !low) low = Tests_[t].Value;
          if (Tests_[t].Offset == *pair + 1 && !high) high = Tests_[t].Value;
        }
        const unsigned bit = (unsigned{*low} << 8) | *high;
        cluster.PairBits[bit / 64] |= std::uint64_t{1} << (bit % 64);
      }
    }
    std::set<std::int32_t> offsets;
    for (const std::uint32_t i : lines) offsets.insert(Tests_[Lines_[i].FirstTest].Offset);
    for (const std::int32_t offset : offsets) cluster.Groups.push_back(GroupOf(offset, lines));
    if (cluster.Paired) {
      cluster.FirstReads = {cluster.PairOffset};
    } else {
      cluster.FirstReads.assign(offsets.begin(), offsets.end());
    }
    Clusters_.push_back(std::move(cluster));
  }
}

bool SignatureMatcher::RestPasses(const Line& line, std::int64_t base,
                                  std::span<const std::uint8_t> buffer) const {
  const auto size = static_cast<std::int64_t>(buffer.size());
  for (std::uint32_t t = line.FirstTest + 1; t < line.EndTest; ++t) {
    const std::int64_t at = base + Tests_[t].Offset;
    if (at < 0 || at >= size) return false;  // outside the buffer: a mismatch, never a read
    if (buffer[static_cast<std::size_t>(at)] != Tests_[t].Value) return false;
  }
  return true;
}

bool SignatureMatcher::MayPass(const Cluster& cluster, std::int64_t base, std::span<const std::uint8_t> buffer) {
  if (!cluster.Paired) return true;
  const std::int64_t at = base + cluster.PairOffset;
  // Every line of the cluster tests both bytes: outside the buffer, none passes.
  if (at < 0 || at + 1 >= static_cast<std::int64_t>(buffer.size())) return false;
  const unsigned bit = (unsigned{buffer[static_cast<std::size_t>(at)]} << 8) | buffer[static_cast<std::size_t>(at) + 1];
  return (cluster.PairBits[bit / 64] >> (bit % 64) & 1u) != 0;
}

std::uint32_t SignatureMatcher::FirstPassingIn(const OffsetGroup& group, std::uint32_t from, std::uint32_t best,
                                               std::int64_t base, std::span<const std::uint8_t> buffer) const {
  const std::int64_t at = base + group.Offset;
  if (at < 0 || at >= static_cast<std::int64_t>(buffer.size())) return best;
  const std::uint8_t byte = buffer[static_cast<std::size_t>(at)];
  const std::uint32_t end = group.BucketStart[byte + 1u];
  for (std::uint32_t c = group.BucketStart[byte]; c < end; ++c) {
    const std::uint32_t index = group.Candidates[c];
    if (index >= best) break;
    if (index < from) continue;
    if (RestPasses(Lines_[index], base, buffer)) return index;
  }
  return best;
}

std::uint32_t SignatureMatcher::FirstPassingLine(std::uint32_t from, std::int64_t base,
                                                 std::span<const std::uint8_t> buffer) const {
  // Every line whose tests all pass is a candidate; the walk in catalogue
  // order stops at the first of them, so the smallest index wins.
  auto best = static_cast<std::uint32_t>(Lines_.size());
  for (const Cluster& cluster : Clusters_) {
    if (!MayPass(cluster, base, buffer)) continue;
    for (const OffsetGroup& group : cluster.Groups) best = FirstPassingIn(group, from, best, base, buffer);
  }
  return best;
}

MatchAnswer SignatureMatcher::Find(const std::uint8_t* data,
                                   std::span<const std::uint8_t> buffer) const {
  // Positions are taken relative to the buffer as integers, so a sector
  // pointer outside the buffer is harmless too.
  const std::int64_t base = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(data) -
                                                      reinterpret_cast<std::uintptr_t>(buffer.data()));
  bool stopped = false;
  std::uint32_t from = 0;
  for (;;) {
    const std::uint32_t best = FirstPassingLine(from, base, buffer);
    if (best == Lines_.size()) return {stopped ? MatchKind::Stopped : MatchKind::NoStart, -1};
    const Line& line = Lines_[best];
    if (line.End == LineEnd::Matches) return {MatchKind::Start, line.Format};
    // The walk reached an unreadable number: that format answers "no start"
    // here, and the walk goes on with the next one.
    stopped = true;
    from = line.NextFormat;
  }
}

void SignatureMatcher::Prefetch(const std::uint8_t* data, std::size_t bytesAhead,
                                std::span<const std::uint8_t> buffer) const {
  const std::int64_t base =
      static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(data) -
                                reinterpret_cast<std::uintptr_t>(buffer.data())) +
      static_cast<std::int64_t>(bytesAhead);
  const auto size = static_cast<std::int64_t>(buffer.size());
  // What Find reads first: each cluster's pair, or its groups' bytes.
  for (const Cluster& cluster : Clusters_) {
    for (const std::int32_t offset : cluster.FirstReads) {
      const std::int64_t at = base + offset;
      if (at >= 0 && at < size) __builtin_prefetch(buffer.data() + at);
    }
  }
}
