#pragma once
// Runs salvix-recover (or any program) as a child process with its own
// environment, optional file size limit and a hook that runs while it works.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct ProgramResult {
  int exitStatus = -1;  // -1 when the child did not exit normally
  bool timedOut = false;  // killed at ProgramOptions::timeLimit
  std::string out;
  std::string err;

  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
  }
};

struct ProgramOptions {
  std::map<std::string, std::string> environment;  // added to (or replacing) ours
  std::optional<rlim_t> fileSizeLimit;             // RLIMIT_FSIZE in bytes
  std::optional<uid_t> runAs;                      // user and group id, when we are root
  // Runs in the parent after the start, with the child's id and the path of
  // its growing standard output.
  std::function<void(pid_t, const std::string&)> whileRunning;
  // Where the child's standard output goes instead of the file (-1: the file).
  int outDescriptor = -1;
  // A child still running after this long is killed, so that a program that
  // hangs fails its test instead of hanging the suite.
  // (Each member has a default, so callers may name only the first ones.)
  std::optional<std::chrono::milliseconds> timeLimit = {};
};

// Waits for the child; past `limit` it is killed. Answers whether it was.
inline bool WaitOrKill(pid_t child, int& status, std::optional<std::chrono::milliseconds> limit) {
  if (!limit) {
    ::waitpid(child, &status, 0);
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + *limit;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// At most `limit` bytes from the start of the file.
inline std::string ReadFileStart(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(limit, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? std::string() : ReadFileStart(path, size);
}

// A child started by StartProgram: its id and where its output goes.
// A copy of salvix-recover in `folder`, with the disk-service module it loads
// beside it as installed, that every user may run: the folders above the
// build may be closed to the user a test runs it as.
inline std::filesystem::path CopyOfRecoverProgram(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path program = folder / "salvix-recover";
  const auto runnable = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
  for (const char* name : {"salvix-recover", "salvix-disk-service.so"}) {
    fs::copy_file(fs::path(SALVIX_BIN_DIR) / name, folder / name);
    fs::permissions(folder / name, runnable);
  }
  return program;
}

struct StartedProgram {
  pid_t child = -1;
  std::string outPath;
  std::string errPath;
  std::optional<std::chrono::milliseconds> timeLimit;  // from ProgramOptions
};

// Starts the program in the background; FinishProgram waits for it.
inline StartedProgram StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                                   const ProgramOptions& options = {}) {
  std::filesystem::create_directories(scratch);
  const std::string outPath = (scratch / "stdout").string();
  const std::string errPath = (scratch / "stderr").string();

  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!options.environment.count(name)) environment.push_back(text);
  }
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);

  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = options.outDescriptor >= 0 ? options.outDescriptor
                                               : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.runAs && (::setgid(*options.runAs) != 0 || ::setuid(*options.runAs) != 0)) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  return {child, outPath, errPath, options.timeLimit};
}

inline ProgramResult FinishProgram(const StartedProgram& started) {
  ProgramResult result;
  if (started.child < 0) return result;
  int status = 0;
  result.timedOut = WaitOrKill(started.child, status, started.timeLimit);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.out = ReadWholeFile(started.outPath);
  result.err = ReadWholeFile(started.errPath);
  return result;
}

inline ProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                                const ProgramOptions& options = {}) {
  const StartedProgram started = StartProgram(argv, scratch, options);
  if (started.child >= 0 && options.whileRunning) options.whileRunning(started.child, started.outPath);
  return FinishProgram(started);
}

// Runs the program with its standard output in a pipe of one page that is
// not read until the output holds `awaited` and `held` has run: a program
// that writes a line per file stalls within a page of lines of that point,
// so `held` acts while the program is at a known place, whatever the timing.
inline ProgramResult RunProgramHeld(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                                    ProgramOptions options, const std::string& awaited,
                                    const std::function<void()>& held) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  options.outDescriptor = ends[1];
  const StartedProgram started = StartProgram(argv, scratch, options);
  ::close(ends[1]);
  std::string out;
  bool heldDone = false;
  char block[256];
  // Small reads: each one lets the program on by no more than its size.
  for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(block, static_cast<std::size_t>(got));
    if (!heldDone && out.find(awaited) != std::string::npos) {
      held();
      heldDone = true;
    }
  }
  ::close(ends[0]);
  ProgramResult result = FinishProgram(started);
  result.out = out;
  return result;
}

// The running test's name as one folder name ("Case/3" of a table gives "Case_3").
inline std::string TestFolderName() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

// Runs a shell command line; answers its exit status.
inline int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the file holds `text` (or the time is up).
inline bool WaitForText(const std::string& path, const std::string& text, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ReadWholeFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace e2e
