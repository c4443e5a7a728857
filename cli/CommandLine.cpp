/*
 * Turns the arguments of salvix-recover into a RecoverOptions and lays the given flags over the
 * loaded settings. ParseCommandLine walks the arguments once from left to right, stops at the
 * first mistake with a message for the user, and leaves checks that need the whole line until
 * after the loop. Options that override a saved setting stay unset unless given, and
 * SettingsWithFlags later relies on that to tell "not given" from "given as off". Whether a drive,
 * file or format exists is not checked here; the caller finds that out before it scans.
 */
#include "cli/CommandLine.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace cli {
namespace {

// Accepts the text only if all of it is one decimal number that fits Number. std::from_chars skips
// no blanks and takes no plus sign, so " 5" and "+5" give nullopt, as does "-1" for an unsigned
// type.
template <typename Number>
std::optional<Number> ReadNumber(const std::string& text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // "12x" parses as 12 but stops at the x, so the test against end refuses it. A number too large
  // for the type sets error instead of wrapping.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Empty items are dropped, so "jpg,,png," gives jpg and png, and "," gives an empty list, which
// --types refuses. Blanks are kept: "jpg, png" yields " png" with its space.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  for (char c : list) {
    if (c == ',') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  // The last item has no comma after it to push it.
  if (!item.empty()) items.push_back(item);
  return items;
}

// n & (n - 1) clears the lowest set bit, which leaves 0 only when there was just one: 4096 & 4095
// is 0, but 1536 & 1535 is 1024. Zero would pass that test too, so it is excluded first.
bool IsPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

// Written by hand, not built from the parser: an option or limit changed in ParseCommandLine must
// be changed here as well. The header's extern declaration gives this const pointer external
// linkage; without it the name would be local to this source file.
const char* const UsageText =
    "Usage: salvix-recover [options] SOURCE\n"
    "Recovers files of chosen formats from the raw sectors of SOURCE: a drive letter\n"
    "from the drive table (\"E:\"), a block device or a disk image file.\n"
    "\n"
    "Options:\n"
    "  --out DIR               folder for the recovered files (default: the saved setting)\n"
    "  --types LIST            formats to search, titles or extensions separated by commas\n"
    "                          (default: the formats marked for searching in the catalogue)\n"
    "  --all-types             search every format of the catalogue\n"
    "  --formats FILE          the formats file (default: SalvixPro.ini beside the program, or\n"
    "                          the copy of it the window saved in your configuration folder)\n"
    "  --sectors-per-read N    sectors read at once (default: the saved setting)\n"
    "  --retries N             further attempts after a failed read (default: the saved setting)\n"
    "  --sector-size N         sector size of an image or device (default: its own, 512 for images)\n"
    "  --overwrite             overwrite a recovered file's name that is taken\n"
    "  --no-overwrite          never overwrite (default when standard input is not a terminal;\n"
    "                          on a terminal the question is asked)\n"
    "  --free-space            read only the space no live file system claims (its free blocks,\n"
    "                          in order, as one stream); the whole drive when none can be read\n"
    "  --whole-drive           read every sector of SOURCE (default: the saved setting)\n"
    "  --trim                  cut each recovered file where its format ends (formats with a\n"
    "                          FileEnd rule); keeps files whole across signatures inside them\n"
    "  --no-trim               keep every recovered file up to the next file's start\n"
    "                          (default for both: the saved setting)\n"
    "  --report                write report.xml (DFXML) and report.csv into the target folder:\n"
    "                          every recovered file with where it lay, its size, its SHA-256\n"
    "                          and how it ended\n"
    "  --no-report             write no report (default for both: the saved setting)\n"
    "  --original-names        name a recovered file after the deleted file it was, in its folder,\n"
    "                          with its times, where the drive's file system (FAT, exFAT, NTFS,\n"
    "                          ext) still lists it; other files keep numbered names. Files no\n"
    "                          folder lists any more come back in $OrphanFiles (on FAT and exFAT\n"
    "                          the drive's free space is read once more before the scan to find\n"
    "                          them). A deleted file the file system still maps comes back whole\n"
    "                          from its map (NTFS: all its pieces; FAT, exFAT: from its first\n"
    "                          cluster over the clusters no live file uses), even of a format\n"
    "                          not searched. With --trim the listed size settles the end where\n"
    "                          the format's end is shorter or unknown. Nothing to find on a\n"
    "                          reformatted drive, on ext4 (it wipes a deleted file's map) or on\n"
    "                          a file system that cannot be read\n"
    "  --no-original-names     number every recovered file (default for both: the saved setting)\n"
    "  --list-drives           list the drives and the device or image behind each letter\n"
    "  --list-formats          list the categories and formats; * marks the searched ones,\n"
    "                          FileEnd= names a format's end rule\n"
    "  --quiet                 no progress line; only error lines and the final line\n"
    "  --no-read-ahead         read each chunk only when its turn comes (slower; the same files)\n"
    "  --help                  show this text\n"
    "  --version               show the version\n"
    "\n"
    "A block device this user may not read is opened by the disk service (udisks2) once polkit\n"
    "allows it; on a terminal an administrator's password is asked for there, before the scan.\n"
    "Members of the device's group (disk) are not asked.\n"
    "\n"
    "Exit status: 0 finished, 1 fatal error, 2 bad usage or unreadable source, 3 cancelled.\n"
    "Settings are read, never written; the formats file is never changed.\n";

// Works on its own copy of the settings and returns it, so the caller's settings stay as they
// were. Fields without a flag keep their loaded value.
Settings SettingsWithFlags(Settings loaded, const RecoverOptions& options) {
  if (options.outFolder) {
    std::error_code ignored;
    // The error_code overload reports failure by an empty path instead of throwing, and the folder
    // is then used as typed. Otherwise "out" given in /home/u becomes /home/u/out.
    const std::filesystem::path absolute = std::filesystem::absolute(*options.outFolder, ignored);
    loaded.RecoveryTargetFolder = absolute.empty() ? *options.outFolder : absolute.string();
  }
  if (options.sectorsPerRead) loaded.RecoverySectorsToRead = *options.sectorsPerRead;
  if (options.retries) loaded.RecoveryRetryCount = *options.retries;
  // These tests ask whether the flag was given, not whether it is true: --whole-drive holds false
  // here and must still replace a saved true.
  if (options.freeSpaceOnly) loaded.RecoveryFreeSpaceOnly = *options.freeSpaceOnly;
  if (options.trim) loaded.RecoveryTrimFiles = *options.trim;
  if (options.report) loaded.RecoveryWriteReport = *options.report;
  if (options.originalNames) loaded.RecoveryOriginalNames = *options.originalNames;
  return loaded;
}

// Exactly two characters, so "E:" matches while "E:/" and "EE:" are treated as paths. The cast is
// needed because isalpha is undefined for negative char values.
bool IsDriveLetter(const std::string& source) {
  return source.size() == 2 && std::isalpha(static_cast<unsigned char>(source[0])) && source[1] == ':';
}

// The arguments must come without the program's name, which would otherwise be taken as SOURCE. A
// valued option given twice keeps its last value.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  RecoverOptions options;
  auto fail = [](std::string error) { return ParsedCommandLine{std::nullopt, std::move(error)}; };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> attached;  // --name=value
    if (name.rfind("--", 0) == 0) {
      // Splits at the first '=', so "--out=a=b" names the folder "a=b". Only words starting with
      // "--" are split, which keeps an image called "disk=1.img" whole.
      if (const auto eq = name.find('='); eq != std::string::npos) {
        attached = name.substr(eq + 1);
        name.erase(eq);
      }
    }
    // Taking the next argument advances i, so the loop does not read it again as an option or
    // SOURCE; call this at most once per option. The next argument is taken whatever it looks
    // like, so "--retries -1" reaches the range check below.
    auto value = [&]() -> std::optional<std::string> {
      if (attached) return attached;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    auto takesNoValue = [&] { return !attached.has_value(); };

    // A new option with a value needs its name in this condition and its own branch below, since
    // the last else treats whatever remains as --sector-size.
    if (name == "--out" || name == "--types" || name == "--formats" || name == "--sectors-per-read" ||
        name == "--retries" || name == "--sector-size") {
      const auto text = value();
      if (!text) return fail("option " + name + " needs a value");
      if (name == "--out") {
        if (text->empty()) return fail("--out needs a folder name");
        options.outFolder = *text;
      } else if (name == "--types") {
        options.types = SplitList(*text);
        if (options.types.empty()) return fail("--types needs at least one format title or extension");
      } else if (name == "--formats") {
        options.formatsFile = *text;
      } else if (name == "--sectors-per-read") {
        const auto n = ReadNumber<std::int32_t>(*text);
        if (!n || *n < 1) return fail("--sectors-per-read needs a whole number of at least 1, not '" + *text + "'");
        options.sectorsPerRead = n;
      } else if (name == "--retries") {
        const auto n = ReadNumber<std::int32_t>(*text);
        if (!n || *n < 0) return fail("--retries needs a whole number of at least 0, not '" + *text + "'");
        options.retries = n;
      } else {
        const auto n = ReadNumber<std::uint32_t>(*text);
        // The test for a missing number must come first, as the others dereference n.
        if (!n || *n < 512 || *n > 65536 || !IsPowerOfTwo(*n)) {
          return fail("--sector-size needs a power of two from 512 to 65536, not '" + *text + "'");
        }
        options.sectorSize = n;
      }
      continue;
    }

    if (name.rfind("--", 0) == 0 && !takesNoValue()) return fail("option " + name + " takes no value");
    if (name == "--all-types") {
      options.allTypes = true;
    } else if (name == "--overwrite" || name == "--no-overwrite") {
      // Repeating the same flag is harmless; only its opposite is refused, in either order. The
      // on/off pairs below follow the same pattern.
      const auto answer = name == "--overwrite" ? OverwriteAnswer::Yes : OverwriteAnswer::No;
      if (options.overwrite && *options.overwrite != answer) {
        return fail("--overwrite and --no-overwrite exclude each other");
      }
      options.overwrite = answer;
    } else if (name == "--free-space" || name == "--whole-drive") {
      const bool freeSpaceOnly = name == "--free-space";
      if (options.freeSpaceOnly && *options.freeSpaceOnly != freeSpaceOnly) {
        return fail("--free-space and --whole-drive exclude each other");
      }
      options.freeSpaceOnly = freeSpaceOnly;
    } else if (name == "--trim" || name == "--no-trim") {
      const bool trim = name == "--trim";
      if (options.trim && *options.trim != trim) return fail("--trim and --no-trim exclude each other");
      options.trim = trim;
    } else if (name == "--report" || name == "--no-report") {
      const bool report = name == "--report";
      if (options.report && *options.report != report) return fail("--report and --no-report exclude each other");
      options.report = report;
    } else if (name == "--original-names" || name == "--no-original-names") {
      const bool originalNames = name == "--original-names";
      if (options.originalNames && *options.originalNames != originalNames) {
        return fail("--original-names and --no-original-names exclude each other");
      }
      options.originalNames = originalNames;
    } else if (name == "--list-drives") {
      options.listDrives = true;
    } else if (name == "--list-formats") {
      options.listFormats = true;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--no-read-ahead") {
      options.readAhead = false;
    } else if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--version") {
      // The size test lets a lone "-" through as a SOURCE name. A file whose name starts with a
      // dash can be given as "./-name".
      options.version = true;
    } else if (name.size() > 1 && name[0] == '-') {
      return fail("unknown option " + name);
    } else if (!options.source.empty()) {
      return fail("only one SOURCE can be scanned, got '" + options.source + "' and '" + name + "'");
    } else {
      options.source = name;
    }
  }

  // Returns before the checks below so that --help or --list-drives works without a SOURCE.
  // Mistakes found in the loop still win: "--help --bogus" is an error.
  if (options.help || options.version || options.listDrives || options.listFormats) {
    return ParsedCommandLine{options, {}};
  }
  if (options.allTypes && !options.types.empty()) return fail("--types and --all-types exclude each other");
  if (options.source.empty()) return fail("no SOURCE given: name a drive (E:), a block device or a disk image");
  // Tested here because the two may come in either order. The size is handed on only when a path
  // is mapped, so with a letter it would have no effect.
  if (options.sectorSize && IsDriveLetter(options.source)) {
    return fail("--sector-size applies to a block device or image, not to a drive letter");
  }
  return ParsedCommandLine{options, {}};
}

}  // namespace cli
