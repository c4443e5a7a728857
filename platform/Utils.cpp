/*
 * Finds the running executable through /proc/self/exe, asks the system for this process's core and
 * open-file limits, and searches substrings with 1-based positions. The program's folder and base
 * name are both cut from that one path, which is read afresh on each call. No state is kept
 * between calls.
 */
#include "platform/Utils.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

std::string ExecutablePath() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    // readlink cuts a long target silently and adds no zero, so a result that fills the whole
    // buffer may be incomplete and is read again into one twice the size.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

namespace utils_detail {

std::string FolderOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  // Without a readable path the working folder stands in.
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

std::string BaseNameOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // Only the last extension goes: "tool.1.bin" gives "tool.1", and ".tool" gives an empty name.
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace utils_detail

std::string GetProgramPath() { return ExecutablePath(); }

unsigned UsableCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  // hardware_concurrency may answer 0 when the count is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t OpenFilesAllowed() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::string GetProgramFolder() { return utils_detail::FolderOfPath(ExecutablePath()); }

std::string GetProgramBaseName() { return utils_detail::BaseNameOfPath(ExecutablePath()); }

int PosFrom(const std::string& SubStr, const std::string& S, int Offset) {
  if (SubStr.empty() || S.empty() || Offset < 1) return 0;
  const std::size_t first = static_cast<std::size_t>(Offset) - 1;
  if (first + SubStr.size() > S.size()) return 0;
  const std::size_t found = std::string_view(S).find(SubStr, first);
  // Keeps the 1-based result within int. With "bc" in "abcabc" and Offset 3, the search starts at
  // index 2, finds index 4 and returns 5.
  if (found == std::string_view::npos || found > static_cast<std::size_t>(INT_MAX) - 1) return 0;
  return static_cast<int>(found) + 1;
}

int NthPos(const std::string& S, const std::string& SubStr, int N) {
  int position = PosFrom(SubStr, S, 1);
  // Stepping one character past the last hit, not past its end, lets matches overlap: "aa" in
  // "aaa" is found at 1, then 2.
  for (int i = 1; i < N && position != 0; ++i) position = PosFrom(SubStr, S, position + 1);
  return position;
}
