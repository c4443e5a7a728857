/*
 * Reads and edits INI text, leaving every line but the changed one as it was. The ini_text
 * functions work on plain strings: Locate finds a section and key line by line, and both reading
 * and WithValue build on its answer. TIniFile adds the file. Outside an update, reads use a
 * snapshot with a section index, reloaded when the file's identity changes, and a write goes to
 * disk at once. Between BeginUpdate and EndUpdate both use a pending copy, written at the end if
 * it changed. A failed read gives the caller's default; a failed write throws.
 */
#include "platform/IniFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/IntegerText.h"

namespace ini_text {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters alone, so the result does not depend on the locale and UTF-8 bytes compare
// exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  a = TrimBlanks(a);
  b = TrimBlanks(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

struct Line {
  std::size_t begin;       // first character
  std::size_t contentEnd;  // before the CR LF or LF
  std::size_t end;         // after the line break (== contentEnd on a last line without one)
};

// The line that starts at `begin` (< text.size()).
Line LineAt(std::string_view text, std::size_t begin) {
  const std::size_t lf = text.find('\n', begin);
  const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
  std::size_t contentEnd = stop;
  // The test against `begin` keeps an empty line from looking at the character before it. For
  // "a=1" CR LF at offset 0, contentEnd is 3 and end is 5, where the next line starts.
  if (contentEnd > begin && text[contentEnd - 1] == '\r') --contentEnd;
  return {begin, contentEnd, lf == std::string_view::npos ? text.size() : lf + 1};
}

std::string_view Content(std::string_view text, const Line& line) {
  return text.substr(line.begin, line.contentEnd - line.begin);
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view content) {
  const std::string_view trimmed = TrimBlanks(content);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  std::string_view name = trimmed.substr(1);
  // The last "]" closes the name, so a name may itself contain "]".
  const std::size_t close = name.rfind(']');
  // A missing "]" is accepted, so "[Main" names Main. Text after the last "]" is ignored.
  if (close != std::string_view::npos) name = name.substr(0, close);
  return TrimBlanks(name);
}

struct KeyLine {
  std::string_view key;    // as spelled in the file, trimmed
  std::string_view value;  // raw text after the first "="
};

std::optional<KeyLine> SplitKeyLine(std::string_view content) {
  // The first "=" splits the line, so "a = b=c" has the key "a" and the value " b=c". No comment
  // syntax is known: ";a=1" has the key ";a".
  const std::size_t eq = content.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{TrimBlanks(content.substr(0, eq)), content.substr(eq + 1)};
}

// Where a key is, or where it would go. One pass, no allocation, so files
// with very long lines or many sections stay cheap.
struct Location {
  bool sectionFound = false;
  std::optional<Line> key;
  Line anchor{};  // the section's last non-empty line (or its header)
};

Location Locate(std::string_view text, std::string_view section, std::string_view key,
                std::size_t from = 0) {
  // Searches the first section of that name and takes its first matching key; a later section with
  // the same name is not looked at. `from` must be the start of a line.
  Location found;
  std::size_t pos = from;
  while (pos < text.size()) {
    const Line line = LineAt(text, pos);
    pos = line.end;
    const auto name = SectionName(Content(text, line));
    if (name && SameName(*name, section)) {
      found.sectionFound = true;
      found.anchor = line;
      break;
    }
  }
  if (!found.sectionFound) return found;
  while (pos < text.size()) {
    const Line line = LineAt(text, pos);
    pos = line.end;
    const std::string_view content = Content(text, line);
    // Tested before the key, so a line such as "[x]=1" ends the section instead of being read as a
    // key.
    if (SectionName(content)) break;
    // Blank lines do not move the anchor, so a new key lands above the gap that separates this
    // section from the next.
    if (TrimBlanks(content).empty()) continue;
    found.anchor = line;
    const auto keyLine = SplitKeyLine(content);
    if (keyLine && SameName(keyLine->key, key)) {
      found.key = line;
      break;
    }
  }
  return found;
}

// A line break inside a name or value would start a new line that later reads could take for a key
// or header. Each break character becomes one space, so CR LF leaves two.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

// Must fold names the same way SameName compares them, or the index would miss sections that
// Locate finds.
std::string FoldedSectionName(std::string_view name) {
  name = TrimBlanks(name);
  std::string folded(name);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

std::optional<std::string> ReadValueFrom(std::string_view text, std::size_t sectionStart,
                                         std::string_view section, std::string_view key) {
  const Location found = Locate(text, section, key, sectionStart);
  if (!found.key) return std::nullopt;
  // The split cannot fail here, as Locate reports a key line only after splitting it.
  std::string_view value = TrimBlanks(SplitKeyLine(Content(text, *found.key))->value);
  // One pair of quotes is removed and the blanks inside it stay. The size test keeps a lone quote
  // from serving as both ends.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > TIniFile::MaxValueLength) value = value.substr(0, TIniFile::MaxValueLength);
  return std::string(value);
}

std::optional<std::string> ReadValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  return ReadValueFrom(text, 0, section, key);
}

std::unordered_map<std::string, std::size_t> IndexSections(std::string_view text) {
  std::unordered_map<std::string, std::size_t> index;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Line line = LineAt(text, pos);
    if (const auto name = SectionName(Content(text, line))) {
      // The first of several equal names is kept, in line with Locate. The offset is that of the
      // header line itself, because Locate has to meet the header before it looks for keys.
      index.try_emplace(FoldedSectionName(*name), line.begin);
    }
    pos = line.end;
  }
  return index;
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::string safeSection = OneLine(section);
  const std::string safeKey = OneLine(key);
  const std::string safeValue = OneLine(value);
  const Location found = Locate(text, safeSection, safeKey);
  std::string out(text);

  if (!found.sectionFound) {
    // A new section is set off by an empty line, after first ending a last line that has no break.
    if (!out.empty()) {
      if (out.back() != '\n') out += '\n';
      out += '\n';
    }
    out += "[" + safeSection + "]\n" + safeKey + "=" + safeValue + "\n";
    return out;
  }
  if (found.key) {
    const Line& line = *found.key;
    const std::string_view spelling = SplitKeyLine(Content(text, line))->key;
    // Replaces the content but not the line break, so a CR LF stays, and keeps the key as the file
    // spells it: setting speed to 7 turns "Speed = 5" into "Speed=7".
    out.replace(line.begin, line.contentEnd - line.begin, std::string(spelling) + "=" + safeValue);
    return out;
  }
  // A new key goes after the section's last non-empty line (or its header).
  std::string insertion;
  // The anchor line holds at least one character, so there is one before its end to look at.
  if (text[found.anchor.end - 1] != '\n') insertion += '\n';  // last line had no line break
  insertion += safeKey + "=" + safeValue + "\n";
  out.insert(found.anchor.end, insertion);
  return out;
}

// Counterpart of the quote removal in ReadValueFrom: a value with blanks at its ends gets quotes
// to keep them, and one already in quotes gets a second pair, of which reading takes one off.
// WriteString stores values as given, so a caller that needs this applies it first.
std::string Protected(std::string_view value) {
  const bool blankAtEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  const bool enclosed = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (!blankAtEnd && !enclosed) return std::string(value);
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // "\"" + std::string(...) + "\"".
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '"';
  quoted += value;
  quoted += '"';
  return quoted;
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  // "$1F" and "0x1F" both mean 31; other text goes to the decimal parser.
  if (!text.empty() && text.front() == '$') return ParseHex32(text.substr(1));
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex32(text.substr(2));
  }
  return ParseDecimal32(text);
}

}  // namespace ini_text

TIniFile::TIniFile(std::string FileName) : FileName_(std::move(FileName)) {}

// The returned pointer holds until the next call, which may replace or drop the snapshot. On
// failure it is null and ReadProblem_ tells why.
const TIniFile::Snapshot* TIniFile::CurrentSnapshot() const {
  struct stat st {};
  if (::stat(FileName_.c_str(), &st) != 0) {
    ReadProblem_ = FileName_ + ": " + std::strerror(errno);
    Snapshot_.reset();
    return nullptr;
  }
  // Taken before the text is read. If the file changes in between, the stored identity is the
  // older one, so the next call sees a difference and reads again.
  const FileIdentity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  if (Snapshot_ && Snapshot_->Identity == identity) return &*Snapshot_;
  Snapshot snapshot;
  if (!platform::ReadWholeFile(FileName_, snapshot.Text, nullptr, &ReadProblem_)) {
    Snapshot_.reset();
    return nullptr;
  }
  ReadProblem_.clear();
  snapshot.Identity = identity;
  snapshot.Sections = ini_text::IndexSections(snapshot.Text);
  Snapshot_ = std::move(snapshot);
  return &*Snapshot_;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  // During an update, reads see the values written so far, even though the file does not have them
  // yet.
  if (Pending_) {
    if (!Pending_->Readable) return Default;
    return ini_text::ReadValue(Pending_->Text, Section, Ident).value_or(Default);
  }
  // Reads come in hundreds per load: the file is read and indexed once, and
  // again only when it changes.
  const Snapshot* snapshot = CurrentSnapshot();
  if (snapshot == nullptr) return Default;
  const auto section = snapshot->Sections.find(ini_text::FoldedSectionName(Section));
  if (section == snapshot->Sections.end()) return Default;
  return ini_text::ReadValueFrom(snapshot->Text, section->second, Section, Ident).value_or(Default);
}

std::int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                   std::int32_t Default) const {
  return ini_text::ParseInteger(ReadString(Section, Ident, "")).value_or(Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  // A nonzero number is true, and a word such as "yes" is not a number and gives Default.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

// A missing file counts as readable and empty; other read failures surface at the first
// WriteString. Updates do not nest: a second call starts again from the file and drops changes not
// yet written.
void TIniFile::BeginUpdate() {
  PendingText pending;
  pending.Readable =
      platform::ReadWholeFile(FileName_, pending.Text, &pending.Missing) || pending.Missing;
  Pending_ = std::move(pending);
}

void TIniFile::EndUpdate() {
  if (!Pending_) return;
  const PendingText pending = std::move(*Pending_);
  // Cleared before writing, so if the write throws, the update is over, its changes are gone and
  // later reads come from the file.
  Pending_.reset();
  if (!pending.Changed) return;
  std::string reason;
  if (!platform::WriteFileAtomically(FileName_, pending.Text, &reason)) {
    throw EIniFileException("Unable to write to " + FileName_);
  }
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
  if (Pending_) {
    // Rewriting a file we cannot read would lose its content.
    if (!Pending_->Readable) throw EIniFileException("Unable to write to " + FileName_);
    std::string updated = ini_text::WithValue(Pending_->Text, Section, Ident, Value);
    // Stays set once set, even if a later write restores the old text.
    if (Pending_->Missing || updated != Pending_->Text) Pending_->Changed = true;
    Pending_->Text = std::move(updated);
    return;
  }
  std::string text;
  bool missing = false;
  // A missing file starts from empty text; another failure must stop here, as writing would
  // replace content that was not read.
  if (!platform::ReadWholeFile(FileName_, text, &missing) && !missing) {
    throw EIniFileException("Unable to write to " + FileName_);
  }
  const std::string updated = ini_text::WithValue(text, Section, Ident, Value);
  // A value that is already there causes no write, so the file's time and the snapshot stay as
  // they are.
  if (!missing && updated == text) return;
  std::string reason;
  if (!platform::WriteFileAtomically(FileName_, updated, &reason)) {
    throw EIniFileException("Unable to write to " + FileName_);
  }
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident,
                            std::int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}
