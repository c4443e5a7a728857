/*
 * Builds the catalogue listing by first collecting the distinct categories and then walking all
 * formats once per category, so formats of one category appear together even when they are
 * scattered in the catalogue.
 */
#include "cli/Listings.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "formats/FileTypes.h"
#include "recovery/ScriptCheck.h"

namespace cli {
namespace {

std::string Folded(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string FormatListing() {
  std::string listing;
  if (!DataStorage) return listing;
  const TFormatsList& formats = DataStorage->Formats;
  std::vector<std::string> categories;  // folded, in order of first appearance
  for (int i = 0; i < formats.Count(); ++i) {
    // Folding makes "Images" and "images" one category.
    const std::string folded = Folded(formats[i]->Category);
    if (std::find(categories.begin(), categories.end(), folded) == categories.end()) categories.push_back(folded);
  }
  for (const std::string& category : categories) {
    bool headed = false;
    for (int i = 0; i < formats.Count(); ++i) {
      const TFormat& format = *formats[i];
      if (Folded(format.Category) != category) continue;
      if (!headed) {
        // The heading keeps the spelling of the category's first format, since the collected names
        // are in lower case.
        listing += format.Category + "\n";
        headed = true;
      }
      listing += std::string(format.Search ? "  * " : "    ") + format.Title + " (." + format.FileExtension + ")";
      if (!format.FileEnd.empty()) listing += "  FileEnd=" + format.FileEnd;
      if (const auto unreadable = UnreadableNumberIn(format.ScanBytes)) listing += "  script cannot be read at " + *unreadable;
      listing += "\n";
    }
  }
  return listing;
}

}  // namespace cli
