#pragma once
// Where the formats catalogue is read and saved. The program's own copy lies
// beside it; an installed program's folder belongs to the system, so a user
// who cannot write there gets a copy of their own in the configuration folder
// at the first save, and from then on that copy is the one read and saved.

#include <string>

namespace formats {

// The user's own copy of `catalogue`: the same name in the configuration folder.
[[nodiscard]] std::string UserCatalogueFile(const std::string& catalogue);

// The file to read for `catalogue`: the user's own copy once one exists.
[[nodiscard]] std::string CatalogueToRead(const std::string& catalogue);

// Starts the user's own copy at `copy` with the bytes of `catalogue` (when it
// can be read), so that keys the program does not know survive the move.
// False with a reason when the copy cannot be written.
[[nodiscard]] bool StartUserCatalogue(const std::string& catalogue, const std::string& copy, std::string* error);

}  // namespace formats
