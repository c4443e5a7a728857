#pragma once
// The format catalogue: one TFormat per format, the owning list, and the one
// catalogue object DataStorage that is loaded from and saved to the formats file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFormat {
 public:
  std::string Category = "Miscelaneous";
  std::string Title = "Untitled";
  std::int32_t Order = 0;
  std::string FileExtension = "UNKNOWN";
  std::string TypeDescription;
  std::string FilePrefix = "file";
  bool Search = false;
  std::string ScanBytes;  // signature lines separated by CR LF
  std::string FileEnd;    // the end rule of the format's files (key FileEnd); empty: none
  bool Prepared = false;
  std::int32_t SignatureCount = 0;

  std::int32_t CountSignatureLines() const;
  void Prepare();
  // Items of signature line `Index` (from 0). Throws std::out_of_range with
  // "List index out of bounds (%d)" for an index outside the lines.
  std::vector<std::string> GetSignatureItems(std::int32_t Index) const;
};

// Holds the catalogue's records in catalogue order and owns them.
class TFormatsList {
 public:
  int Count() const { return static_cast<int>(Items_.size()); }
  TFormat* operator[](int index) const { return Items_.at(static_cast<std::size_t>(index)).get(); }
  TFormat* Add(std::unique_ptr<TFormat> format);
  // Takes the record out of the list; the caller now owns it (nullptr if absent).
  std::unique_ptr<TFormat> Remove(TFormat* format);
  void SortByOrder();

 private:
  std::vector<std::unique_ptr<TFormat>> Items_;
};

class TDataStorage {
 public:
  explicit TDataStorage(std::string fileName);
  TDataStorage(const TDataStorage&) = delete;
  TDataStorage& operator=(const TDataStorage&) = delete;

  bool Modified = false;
  TFormatsList Formats;

  // Reads the formats file; one that cannot be read (missing, no regular
  // file, too large) leaves the catalogue as it was, and LoadProblem says why.
  void LoadFormats();
  // Why the last LoadFormats found no file to read, naming the file; empty
  // when it was read (even when it held no format).
  const std::string& LoadProblem() const { return LoadProblem_; }
  // Why the catalogue holds no format, naming the formats file: it could not
  // be read (LoadProblem), or it holds no readable format; empty when the
  // catalogue holds a format.
  [[nodiscard]] std::string NoFormatReason() const;
  // Writes the catalogue when Modified; throws the INI file's write error.
  void SaveFormats();
  const std::string& FileName() const { return FileName_; }
  // Where the next save goes (the user's own copy of the catalogue).
  void SetFileName(std::string fileName) { FileName_ = std::move(fileName); }

 private:
  std::string FileName_;
  std::string LoadProblem_;
};

// The one catalogue, from InitFileTypes to FinalizeFileTypes; null otherwise.
extern TDataStorage* DataStorage;

// Module set-up: creates DataStorage and loads the formats file beside the
// executable (GetProgramFolder + GetProgramBaseName + ".ini") or the user's
// own copy of it (CatalogueToRead), or `fileName`.
void InitFileTypes();
void InitFileTypes(const std::string& fileName);
// Module tear-down: saves when Modified, destroys, sets DataStorage to null.
// A failed save is reported on stderr and the tear-down still completes.
void FinalizeFileTypes();
