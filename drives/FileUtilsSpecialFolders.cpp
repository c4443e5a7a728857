/*
 * Resolves the one shell folder supported here, the user's documents; other identifiers give an
 * empty path.
 */
#include "drives/FileUtils.h"
#include "platform/DocumentsFolder.h"

std::string GetSpecialFolderPath(std::int32_t Folder) {
  if (Folder == CSIDL_PERSONAL) return platform::DocumentsFolder();
  return {};
}
