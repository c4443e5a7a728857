#pragma once
// Files a program must neither wait on nor read whole: a FIFO with no writer,
// /dev/zero behind a link, a sparse file larger than any small file may be.
// And a way to call something that might block without hanging the test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace testing_support {

enum class HostileKind { Fifo, DevZeroLink, HugeSparseFile };

inline const char* HostileName(HostileKind kind) {
  switch (kind) {
    case HostileKind::Fifo: return "Fifo";
    case HostileKind::DevZeroLink: return "DevZeroLink";
    case HostileKind::HugeSparseFile: return "HugeSparseFile";
  }
  return "";
}

inline std::vector<HostileKind> AllHostileKinds() {
  return {HostileKind::Fifo, HostileKind::DevZeroLink, HostileKind::HugeSparseFile};
}

// Names the cases of a test over AllHostileKinds.
inline std::string HostileTestName(const testing::TestParamInfo<HostileKind>& info) { return HostileName(info.param); }

// Makes `path` a file of that kind; a sparse file is `size` bytes of holes.
inline bool MakeHostileFile(const std::filesystem::path& path, HostileKind kind,
                            std::uintmax_t size = (64u << 20) + 1) {
  std::error_code error;
  std::filesystem::remove(path, error);
  std::filesystem::create_directories(path.parent_path(), error);
  switch (kind) {
    case HostileKind::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case HostileKind::DevZeroLink: std::filesystem::create_symlink("/dev/zero", path, error); return !error;
    case HostileKind::HugeSparseFile: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const bool made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
      if (fd >= 0) ::close(fd);
      return made;
    }
  }
  return false;
}

// Runs `call` on its own thread and answers whether it returned within
// `limit`. When it did not, a writer opens `fifo` (when given) and closes it
// again, so that a call blocked opening or reading it returns (the thread is
// then waited for before this answers false).
inline bool ReturnsWithin(const std::function<void()>& call, std::chrono::milliseconds limit,
                          const std::filesystem::path& fifo = {}) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(limit) == std::future_status::ready) return true;
  if (!fifo.empty()) {
    for (int attempt = 0; attempt < 100 && done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;
         ++attempt) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  done.wait();
  return false;
}

}  // namespace testing_support
