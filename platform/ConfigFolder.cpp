/*
 * Takes the base folder from an absolute XDG_CONFIG_HOME, else from HOME, else relative to the
 * working directory, so `base` is never empty.
 */
#include "platform/ConfigFolder.h"

#include <cstdlib>

namespace platform {

std::string ConfigFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  if (base.back() != '/') base += '/';
  return base + "Vandorel/File Salvix Pro/";
}

}  // namespace platform
