/*
 * Replaces and reads files whole through POSIX calls. A write keeps a fixed order: create a new
 * file in the same folder, copy the permission bits, write, flush, close, and only then rename; a
 * failure after creation removes the temporary file. A read opens first and judges the open
 * descriptor, so the type and size checked belong to the very file that is read. Both answer with
 * a bool and an optional reason text.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

std::string Reason(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// A name beside `path` that no other writer in this or another process uses.
std::string TemporaryNameFor(const std::string& path) {
  // The process id keeps processes apart and the atomic counter keeps threads apart: "x.conf"
  // gives "x.conf.tmp-4711-0", then "x.conf.tmp-4711-1".
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string TooLarge() {
  return " is larger than " + std::to_string(kWholeFileLimit >> 20) + " MiB, more than this program reads";
}

bool WriteAll(int fd, std::string_view bytes) {
  // write may take fewer bytes than offered, so the loop drops what was taken and offers the rest;
  // a call interrupted by a signal (EINTR) is repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  std::string temporary;
  int fd = -1;
  // O_EXCL makes a name already present fail with EEXIST, such as one left by an earlier process
  // with the same id, and the next counter value is tried. Another kind of error ends the loop at
  // once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryNameFor(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (error) *error = Reason("cannot create a temporary file beside", path, errno);
    return false;
  }

  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    // Keep the file's permissions across the replacement.
    (void)::fchmod(fd, existing.st_mode & 07777);
  }

  // The flush must come before the rename, or a crash could leave the new name on data that never
  // reached the disk. errno is kept because close may overwrite it.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    if (error) *error = Reason("cannot write", path, written ? errno : writeErrno);
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temporary.c_str());
    if (error) *error = Reason("cannot replace", path, renameErrno);
    return false;
  }
  return true;
}

namespace {

// Why a file of this kind is not read as a whole file (" is a FIFO ..."); empty when it is.
std::string RefusalOf(const struct stat& info) {
  if (S_ISFIFO(info.st_mode)) return " is a FIFO (named pipe), not a regular file";
  if (S_ISSOCK(info.st_mode)) return " is a socket, not a regular file";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return " is a device, not a regular file";
  if (S_ISDIR(info.st_mode)) return " is a folder, not a regular file";
  if (!S_ISREG(info.st_mode)) return " is not a regular file";
  if (static_cast<std::uint64_t>(info.st_size) > kWholeFileLimit) return TooLarge();
  return {};
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, bool* missing, std::string* error) {
  bytes.clear();
  if (missing) *missing = false;
  const auto fail = [&](const std::string& reason) {
    if (error) *error = path + reason;
    return false;
  };
  // Without O_NONBLOCK opening a FIFO would wait for a writer; for a regular
  // file the flag changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int reason = errno;
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
    if (missing) *missing = (reason == ENOENT || reason == ENOTDIR);
    return fail(std::string(": ") + std::strerror(reason));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int reason = errno;
    ::close(fd);
    return fail(std::string(": ") + std::strerror(reason));
  }
  if (const std::string refusal = RefusalOf(info); !refusal.empty()) {
    ::close(fd);
    return fail(refusal);
  }
  // The size only sets the first allocation; the loop reads until end of file, whatever fstat
  // reported.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  int readErrno = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      readErrno = errno;
      break;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > kWholeFileLimit) break;  // it grew while being read
  }
  ::close(fd);
  if (readErrno == 0 && bytes.size() <= kWholeFileLimit) return true;
  // The caller never gets partial content along with a failure.
  bytes.clear();
  return fail(readErrno != 0 ? std::string(": ") + std::strerror(readErrno) : TooLarge());
}

}  // namespace platform
