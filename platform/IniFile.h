#pragma once
// The INI file through which the formats file is read and written, with the
// private-profile rules the catalogue relies on:
//  - one value per line; section and key names match without regard to case;
//  - a value reads with surrounding blanks dropped, then one pair of double
//    quotes enclosing the whole value dropped, and is cut to 2047 characters;
//  - a missing file, section or key reads as the caller's default;
//  - a write sets or adds exactly the one key it names and leaves every other
//    byte of the file as it was; it replaces the file atomically.
// Lines end in LF when written; LF and CR LF are read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

// A write that failed; what() is "Unable to write to <path>".
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  static constexpr std::size_t MaxValueLength = 2047;

  explicit TIniFile(std::string FileName);
  const std::string& FileName() const { return FileName_; }

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;
  // Decimal with an optional sign, or hexadecimal after "$", "0x" or "0X";
  // anything else (or a missing key) gives `Default`.
  std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                           std::int32_t Default) const;
  // An integer as ReadInteger reads it: non-zero is true.
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  // Why the last read found no text to read (the file is missing, is no
  // regular file, is too large or cannot be read), naming the file; empty
  // when it was read.
  const std::string& ReadProblem() const { return ReadProblem_; }

  // Between BeginUpdate and EndUpdate the writes collect in memory (reads see
  // them) and EndUpdate replaces the file once, so a save of many keys is one
  // atomic replacement: all of it or none. Without EndUpdate they are dropped.
  void BeginUpdate();
  void EndUpdate();

  // Each throws EIniFileException when the file cannot be written (EndUpdate
  // too; inside an update a file that cannot be read fails the first write).
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, std::int32_t Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

 private:
  struct FileIdentity {
    std::uint64_t Device, Inode;
    std::int64_t Size, Seconds, Nanoseconds;
    bool operator==(const FileIdentity&) const = default;
  };
  struct Snapshot {
    FileIdentity Identity{};
    std::string Text;
    std::unordered_map<std::string, std::size_t> Sections;  // folded name -> first header
  };
  struct PendingText {
    std::string Text;
    bool Readable = true;  // false: the file exists but could not be read
    bool Missing = false;
    bool Changed = false;
  };
  // The file as last read, re-read when it changed; null when unreadable.
  const Snapshot* CurrentSnapshot() const;

  std::string FileName_;
  std::optional<PendingText> Pending_;
  mutable std::optional<Snapshot> Snapshot_;
  mutable std::string ReadProblem_;
};

// The rules above over the file's text, without touching any file.
namespace ini_text {

// The value of `key` in `section`, as ReadString answers it; nullopt when the
// section or the key is missing.
[[nodiscard]] std::optional<std::string> ReadValue(std::string_view text, std::string_view section,
                                                   std::string_view key);
// ReadValue with the search for the section starting at `sectionStart`.
[[nodiscard]] std::optional<std::string> ReadValueFrom(std::string_view text, std::size_t sectionStart,
                                                       std::string_view section, std::string_view key);
// Where each section's first header starts, by FoldedSectionName.
[[nodiscard]] std::unordered_map<std::string, std::size_t> IndexSections(std::string_view text);
// A section name as it is compared: blanks at the ends dropped, ASCII letters folded.
[[nodiscard]] std::string FoldedSectionName(std::string_view name);
// `text` with `key` of `section` set to `value`. A line break inside the
// section, key or value would split the line, so it is written as a blank.
[[nodiscard]] std::string WithValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value);
// `value` as it must be written so that ReadValue gives it back unchanged:
// a value with blanks at either end, or enclosed in double quotes, is put in
// one more pair of quotes (the reader drops exactly one pair).
[[nodiscard]] std::string Protected(std::string_view value);
// The integer syntax of ReadInteger; nullopt when the text cannot be read.
[[nodiscard]] std::optional<std::int32_t> ParseInteger(std::string_view text);

}  // namespace ini_text
