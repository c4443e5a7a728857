/*
 * Writes the choice of formats into the Search flags of the shared catalogue, which
 * SearchedFormatCount then reads, so a count taken earlier reflects the catalogue's own marks.
 */
#include "cli/FormatSelection.h"

#include <algorithm>
#include <cctype>

#include "formats/FileTypes.h"

namespace cli {
namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string WithoutLeadingDot(const std::string& name) {
  return !name.empty() && name[0] == '.' ? name.substr(1) : name;
}

}  // namespace

std::vector<std::string> SelectFormats(const std::vector<std::string>& names, bool all) {
  std::vector<std::string> unmatched;
  if (!DataStorage) return names;
  TFormatsList& formats = DataStorage->Formats;
  if (all) {
    for (int i = 0; i < formats.Count(); ++i) formats[i]->Search = true;
    return unmatched;
  }
  if (names.empty()) return unmatched;  // the catalogue's own choice stands
  // The catalogue's marks are cleared first so that only named formats stay on.
  for (int i = 0; i < formats.Count(); ++i) formats[i]->Search = false;
  for (const std::string& name : names) {
    bool matched = false;
    for (int i = 0; i < formats.Count(); ++i) {
      TFormat& format = *formats[i];
      if (SameTextIgnoringCase(format.Title, name) ||
          SameTextIgnoringCase(format.FileExtension, WithoutLeadingDot(name))) {
        // The search goes on after a match, since one name can mark several formats with the same
        // extension; ".jpg" and "JPG" both match "jpg".
        format.Search = true;
        matched = true;
      }
    }
    if (!matched) unmatched.push_back(name);
  }
  return unmatched;
}

int SearchedFormatCount() {
  if (!DataStorage) return 0;
  int count = 0;
  for (int i = 0; i < DataStorage->Formats.Count(); ++i) count += DataStorage->Formats[i]->Search ? 1 : 0;
  return count;
}

}  // namespace cli
