#include "platform/DocumentsFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/AtomicFile.h"

namespace platform {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

std::string UserDirsFile(const std::string& home) {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    return std::string(xdg) + "/user-dirs.dirs";
  }
  return home.empty() ? std::string() : home + "/.config/user-dirs.dirs";
}

// The value of XDG_DOCUMENTS_DIR="..." in the shell-style file: either
// "$HOME/..." or an absolute path, with \" and \\ escaped.
std::string ReadDocumentsEntry(const std::string& file, const std::string& home) {
  // Read as the other small files are: a FIFO or /dev/zero in its place is
  // refused at once instead of blocking or filling memory.
  std::string text;
  if (!ReadWholeFile(file, text)) return {};
  std::istringstream in(text);
  std::string found;
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value;
    bool closed = false;
    for (std::size_t i = start + key.size(); i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // neither form the file allows
    }
    found = value;  // the last entry wins, as when the shell reads it
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return found;
}

}  // namespace

std::string DocumentsFolder() {
  const std::string home = HomeFolder();
  const std::string userDirs = UserDirsFile(home);
  if (!userDirs.empty()) {
    if (std::string folder = ReadDocumentsEntry(userDirs, home); !folder.empty()) return folder;
  }
  return home.empty() ? std::string() : home + "/Documents";
}

}  // namespace platform
