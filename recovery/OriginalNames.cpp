/*
 * Turns a drive's listing of deleted files into a map from first sector to a writable name, and
 * words the log lines about it. CollectOriginalNames fetches the listing and hands it to
 * FromListing with a mapping from drive bytes to source bytes: the identity for a whole drive,
 * ViewPositions for a view. Entries that start on a sector reach Add, which settles clashes and
 * cleans each path part with SafeListedName. PortableName is a stricter second pass over a
 * finished name.
 */
#include "recovery/OriginalNames.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "drives/IORoutinesState.h"
#include "platform/Kernel.h"
#include "platform/NativePath.h"
#include "platform/PrintableText.h"

namespace recovery {
namespace {

constexpr char PathSeparator = platform::kNativePathSeparator;

// Length of the valid UTF-8 sequence at `at`, 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  // Where char is signed, bytes from 0x80 up would be negative without the cast and the range
  // tests below would misjudge them.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII. Leaving them out here is why the
  // overlong test below needs no case for length 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (byte(at + i) & 0x3Fu);
  }
  // E0 80 AF decodes to 0x2F, a "/" spelled in three bytes; as 0x2F is below 0x800 it is refused.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

bool IsControl(std::uint32_t byte) { return byte < 0x20 || byte == 0x7F; }

// Cuts `name` to `limit` bytes on a character's boundary, keeping a short
// extension at its end.
std::string Shortened(const std::string& name, std::size_t limit) {
  const std::size_t dot = name.rfind('.');
  // The extension counts with its dot, up to 16 bytes; a name whose only dot comes first has none.
  const std::string extension =
      dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : std::string();
  std::size_t keep = 0;
  // `limit` must be at least 16, or this could wrap around. A limit of 255 and ".jpeg" leave room
  // for 250 bytes.
  const std::size_t room = limit - extension.size();
  while (keep < name.size()) {
    // At least 1, so that a byte that is not valid UTF-8 still moves the loop on.
    const std::size_t length = std::max<std::size_t>(Utf8Length(name, keep), 1);
    if (keep + length > room) break;
    keep += length;
  }
  // `name` must be longer than `limit`: then `keep` stops before the extension begins and the
  // extension is not written twice.
  return name.substr(0, keep) + extension;
}

}  // namespace

// `changed` is only ever set, not cleared, so one flag can gather the result over several parts.
std::string SafeListedName(const std::string& part, bool& changed) {
  std::string safe;
  for (std::size_t at = 0; at < part.size();) {
    const std::size_t length = Utf8Length(part, at);
    const auto byte = static_cast<unsigned char>(part[at]);
    if (length == 0 || IsControl(byte) || byte == '/' || byte == '\\') {
      safe += '_';
      changed = true;
      // Only one byte is skipped, so a valid character right after a bad byte is still kept.
      ++at;
      continue;
    }
    safe.append(part, at, length);
    at += length;
  }
  if (safe.empty() || safe == "." || safe == "..") {
    // The length stays, so ".." becomes "__", while an empty part gets one "_".
    safe = std::string(std::max<std::size_t>(safe.size(), 1), '_');
    changed = true;
  }
  // Shortening comes after the cleaning, when the text is valid UTF-8 and can be cut between
  // characters.
  if (safe.size() > kLongestNamePart) {
    safe = Shortened(safe, kLongestNamePart);
    changed = true;
  }
  return safe;
}

namespace {

// Works byte by byte, so a two-byte character becomes "__", and different names can come out the
// same.
std::string PortablePart(const std::string& part) {
  std::string portable = part;
  for (char& c : portable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  // Changing the last character is enough: "a.." becomes "a._", which no longer ends in a dot.
  if (!portable.empty() && (portable.back() == '.' || portable.back() == ' ')) portable.back() = '_';
  return portable;
}

}  // namespace

OriginalName PortableName(const OriginalName& name) {
  OriginalName portable = name;
  portable.name = PortablePart(name.name);
  portable.path.clear();
  for (std::string& folder : portable.folders) {
    folder = PortablePart(folder);
    portable.path += folder + PathSeparator;
  }
  portable.path += portable.name;
  // An earlier listedAs wins over the path, so the spelling of the file system survives a second
  // renaming.
  if (portable.path != name.path) portable.listedAs = name.listedAs.value_or(name.path);
  return portable;
}

// The pointer leads into the map and is good only while this object keeps the entry.
const OriginalName* OriginalNames::At(std::uint64_t sector) const {
  const auto found = bySector_.find(sector);
  return found == bySector_.end() ? nullptr : &found->second;
}

std::vector<std::pair<std::uint64_t, const OriginalName*>> OriginalNames::Mapped() const {
  std::vector<std::pair<std::uint64_t, const OriginalName*>> mapped;
  for (const auto& [sector, name] : bySector_) {
    if (!name.runs.empty()) mapped.emplace_back(sector, &name);
  }
  // The map has no order of its own. Sectors are unique keys, so the pointers never decide the
  // sorting.
  std::sort(mapped.begin(), mapped.end());
  return mapped;
}

void OriginalNames::Add(std::uint64_t sector, const platform::DeletedEntry& entry,
                        std::vector<platform::ByteRun> runs) {
  if (const auto found = bySector_.find(sector); found != bySector_.end()) {
    // Counted whichever entry wins: three entries on one sector add 2.
    ++sharing_;
    // The one written later was written over the other's data.
    if (entry.written <= found->second.written) return;
    // Needed because emplace below leaves an existing key untouched.
    bySector_.erase(found);
  }
  OriginalName name;
  bool changed = false;
  name.name = SafeListedName(entry.name, changed);
  // The file name is counted first, so folders give way to it.
  std::size_t length = name.name.size();
  std::string listed;
  for (const std::string& folder : entry.folders) {
    listed += folder + "/";
    std::string safe = SafeListedName(folder, changed);
    length += safe.size() + 1;
    // `length` is not lowered again, so after one folder is left out the deeper ones are too, and
    // the path stays an unbroken beginning. With a 20-byte name and 255-byte folders, three fit
    // (788) and the fourth (1044) does not.
    if (length > kLongestOriginalPath) {
      changed = true;  // deeper folders are left out
      continue;
    }
    name.folders.push_back(std::move(safe));
  }
  for (const std::string& folder : name.folders) name.path += folder + PathSeparator;
  name.path += name.name;
  if (changed) name.listedAs = listed + entry.name;
  name.size = entry.size;
  name.modified = entry.modified;
  name.accessed = entry.accessed;
  name.written = entry.written;
  name.runs = std::move(runs);
  bySector_.emplace(sector, std::move(name));
}

// A sector size of 0 is refused because FromListing divides by it.
std::optional<OriginalNames> CollectOriginalNames(char letter, std::uint32_t bytesPerSector,
                                                  const std::vector<platform::ByteRun>& sourceRuns,
                                                  const platform::KeepGoing& keepGoing) {
  // The file systems are read through the calls of the NT family only.
  if (!IORoutinesIsNT() || bytesPerSector == 0) return std::nullopt;
  const std::optional<platform::DeletedEntryListing> listing =
      platform::ListDeletedEntries(platform::CurrentKernel(), letter, keepGoing);
  if (!listing || listing->fileSystems.empty()) return std::nullopt;
  if (sourceRuns.empty()) {
    return OriginalNames::FromListing(*listing, bytesPerSector,
                                      [](std::uint64_t byte) { return std::optional(byte); });
  }
  return OriginalNames::FromListing(*listing, bytesPerSector, ViewPositions(sourceRuns));
}

ViewPositions::ViewPositions(const std::vector<platform::ByteRun>& runs) {
  // In a view, a drive byte sits after every run before its own.
  std::uint64_t before = 0;
  for (const platform::ByteRun& run : runs) {
    // An empty run sharing its offset with a real one could be the one the lookup lands on, hiding
    // the real run.
    if (run.length == 0) continue;
    byOffset_.push_back({run, before});
    before += run.length;
  }
  std::sort(byOffset_.begin(), byOffset_.end(),
            [](const Placed& a, const Placed& b) { return a.run.offset < b.run.offset; });
}

// For runs at 1000 (length 100) and 200 (length 50), in that view order, byte 210 falls in the
// second: 100 bytes lie before it, so the answer is 110. Byte 250 is past its end and gives
// nullopt.
std::optional<std::uint64_t> ViewPositions::operator()(std::uint64_t driveByte) const {
  const auto after = std::upper_bound(byOffset_.begin(), byOffset_.end(), driveByte,
                                      [](std::uint64_t byte, const Placed& placed) { return byte < placed.run.offset; });
  // The byte lies before the first run, and there is no element to step back to.
  if (after == byOffset_.begin()) return std::nullopt;
  const Placed& placed = *std::prev(after);
  if (driveByte >= placed.run.End()) return std::nullopt;
  return placed.viewStart + (driveByte - placed.run.offset);
}

// Count() holds one name per sector, so entries that were left out are not in this number.
std::string OriginalNamesLogLine(const std::optional<OriginalNames>& names) {
  if (!names) return "Original names: no file system could be read; recovered files are numbered.";
  std::string systems;
  for (const std::string& name : names->FileSystems()) systems += (systems.empty() ? "" : ", ") + name;
  return "Original names: " + std::to_string(names->Count()) + " deleted files listed; file systems read: " +
         systems + ".";
}

std::string LeftOutLogLine(const OriginalNames& names) {
  if (names.SharingAStart() == 0 && names.Outside() == 0) return {};
  return "Original names: " + std::to_string(names.SharingAStart() + names.Outside()) +
         " listed entries are left out (" + std::to_string(names.SharingAStart()) +
         " begin where another one begins, " + std::to_string(names.Outside()) +
         " lie outside what is scanned).";
}

// Without listedAs both halves show the same path.
std::string RenamedLogLine(const OriginalName& name) {
  return "Listed as " + platform::QuotedForDisplay(name.listedAs.value_or(name.path), 4096) + ", written as " +
         platform::QuotedForDisplay(name.path, 4096) + ".";
}

}  // namespace recovery
