/*
 * Turns the name of an end rule into a new finder for that file format. One constant table pairs
 * each name with the function that makes its finder, and creation, the check for a known name and
 * the listing of names all read it, so the three cannot disagree. Nothing here changes after
 * compilation, so calls need no set order.
 */
#include <algorithm>
#include <cctype>
#include <string_view>

#include "recovery/ends/FileEndFinders.h"

namespace recovery {
namespace {

struct Rule {
  std::string_view Name;
  // A plain function pointer keeps the table constexpr; no finder exists until it is called.
  std::unique_ptr<FileEndFinder> (*Make)();
};

// Rule names as the catalogue writes them (FileEnd=<name>).
constexpr Rule kRules[] = {
    {"7z", ends::MakeSevenZip},
    {"aiff", ends::MakeAiff},
    {"ar", ends::MakeAr},
    {"asf", ends::MakeAsf},
    {"au", ends::MakeSunAudio},
    {"bmp", ends::MakeBmp},
    {"bzip2", ends::MakeBzip2},
    {"cab", ends::MakeCabinet},
    {"caf", ends::MakeCaf},
    {"djvu", ends::MakeDjvu},
    {"elf", ends::MakeElf},
    {"fits", ends::MakeFits},
    {"flv", ends::MakeFlv},
    {"gif", ends::MakeGif},
    {"gzip", ends::MakeGzip},
    {"icalendar", ends::MakeIcalendar},
    {"ico", ends::MakeIcon},
    {"iso9660", ends::MakeIso9660},
    {"isomedia", ends::MakeBoxes},
    {"jpeg", ends::MakeJpeg},
    {"lz4", ends::MakeLz4},
    {"lzip", ends::MakeLzip},
    {"matroska", ends::MakeMatroska},
    {"midi", ends::MakeMidi},
    {"mp3", ends::MakeMp3},
    {"mpeg", ends::MakeMpegProgram},
    {"netpbm", ends::MakeNetpbm},
    {"ogg", ends::MakeOgg},
    {"ole2", ends::MakeOle2},
    {"pdf", ends::MakePdf},
    {"png", ends::MakePng},
    {"pst", ends::MakePst},
    {"raf", ends::MakeRaf},
    {"rar4", ends::MakeRar4},
    {"rar5", ends::MakeRar5},
    {"riff", ends::MakeRiff},
    {"rtf", ends::MakeRtf},
    {"sfnt", ends::MakeSfnt},
    {"sqlite", ends::MakeSqlite},
    {"squashfs", ends::MakeSquashfs},
    {"tar", ends::MakeTar},
    {"tiff", ends::MakeTiff},
    {"ttc", ends::MakeFontCollection},
    {"vcard", ends::MakeVcard},
    {"vdi", ends::MakeVdi},
    {"vhd", ends::MakeVhd},
    {"wasm", ends::MakeWasm},
    {"woff", ends::MakeWoff},
    {"xcf", ends::MakeXcf},
    {"xz", ends::MakeXz},
    {"zip", ends::MakeZip},
    {"zstd", ends::MakeZstd},
};

// Scans from the top and returns a pointer into the static table, which callers must not free, or
// null when no row matches.
const Rule* FindRule(const std::string& name) {
  for (const Rule& rule : kRules) {
    // The four-iterator form compares lengths too: "RAR5" finds "rar5", but "rar" finds nothing.
    // The casts matter because tolower is undefined for negative char values.
    if (std::equal(rule.Name.begin(), rule.Name.end(), name.begin(), name.end(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                               std::tolower(static_cast<unsigned char>(b)); })) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

// An unknown or empty name gives null, so test the result before feeding it.
std::unique_ptr<FileEndFinder> CreateFileEndFinder(const std::string& rule) {
  const Rule* found = FindRule(rule);
  return found ? found->Make() : nullptr;
}

bool IsKnownEndRule(const std::string& rule) { return FindRule(rule) != nullptr; }

std::vector<std::string> EndRuleNames() {
  std::vector<std::string> names;
  // emplace_back, since string_view does not convert to string implicitly.
  for (const Rule& rule : kRules) names.emplace_back(rule.Name);
  return names;
}

}  // namespace recovery
