#include "formats/FileTypes.h"

#include <iostream>
#include <stdexcept>
#include <utility>

#include "formats/CatalogueFile.h"
#include "formats/CommaText.h"
#include "formats/ControlText.h"
#include "formats/ScriptText.h"
#include "platform/IniFile.h"
#include "platform/Utils.h"

TDataStorage* DataStorage = nullptr;

namespace {

const std::string kOptionsSection = "options";
const std::string kFormatsListKey = "formats_list";
const std::string kCategoryKey = "Category";
const std::string kOrderKey = "Order";
const std::string kFileExtensionKey = "FileExtension";
const std::string kTypeDescriptionKey = "TypeDescription";
const std::string kFilePrefixKey = "FilePrefix";
const std::string kSearchKey = "Search";
const std::string kScanBytesKey = "ScanBytes";
const std::string kFileEndKey = "FileEnd";

bool IsSkippedEntry(const std::string& entry) {
  if (entry == kOptionsSection) return true;
  return TrimControls(entry) == ";";
}

int CompareFormatsByOrder(const TFormat* a, const TFormat* b) {
  if (a->Order < b->Order) return -1;
  if (a->Order > b->Order) return 1;
  return 0;
}

// The quicksort whose handling of equal keys is part of the catalogue's
// behaviour: equal formats may change places from one sort to the next.
void QuickSort(std::vector<std::unique_ptr<TFormat>>& items, int L, int R) {
  int I = L;
  do {
    I = L;
    int J = R;
    const TFormat* pivot = items[static_cast<std::size_t>((L + R) / 2)].get();
    do {
      while (CompareFormatsByOrder(items[static_cast<std::size_t>(I)].get(), pivot) < 0) ++I;
      while (CompareFormatsByOrder(items[static_cast<std::size_t>(J)].get(), pivot) > 0) --J;
      if (I <= J) {
        std::swap(items[static_cast<std::size_t>(I)], items[static_cast<std::size_t>(J)]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(items, L, J);
    L = I;
  } while (I < R);
}

}  // namespace

std::int32_t TFormat::CountSignatureLines() const {
  return static_cast<std::int32_t>(CutScriptLines(ScanBytes).size());
}

void TFormat::Prepare() {
  SignatureCount = CountSignatureLines();
  Prepared = true;
}

std::vector<std::string> TFormat::GetSignatureItems(std::int32_t Index) const {
  const std::vector<std::string_view> lines = CutScriptLines(ScanBytes);
  if (Index < 0 || static_cast<std::size_t>(Index) >= lines.size()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  }
  return CutLineItems(lines[static_cast<std::size_t>(Index)]);
}

TFormat* TFormatsList::Add(std::unique_ptr<TFormat> format) {
  Items_.push_back(std::move(format));
  return Items_.back().get();
}

std::unique_ptr<TFormat> TFormatsList::Remove(TFormat* format) {
  for (auto it = Items_.begin(); it != Items_.end(); ++it) {
    if (it->get() != format) continue;
    std::unique_ptr<TFormat> owned = std::move(*it);
    Items_.erase(it);
    return owned;
  }
  return nullptr;
}

void TFormatsList::SortByOrder() {
  if (Items_.empty()) return;
  QuickSort(Items_, 0, Count() - 1);
}

TDataStorage::TDataStorage(std::string fileName) : FileName_(std::move(fileName)) {}

void TDataStorage::LoadFormats() {
  const TIniFile ini(FileName_);
  const std::vector<std::string> entries =
      FromCommaText(ini.ReadString(kOptionsSection, kFormatsListKey, ""));
  LoadProblem_ = ini.ReadProblem();
  for (const std::string& entry : entries) {
    if (IsSkippedEntry(entry)) continue;
    auto format = std::make_unique<TFormat>();
    format->Title = entry;
    format->Category = ini.ReadString(entry, kCategoryKey, format->Category);
    format->Order = ini.ReadInteger(entry, kOrderKey, format->Order);
    format->FileExtension = ini.ReadString(entry, kFileExtensionKey, format->FileExtension);
    format->TypeDescription = ini.ReadString(entry, kTypeDescriptionKey, format->TypeDescription);
    format->FilePrefix = ini.ReadString(entry, kFilePrefixKey, format->FilePrefix);
    format->Search = ini.ReadBool(entry, kSearchKey, format->Search);
    format->ScanBytes = DecodeScanBytes(ini.ReadString(entry, kScanBytesKey, format->ScanBytes));
    format->FileEnd = ini.ReadString(entry, kFileEndKey, format->FileEnd);
    Formats.Add(std::move(format));
  }
}

std::string TDataStorage::NoFormatReason() const {
  if (Formats.Count() > 0) return {};
  if (!LoadProblem_.empty()) return LoadProblem_;
  return FileName_ + " holds no readable format";
}

void TDataStorage::SaveFormats() {
  if (!Modified) return;
  TIniFile ini(FileName_);
  std::vector<std::string> titles;
  titles.reserve(static_cast<std::size_t>(Formats.Count()));
  for (int i = 0; i < Formats.Count(); ++i) titles.push_back(Formats[i]->Title);
  // Values go through Protected: the reader drops blanks at the ends and one
  // pair of enclosing quotes, so a comma text such as "a b","c d" (first and
  // last title quoted) or a lone "" would otherwise read back as other titles.
  // One replacement of the file for the whole save: a failure leaves the old
  // catalogue entire instead of half a new one.
  ini.BeginUpdate();
  ini.WriteString(kOptionsSection, kFormatsListKey, ini_text::Protected(ToCommaText(titles)));
  for (int i = 0; i < Formats.Count(); ++i) {
    const TFormat& format = *Formats[i];
    const std::string& section = format.Title;
    ini.WriteString(section, kCategoryKey, ini_text::Protected(format.Category));
    ini.WriteInteger(section, kOrderKey, format.Order);
    ini.WriteString(section, kFileExtensionKey, ini_text::Protected(format.FileExtension));
    ini.WriteString(section, kTypeDescriptionKey, ini_text::Protected(format.TypeDescription));
    ini.WriteString(section, kFilePrefixKey, ini_text::Protected(format.FilePrefix));
    ini.WriteBool(section, kSearchKey, format.Search);
    ini.WriteString(section, kScanBytesKey, ini_text::Protected(EncodeScanBytes(format.ScanBytes)));
    // Written only for a format with a rule, or to clear a rule the section
    // still holds, so a catalogue without rules saves as it always has.
    if (!format.FileEnd.empty() || !ini.ReadString(section, kFileEndKey, "").empty()) {
      ini.WriteString(section, kFileEndKey, ini_text::Protected(format.FileEnd));
    }
  }
  ini.EndUpdate();
}

void InitFileTypes() {
  InitFileTypes(formats::CatalogueToRead(GetProgramFolder() + GetProgramBaseName() + ".ini"));
}

void InitFileTypes(const std::string& fileName) {
  delete DataStorage;
  DataStorage = new TDataStorage(fileName);
  DataStorage->LoadFormats();
}

namespace {

// Saves the catalogue; where its file cannot be written (an installed
// program's folder), into the user's own copy instead, which is read from then
// on. Throws the first failure when neither can be written.
void SaveCatalogue(TDataStorage& storage) {
  try {
    storage.SaveFormats();
  } catch (const EIniFileException&) {
    const std::string own = formats::UserCatalogueFile(storage.FileName());
    if (own == storage.FileName()) throw;
    std::string reason;
    if (!formats::StartUserCatalogue(storage.FileName(), own, &reason)) throw;
    const std::string shared = storage.FileName();
    storage.SetFileName(own);
    storage.SaveFormats();
    std::cerr << "The formats were saved to " << own << ": " << shared << " cannot be written\n";
  }
}

}  // namespace

void FinalizeFileTypes() {
  if (DataStorage == nullptr) return;
  try {
    SaveCatalogue(*DataStorage);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
  } catch (...) {
    std::cerr << "Unable to write to " << DataStorage->FileName() << '\n';
  }
  delete DataStorage;
  DataStorage = nullptr;
}
