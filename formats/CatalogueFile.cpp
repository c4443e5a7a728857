/*
 * Works from the catalogue's file name and a fresh look at the disk on each call, so a copy counts
 * as soon as it exists.
 */
#include "formats/CatalogueFile.h"

#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/ConfigFolder.h"

namespace formats {

std::string UserCatalogueFile(const std::string& catalogue) {
  // Joined without a separator, so ConfigFolder must end in one.
  return platform::ConfigFolder() + std::filesystem::path(catalogue).filename().string();
}

std::string CatalogueToRead(const std::string& catalogue) {
  const std::string own = UserCatalogueFile(catalogue);
  std::error_code ignored;
  // A failed lookup counts as no copy instead of throwing.
  return std::filesystem::is_regular_file(own, ignored) ? own : catalogue;
}

bool StartUserCatalogue(const std::string& catalogue, const std::string& copy, std::string* error) {
  std::error_code ignored;
  // A failure here surfaces when the write below fails.
  std::filesystem::create_directories(std::filesystem::path(copy).parent_path(), ignored);
  std::string bytes;
  if (!platform::ReadWholeFile(catalogue, bytes)) bytes.clear();  // then the save writes every key
  return platform::WriteFileAtomically(copy, bytes, error);
}

}  // namespace formats
